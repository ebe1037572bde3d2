#pragma once

// Modulation values computed exactly every few samples (at control points)
// and filled in between, four samples at a time: a straight line from one
// exact value to the next, bowed by the value's curvature, so that a swept
// delay or gain follows its sine's arc instead of cutting across it. For a
// sine of amplitude A turning by w radians per sample, control points T
// samples apart, the straight line strays by up to A (wT)^2 / 8; the bowed
// one by about A (wT)^3 / 125.

#include <array>
#include <cstddef>

#include "dsp/blocks/Lanes.h"

namespace sv::dsp
{

/** Plain record: count values at one control point, and the second derivative
    of each (its unit per sample per sample), which gives the bow. */
template <size_t count>
struct ControlPoint
{
    std::array<float, count> value {}, bend {};
};

/** The values between two control points `length` samples apart, for the
    samples 0 .. length - 1 of the run that starts at the first point. */
template <size_t count>
class ControlRamp
{
public:
    ControlRamp (const ControlPoint<count>& from, const ControlPoint<count>& to, int length) noexcept
        : span ((float) length)
    {
        const float perSample = 1.0f / span;
        for (size_t k = 0; k < count; ++k)
        {
            start[k] = from.value[k];
            step[k] = (to.value[k] - from.value[k]) * perSample;
            // The mean of the two ends' curvatures, for the whole run.
            bend[k] = 0.5f * (from.bend[k] + to.bend[k]);
        }
    }

    /** The bow's shape at the samples `at`, shared by every value: t (T - t) / 2,
        which is 0 at both points and has a second derivative of -1. */
    Lanes bowAt (Lanes at) const noexcept { return 0.5f * at * (span - at); }

    /** Value k at the samples `at` (bow from bowAt (at)). */
    Lanes valueAt (size_t k, Lanes at, Lanes bow) const noexcept
    {
        return start[k] + step[k] * at - bend[k] * bow;
    }

private:
    std::array<float, count> start, step, bend;
    float span;
};

} // namespace sv::dsp
