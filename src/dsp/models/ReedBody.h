#pragma once

// The REED part's colour stage: the wooden case and harp of an electric
// piano resonate broadly around 1.1 kHz. A peaking filter (Q 0.9) adds up to
// +10 dB there, by the body control. Audio thread only after prepare().

#include "dsp/blocks/Filters.h"

namespace sv::dsp
{

class ReedBody
{
public:
    void prepare (float sampleRate) noexcept;
    /** Drops the filter's ringing; the coefficients are recomputed on next use. */
    void clear() noexcept;

    /** Filters n samples in place; amount 0..1 is the body control. */
    void process (float* x, int n, float amount) noexcept;

private:
    float sampleRate = 48000.0f;
    BiquadCoefficients peak;
    BiquadState state;
    float lastAmount = -1.0f; // below any setting: the first use computes peak
};

} // namespace sv::dsp
