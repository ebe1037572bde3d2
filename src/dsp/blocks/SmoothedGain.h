#pragma once

// A gain or mix that glides to its target as a one-pole, defined by a time
// constant, so a fade lasts the same milliseconds at every sample rate. The
// stages' fade times were first tuned as a share of the distance per sample
// at 48 kHz; timeConstantOfStep() turns such a share into the time constant
// that gives exactly that share at 48 kHz.

#include <algorithm>
#include <cmath>

#include "dsp/blocks/OnePole.h"

namespace sv::dsp
{

/** The rate at which the fade times were tuned. */
constexpr double kSmoothingReferenceRate = 48000.0;

/** The time constant, in seconds, of a glide that covers `step` of the
    remaining distance per sample at 48 kHz: -1 / (48000 ln(1 - step)). */
inline double timeConstantOfStep (double stepAt48k) noexcept
{
    return -1.0 / (kSmoothingReferenceRate * std::log1p (-stepAt48k));
}

/** Plain record: the value and its per-sample step at the prepared rate. */
struct SmoothedGain
{
    /** Smoothed gains this close to their target may take it exactly: -80 dB of a unity gain. */
    static constexpr float kSnapDistance = 1.0e-4f;

    float value = 0.0f;
    float coefficient = 1.0f; // share of the distance covered per sample

    /** Sets the glide's time constant for this rate; the value stays. */
    void prepare (double sampleRate, double timeConstantSeconds) noexcept
    {
        coefficient = onePoleCoefficientForTime (timeConstantSeconds, sampleRate);
    }

    /** One sample of the glide towards target; returns the new value. */
    float next (float target) noexcept
    {
        value += (target - value) * coefficient;
        return value;
    }

    /** True when next (target) would leave the value as it is, and so would
        every call after it (each repeats the same sum): the glide has come to
        rest at or next to its target, and a block may take the value as a
        constant and give exactly what per-sample calls would. */
    bool isSettled (float target) const noexcept
    {
        return value + (target - value) * coefficient == value;
    }

    /** n samples of the glide into values: what n calls of next (target) give,
        without the calls once the glide has settled. */
    void nextRun (float target, float* values, int n) noexcept
    {
        if (isSettled (target))
            std::fill (values, values + n, value);
        else
            for (int i = 0; i < n; ++i)
                values[i] = next (target);
    }

    /** A value that ever went non-finite would never come back by gliding:
        it starts again from the target. */
    void restartIfNotFinite (float target) noexcept
    {
        if (! std::isfinite (value))
            value = target;
    }

    /** Effect mixes below this (-80 dB) are silence. */
    static constexpr float kRestLevel = 1.0e-4f;

    /** For an effect's wet mix: true while target and value are both below
        kRestLevel, so the stage may skip the block and cost nothing. In the
        block the mix comes to rest the value becomes exactly 0 and dropTail()
        runs, once, so the stage starts from silence when it is turned up
        again. A value that went non-finite starts again from the target. */
    template <typename DropTail>
    bool restsAtSilence (float target, DropTail&& dropTail) noexcept
    {
        restartIfNotFinite (target);
        if (target >= kRestLevel || value >= kRestLevel)
            return false;
        if (value > 0.0f)
        {
            value = 0.0f;
            dropTail();
        }
        return true;
    }

    /** A glide in float stalls a little short of its target (the step drops
        below half an ulp): at a block's end, a value this close takes its
        target exactly, and a non-finite one starts again from it. */
    void snapWhenClose (float target) noexcept
    {
        if (std::abs (target - value) < kSnapDistance || ! std::isfinite (value))
            value = target;
    }
};

} // namespace sv::dsp
