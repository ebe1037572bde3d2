#pragma once

// The STRINGS part's colour stage: the string ensemble. Three taps around
// 10 ms into one delay line, each swept by a slow (0.63 Hz) and a fast
// (5.3 Hz) sine a third of a cycle apart, as in the classic three-phase
// bucket-brigade string ensembles. Mono in, stereo out. Audio thread only
// after prepare().

#include <cstddef>

#include "dsp/blocks/ControlRamp.h"
#include "dsp/blocks/TapLine.h"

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

    /** The sweeps run on by n samples. */
    void advance (int n) noexcept;

private:
    /** Samples between two exact values of the sweeps; the taps' delays glide
        between them along the sweeps' curves (ControlRamp), within 1e-5
        samples of the sines at 48 kHz. */
    static constexpr int kControlInterval = 16;
    static constexpr size_t kTaps = 3;
    /** The three taps' delays in samples at one moment, and their bends. */
    using Taps = ControlPoint<kTaps>;
    /** What the sweeps need, once per block. */
    struct Sweep
    {
        float msToSamples;
        float slowBend, fastBend; // (2 pi x phase step per sample)^2 of each sweep
    };

    /** The taps at the sweeps' phases slow and fast (turns). */
    Taps tapsAt (float slow, float fast, const Sweep& sweep) const noexcept;

    float sampleRate = 48000.0f;
    const float* sineTable = nullptr;
    TapLine line;
    double slowPhase = 0.0, fastPhase = 0.0; // turns
};

} // namespace sv::dsp
