#pragma once

// The trapezoidal state-variable filter (Zavalishin / Simper topology), with
// low-pass and band-pass outputs: the part chain's tone control and clav
// wah, and the band-passed noise of the voices' hammer and key-off bursts.
// Coefficients and state are separate records so one set of coefficients can
// drive several channels.

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

/** Coefficients of a trapezoidal state-variable filter. */
struct SvfCoefficients
{
    float g = 0.0f, k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

    /** Cut-off or centre clamped to 10 Hz .. 0.47 sr; damping k = 1/Q. One tan: not per sample. */
    void set (float frequency, float damping, float sampleRate) noexcept
    {
        const double f = std::clamp ((double) frequency, 10.0, 0.47 * (double) sampleRate);
        const double gd = std::tan (kPiD * f / (double) sampleRate);
        const double a1d = 1.0 / (1.0 + gd * (gd + (double) damping));
        g = (float) gd;
        k = damping;
        a1 = (float) a1d;
        a2 = (float) (gd * a1d);
        a3 = (float) (gd * gd * a1d);
    }
};

/** The two integrator states of one state-variable filter channel. */
struct SvfState
{
    float ic1 = 0.0f, ic2 = 0.0f;

    void reset() noexcept { ic1 = ic2 = 0.0f; }

    float lowPass (float x, const SvfCoefficients& c) noexcept { return step (x, c).low; }
    float bandPass (float x, const SvfCoefficients& c) noexcept { return step (x, c).band; }

private:
    struct Outputs
    {
        float band, low;
    };

    Outputs step (float x, const SvfCoefficients& c) noexcept
    {
        const float v3 = x - ic2;
        const float v1 = c.a1 * ic1 + c.a2 * v3;
        const float v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return { v1, v2 };
    }
};

/** Low-passes a stereo pair in place, n samples, with the two channels
    side by side in two lanes of one vector: the same arithmetic as two
    SvfState::lowPass calls per sample, for half the work. */
inline void lowPassStereo (SvfState& leftState, SvfState& rightState, const SvfCoefficients& c,
                           float* left, float* right, int n) noexcept
{
    Lanes ic1 { leftState.ic1, rightState.ic1, 0.0f, 0.0f };
    Lanes ic2 { leftState.ic2, rightState.ic2, 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        const Lanes x { left[i], right[i], 0.0f, 0.0f };
        const Lanes v3 = x - ic2;
        const Lanes v1 = c.a1 * ic1 + c.a2 * v3;
        const Lanes v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        left[i] = v2[0];
        right[i] = v2[1];
    }
    leftState.ic1 = ic1[0];
    leftState.ic2 = ic2[0];
    rightState.ic1 = ic1[1];
    rightState.ic2 = ic2[1];
}

} // namespace sv::dsp
