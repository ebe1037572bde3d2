#pragma once

// Four floats held in one vector register, through the GCC/Clang vector
// extension: the compiler emits SSE on x86-64 and NEON on ARM, or plain
// scalar code elsewhere. Used where a loop's shape keeps the compiler from
// vectorising it by itself (recurrences run four samples apart, selects the
// optimiser would turn back into branches).

#include <cstdint>
#include <cstring>

namespace sv::dsp
{

using Lanes = float __attribute__ ((vector_size (4 * sizeof (float))));
using IntLanes = int32_t __attribute__ ((vector_size (4 * sizeof (int32_t))));
constexpr int kLanes = 4;

inline Lanes loadLanes (const float* source) noexcept
{
    Lanes x;
    std::memcpy (&x, source, sizeof (x));
    return x;
}

inline void storeLanes (float* destination, Lanes x) noexcept
{
    std::memcpy (destination, &x, sizeof (x));
}

inline Lanes splat (float x) noexcept
{
    return Lanes { x, x, x, x };
}

/** Rounds towards zero: the floor for values that are not negative. */
inline Lanes truncated (Lanes x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, IntLanes), Lanes);
}

} // namespace sv::dsp
