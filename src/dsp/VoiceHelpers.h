#pragma once

// Small building blocks shared by every voice model: the noise generator, the
// decay multiplier, the soft clipper, a state-variable band-pass and the
// half-sine window of the noise bursts. Header-only so the per-sample code
// inlines into each model's render loop.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sv::dsp
{

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

/** ln(1000): a level falls by 60 dB when multiplied by exp(-kLn1000). */
constexpr float kLn1000 = 6.9077554f;

/** Per-sample factor that lowers a level by 60 dB in the given time. */
inline float decayMultiplier (float sampleRate, float seconds) noexcept
{
    return std::exp (-kLn1000 / (sampleRate * std::max (seconds, 1.0e-4f)));
}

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

/** Marsaglia's xorshift32 step; the state must never be zero. */
inline uint32_t xorshift32 (uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

/** Uniform number in [0, 1) from the top 24 bits of the next state. */
inline float uniformNoise (uint32_t& state) noexcept
{
    return (float) (xorshift32 (state) >> 8) * (1.0f / 16777216.0f);
}

/** White noise in [-1, 1). */
inline float whiteNoise (uint32_t& state) noexcept
{
    return 2.0f * uniformNoise (state) - 1.0f;
}

/** Trapezoidal state-variable filter (Zavalishin / Simper topology), band-pass output. */
struct BandPass
{
    float ic1 = 0.0f, ic2 = 0.0f;
    float g = 0.0f, k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

    void reset() noexcept { ic1 = ic2 = 0.0f; }

    /** Sets the centre (clamped to 10 Hz .. 0.47 sr) and damping k = 1/Q. Not for the per-sample path. */
    void set (float frequency, float damping, float sampleRate) noexcept
    {
        const float f = std::clamp (frequency, 10.0f, 0.47f * sampleRate);
        g = std::tan (kPi * f / sampleRate);
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    float process (float x) noexcept
    {
        const float d = x - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        return bp;
    }
};

/** Produces sin(j * pi / length) for j = 0, 1, 2 ... by rotating a phasor, so a
    burst window costs two multiply-adds per sample instead of a sine call. */
struct HalfSineWindow
{
    float re = 1.0f, im = 0.0f, c = 1.0f, s = 0.0f;

    void start (int length) noexcept
    {
        const double theta = 3.14159265358979323846 / (double) std::max (length, 1);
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
