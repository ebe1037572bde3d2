#pragma once

// The DRAWBAR part's colour stage: the vibrato scanner of a tonewheel organ.
// Its line box sweeps a short delay to and fro at about 6.9 Hz (412 rpm of
// the scanner rotor) over a fixed 0.6 ms minimum. Settings 1..3 are vibrato
// of growing depth; 4..6 are chorus, the same sweeps mixed with the dry
// signal. Audio thread only after prepare().

#include "dsp/blocks/DelayLine.h"

namespace sv::dsp
{

class OrganScanner
{
public:
    /** Sweep depth of the settings 1..3 (and 4..6), in ms. */
    static constexpr float kDepthMs[3] { 0.28f, 0.55f, 0.95f };

    /** Sizes the delay line (allocates); clears it and the sweep's phase. */
    void prepare (float sampleRate);
    /** Empties the delay line; the sweep's phase runs on. */
    void clear() noexcept { line.clear(); }

    /** n samples in place; setting 0 is off, 1..3 vibrato, 4..6 chorus. */
    void process (float* x, int n, int setting) noexcept;

    /** The sweep runs on by n samples where process() would have run it. */
    void advance (int n, int setting) noexcept;

private:
    float sampleRate = 48000.0f;
    DelayLine line;
    float phase = 0.0f;
};

} // namespace sv::dsp
