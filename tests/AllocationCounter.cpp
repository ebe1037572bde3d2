// Replaces the C allocation functions of the test binary with counting
// wrappers around glibc's own. The framework allocates through malloc and
// realloc (HeapBlock) and operator new ends in malloc too, so this sees every
// heap allocation made by the instrument's code and the framework.

#include "AllocationCounter.h"

#include <cstddef>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace sv::test
{
std::atomic<bool> countAllocations { false };
std::atomic<std::size_t> allocationCount { 0 };
} // namespace sv::test

namespace
{
inline void noteAllocation()
{
    if (sv::test::countAllocations.load (std::memory_order_relaxed))
        sv::test::allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free (void* pointer)
{
    __libc_free (pointer);
}
}
