#pragma once

// Exponential decays given as the time to fall by 60 dB, and the half-sine
// window of short bursts (hammer noise, key-off noise, the clav's thump).

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

/** ln(1000): a level falls by 60 dB when multiplied by exp(-kLn1000). */
constexpr float kLn1000 = 6.9077554f;

/** Per-sample factor that lowers a level by 60 dB in the given time. */
inline float decayMultiplier (float sampleRate, float seconds) noexcept
{
    return std::exp (-kLn1000 / (sampleRate * std::max (seconds, 1.0e-4f)));
}

/** Produces sin(j * pi / length) for j = 0, 1, 2 ... by rotating a phasor, so a
    burst window costs two multiply-adds per sample instead of a sine call. */
struct HalfSineWindow
{
    float re = 1.0f, im = 0.0f, c = 1.0f, s = 0.0f;

    void start (int length) noexcept
    {
        const double theta = kPiD / (double) std::max (length, 1);
        re = 1.0f;
        im = 0.0f;
        c = (float) std::cos (theta);
        s = (float) std::sin (theta);
    }

    /** The current window value, then advances by one sample. */
    float next() noexcept
    {
        const float w = im;
        const float nr = re * c - im * s;
        im = re * s + im * c;
        re = nr;
        return w;
    }
};

} // namespace sv::dsp
