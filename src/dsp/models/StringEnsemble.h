#pragma once

// The STRINGS part's colour stage: the string ensemble. Three taps around
// 10 ms into one delay line, each swept by a slow (0.63 Hz) and a fast
// (5.3 Hz) sine a third of a cycle apart, as in the classic three-phase
// bucket-brigade string ensembles. Mono in, stereo out. Audio thread only
// after prepare().

#include "dsp/blocks/DelayLine.h"

namespace sv::dsp
{

class StringEnsemble
{
public:
    /** Sizes the delay line (allocates); clears it and the sweeps' phases. */
    void prepare (float sampleRate);
    /** Empties the delay line; the sweeps run on. */
    void clear() noexcept { line.clear(); }

    /** Reads n mono samples and writes the stereo result; amount 0..1. */
    void process (const float* x, float* left, float* right, int n, float amount) noexcept;

private:
    float sampleRate = 48000.0f;
    const float* sineTable = nullptr;
    DelayLine line;
    float slowPhase = 0.0f, fastPhase = 0.0f;
};

} // namespace sv::dsp
