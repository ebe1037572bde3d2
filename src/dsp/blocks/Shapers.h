#pragma once

// Memoryless saturating curves shared by the voices and the effects.

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Lanes.h"

namespace sv::dsp
{

/** Rational soft clipper: odd, slope 1 at zero, reaches +-1 with zero slope at +-3. */
inline float softClip (float x) noexcept
{
    // The curve is exactly +-1 at +-3, so clamping first gives the same result
    // without branches, and loops over samples can vectorise.
    x = std::min (std::max (x, -3.0f), 3.0f);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

/** softClip on four values at once, the same formula lane by lane. */
inline Lanes softClip (Lanes x) noexcept
{
    x = clamped (x, -3.0f, 3.0f);
    const Lanes x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

/** softClip over a buffer in place. Clamping in a pass of its own keeps the
    compiler from turning the clipper's flat ends into branches (it knows the
    curve is +-1 there), which would stop both loops from vectorising. */
inline void softClipRun (float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = std::min (std::max (x[i], -3.0f), 3.0f);
    for (int i = 0; i < n; ++i)
    {
        const float x2 = x[i] * x[i];
        x[i] = x[i] * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
    }
}

/** x / sqrt(1 + x^2): odd, slope 1 at zero, approaches +-1 and never reaches
    it, so a feedback loop through it stays bounded at any gain. */
inline float saturate (float x) noexcept
{
    return x / std::sqrt (1.0f + x * x);
}

namespace detail
{
    /** The input at which the rational tanh below peaks, at 1 + 4e-8: held
        there beyond, the curve rises to +-1 with a smooth knee. */
    constexpr float kTanhLimit = 8.18f;

    /** tanh(x) ~ x P(x^2) / Q(x^2), P of degree 3 and Q of degree 4 in x^2,
        fitted for the smallest largest error on |x| <= 8.18 (Lawson-weighted
        least squares): within 2.4e-7 of tanh there in exact arithmetic, and
        tanh is within 1.6e-7 of +-1 beyond. Usable on a float or on Lanes. */
    template <typename T>
    inline T tanhRational (T x) noexcept
    {
        const T x2 = x * x;
        const T p = 0.999998987f + x2 * (0.128676072f + x2 * (2.88999570e-3f + x2 * 1.07962578e-5f));
        const T q = 1.0f + x2 * (0.462005705f + x2 * (2.35624313e-2f + x2 * (2.30206206e-4f + x2 * 2.26239024e-7f)));
        return x * p / q;
    }
}

/** tanh without a library call (std::tanh costs a call to expm1 per sample
    and cannot vectorise): odd, exactly 0 at 0, slope 1 at 0 to within 2e-6,
    and within 5e-7 of std::tanh everywhere in float arithmetic. */
inline float fastTanh (float x) noexcept
{
    return detail::tanhRational (std::min (std::max (x, -detail::kTanhLimit), detail::kTanhLimit));
}

/** fastTanh of each of four lanes. */
inline Lanes fastTanh (Lanes x) noexcept
{
    return detail::tanhRational (clamped (x, -detail::kTanhLimit, detail::kTanhLimit));
}

} // namespace sv::dsp
