#pragma once

// The shared sine table of every low-frequency oscillator (tremolo, scanner,
// ensemble, motor, rotor, the effects' sweeps).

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

} // namespace sv::dsp
