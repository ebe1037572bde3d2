#pragma once

// The CLAV part's colour stage: an auto-wah. An envelope follower (2 ms
// attack, release 40 to 490 ms by the speed control) opens a Q 3.6
// band-pass over 3.3 octaves from 320 Hz, mixed with the dry signal by the
// amount. Audio thread only after prepare().

#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/StateVariableFilter.h"

namespace sv::dsp
{

class ClavWah
{
public:
    void prepare (float sampleRate) noexcept;
    /** Drops the follower's level and the filter's ringing. */
    void clear() noexcept;

    /** n samples in place; amount and speed 0..1. */
    void process (float* x, int n, float amount, float speed) noexcept;

private:
    float sampleRate = 48000.0f;
    OnePole envelope;
    SvfCoefficients bandPass;
    SvfState state;
};

} // namespace sv::dsp
