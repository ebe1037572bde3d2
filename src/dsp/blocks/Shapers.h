#pragma once

// Memoryless saturating curves shared by the voices and the effects.

#include <algorithm>
#include <cmath>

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

} // namespace sv::dsp
