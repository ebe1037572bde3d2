#pragma once

// Counts calls to the global allocation functions while a scope is armed, so
// tests can prove the audio path allocates nothing.

#include <atomic>
#include <cstddef>

namespace sv::test
{

extern std::atomic<bool> countAllocations;
extern std::atomic<std::size_t> allocationCount;

struct AllocationScope
{
    AllocationScope() { allocationCount = 0; countAllocations = true; }
    ~AllocationScope() { countAllocations = false; }
    std::size_t count() const { return allocationCount.load(); }
};

} // namespace sv::test
