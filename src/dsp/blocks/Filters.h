#pragma once

// The audio-EQ-cookbook biquad (R. Bristow-Johnson) in transposed direct
// form II: the equalisers, crossovers and cabinet filters of the part chain,
// the effects and the master section. Coefficients and states are separate
// records so that one set of coefficients can drive several channels.
// Header-only: the per-sample code inlines into the stage loops.

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Lanes.h"

namespace sv::dsp
{

/** Normalised biquad coefficients (a0 = 1), designed by the cookbook formulas. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** Peaking EQ: gain A (amplitude, = 10^(dB/40)) at frequency, with alpha = sin w / (2 Q). */
    static BiquadCoefficients peaking (double sampleRate, double frequency, double q, double A) noexcept
    {
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double cw = std::cos (w);
        return normalised (1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A,
                           1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
    }

    /** Second-order low-pass, alpha = sin w / (2 Q). */
    static BiquadCoefficients lowPass (double sampleRate, double frequency, double q) noexcept
    {
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
        const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return normalised ((1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    /** Second-order high-pass, alpha = sin w / (2 Q). */
    static BiquadCoefficients highPass (double sampleRate, double frequency, double q) noexcept
    {
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
        const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        return normalised ((1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    /** Low shelf with slope 1 (alpha = sin w / 2 x sqrt 2). */
    static BiquadCoefficients lowShelf (double sampleRate, double frequency, double A) noexcept
    {
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
        const double cw = std::cos (w);
        const double beta = 2.0 * std::sqrt (A) * std::sin (w) / 2.0 * std::sqrt (2.0);
        return normalised (A * ((A + 1.0) - (A - 1.0) * cw + beta),
                           2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                           A * ((A + 1.0) - (A - 1.0) * cw - beta),
                           (A + 1.0) + (A - 1.0) * cw + beta,
                           -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                           (A + 1.0) + (A - 1.0) * cw - beta);
    }

    /** High shelf with slope 1. */
    static BiquadCoefficients highShelf (double sampleRate, double frequency, double A) noexcept
    {
        const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
        const double cw = std::cos (w);
        const double beta = 2.0 * std::sqrt (A) * std::sin (w) / 2.0 * std::sqrt (2.0);
        return normalised (A * ((A + 1.0) + (A - 1.0) * cw + beta),
                           -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                           A * ((A + 1.0) + (A - 1.0) * cw - beta),
                           (A + 1.0) - (A - 1.0) * cw + beta,
                           2.0 * ((A - 1.0) - (A + 1.0) * cw),
                           (A + 1.0) - (A - 1.0) * cw - beta);
    }

    static BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        BiquadCoefficients c;
        c.b0 = (float) (b0 / a0);
        c.b1 = (float) (b1 / a0);
        c.b2 = (float) (b2 / a0);
        c.a1 = (float) (a1 / a0);
        c.a2 = (float) (a2 / a0);
        return c;
    }
};

/** The two state words of one biquad channel (transposed direct form II). */
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x, const BiquadCoefficients& c) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

/** Biquad coefficients spread over four lanes, for BiquadLanes. */
struct BiquadLaneCoefficients
{
    Lanes b0 = splat (1.0f), b1 {}, b2 {}, a1 {}, a2 {};

    BiquadLaneCoefficients() = default;
    explicit BiquadLaneCoefficients (const BiquadCoefficients& c) noexcept
        : b0 (splat (c.b0)), b1 (splat (c.b1)), b2 (splat (c.b2)), a1 (splat (c.a1)), a2 (splat (c.a2))
    {
    }
};

/** The states of four biquad channels side by side (both channels of a stereo
    pair, say): BiquadState's arithmetic, lane by lane. */
struct BiquadLanes
{
    Lanes s1 {}, s2 {};

    void reset() noexcept { s1 = s2 = Lanes {}; }

    Lanes process (Lanes x, const BiquadLaneCoefficients& c) noexcept
    {
        const Lanes y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

} // namespace sv::dsp
