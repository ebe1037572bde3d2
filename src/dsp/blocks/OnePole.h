#pragma once

// The one-pole low-pass y += c (x - y): the tone, damping and head filters
// of the effects, and the coefficient functions that turn a corner frequency
// or a time constant into c. The coefficient is kept apart from the state so
// that one value can drive several channels.

#include <cmath>

#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

/** The step c of a one-pole low-pass with its corner at hz: 1 - exp(-2 pi hz / sr).
    Formed in double; callers keep hz below the Nyquist frequency. */
inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-kTwoPiD * hz / sampleRate));
}

/** The step c of a one-pole glide with the time constant `seconds` (63 % of the
    way in that time): 1 - exp(-1 / (sr x seconds)). */
inline float onePoleCoefficientForTime (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (sampleRate * seconds)));
}

/** The state of one channel of a one-pole low-pass. */
struct OnePole
{
    float state = 0.0f;

    void reset() noexcept { state = 0.0f; }

    /** One sample through the low-pass with step c; returns the low-passed value. */
    float lowPass (float x, float c) noexcept
    {
        state += c * (x - state);
        return state;
    }

    /** One sample through the matching high-pass (what the low-pass leaves out). */
    float highPass (float x, float c) noexcept { return x - lowPass (x, c); }
};

} // namespace sv::dsp
