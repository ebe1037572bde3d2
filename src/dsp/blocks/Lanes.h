#pragma once

// Four floats held in one vector register, through the GCC/Clang vector
// extension: the compiler emits SSE on x86-64 and NEON on ARM, or plain
// scalar code elsewhere. Used where a loop's shape keeps the compiler from
// vectorising it by itself (recurrences run four samples apart, selects the
// optimiser would turn back into branches).

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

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

/** Eight floats: two SSE registers in the baseline x86-64 build (two
    independent chains per step, which keeps both adders busy) and one AVX
    register in a kernel built for AVX2 as well (SV_WIDE_KERNEL). */
// Passed and returned only inside inlined code, so the warning that a
// 32-byte vector's calling convention differs with AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using WideLanes = float __attribute__ ((vector_size (8 * sizeof (float))));
constexpr int kWideLanes = 8;

inline WideLanes loadWide (const float* source) noexcept
{
    WideLanes x;
    std::memcpy (&x, source, sizeof (x));
    return x;
}

inline void storeWide (float* destination, WideLanes x) noexcept
{
    std::memcpy (destination, &x, sizeof (x));
}
#pragma GCC diagnostic pop

/** Marks a hot kernel to be built twice on x86-64, for the baseline and for
    AVX2, with the right one chosen once when the program loads; the global
    architecture flags stay portable. Not under ThreadSanitizer: the choice
    is made by a resolver that runs before the sanitizer's runtime exists,
    and its instrumented code crashes the program as it loads. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
    #define SV_WIDE_KERNEL __attribute__ ((target_clones ("avx2", "default")))
#else
    #define SV_WIDE_KERNEL
#endif

/** The largest |x[i]| of n samples, four at a time: a float max is not
    reordered into vectors by the compiler on its own. */
inline float peakOf (const float* x, int n) noexcept
{
    Lanes peaks {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        const Lanes v = loadLanes (x + i);
        const Lanes magnitude = v < 0.0f ? -v : v;
        peaks = magnitude > peaks ? magnitude : peaks;
    }
    float peak = std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
    for (; i < n; ++i)
    {
        const float magnitude = x[i] < 0.0f ? -x[i] : x[i];
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

/** Rounds towards zero: the floor for values that are not negative. */
inline Lanes truncated (Lanes x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, IntLanes), Lanes);
}

/** Each lane held to [lo, hi]. Written as the comparisons the instruction
    sets' max and min take (one instruction each); a NaN lane becomes lo. */
inline Lanes clamped (Lanes x, float lo, float hi) noexcept
{
    const Lanes low = splat (lo), high = splat (hi);
    x = x > low ? x : low;
    return x < high ? x : high;
}

/** The square root of each lane (of lanes that are not negative). */
inline Lanes squareRoot (Lanes x) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_sqrt_ps ((__m128) x);
#elif defined(__ARM_NEON) && defined(__aarch64__)
    return (Lanes) vsqrtq_f32 ((float32x4_t) x);
#else
    return Lanes { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
}

} // namespace sv::dsp
