// Counts every heap allocation made while an AllocationScope is armed, so
// tests can prove the audio path allocates nothing. Two ways, one per build:
//
// - Normal builds replace the C allocation functions of the test binary with
//   counting wrappers around glibc's own. The framework allocates through
//   malloc and realloc (HeapBlock) and operator new ends in malloc too, so
//   this sees every allocation of the instrument's code and the framework.
//
// - Under AddressSanitizer or ThreadSanitizer that replacement cannot work: the sanitizer
//   intercepts malloc itself, calls it before its own start-up is finished,
//   and its operator new does not go through malloc at all. There the
//   sanitizer's allocation hook does the counting instead; it runs for every
//   allocation from any entry point (malloc, calloc, realloc, memalign,
//   operator new), which is the same set the wrappers see.

#include "AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SORVANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SORVANE_SANITIZER_ALLOCATOR 1
 #endif
#endif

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

#ifdef SORVANE_SANITIZER_ALLOCATOR

// g++ 12 ships the sanitizer runtime with this function but without the
// header that declares it (clang has <sanitizer/allocator_interface.h>).
extern "C" int __sanitizer_install_malloc_and_free_hooks (
    void (*mallocHook) (const volatile void*, std::size_t),
    void (*freeHook) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onFree (const volatile void*) {}

// Installed before main, so the counter works from the first test on.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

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

#endif
