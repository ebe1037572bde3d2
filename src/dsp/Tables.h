#pragma once

// Shared lookup tables and interpolators of the effect stages: one sine table
// for every low-frequency oscillator (tremolo, scanner, ensemble, motor) and
// the 4-point Catmull-Rom read used by the modulated delay lines.

#include <cmath>

namespace sv::dsp
{

/** Entries per sine cycle; the table holds one more so that entry i + 1 always exists. */
constexpr int kSineSize = 4096;

/** The shared table: entry i = sin(2 pi i / 4096), i = 0 .. 4096. Built once on
    first use (function-local static, thread-safe); cache the pointer outside
    the per-sample path. */
const float* sine() noexcept;

/** sin(2 pi phase) for any phase (only its fractional part counts), linearly
    interpolated between the table's entries. */
inline float sineAt (const float* table, float phase) noexcept
{
    float x = (phase - std::floor (phase)) * (float) kSineSize;
    int i = (int) x;
    if (i >= kSineSize) // a phase a hair below a whole number can round up to 1.0
    {
        i = kSineSize - 1;
        x = (float) kSineSize;
    }
    const float a = table[i];
    return a + (table[i + 1] - a) * (x - (float) i);
}

/** 4-point Catmull-Rom interpolation between b (f = 0) and c (f = 1), with a
    before b and d after c; exact for quadratics, continuous slope. */
inline float catmullRom (float a, float b, float c, float d, float f) noexcept
{
    const float m = 0.5f * (d - a) + 1.5f * (b - c);
    const float n = a - 2.5f * b + 2.0f * c - 0.5f * d;
    return ((m * f + n) * f + 0.5f * (c - a)) * f + b;
}

/** Reads a power-of-two delay line 'delay' samples behind the newest sample
    (at newest), Catmull-Rom interpolated. The delay must be at least 2 and
    shorter than the line minus 2. */
inline float readDelay (const float* line, int mask, int newest, float delay) noexcept
{
    float position = (float) newest - delay;
    if (position < 0.0f)
        position += (float) (mask + 1);
    const int whole = (int) position;
    const float fraction = position - (float) whole;
    return catmullRom (line[(whole - 1) & mask], line[whole & mask], line[(whole + 1) & mask],
                       line[(whole + 2) & mask], fraction);
}

} // namespace sv::dsp
