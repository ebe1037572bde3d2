#pragma once

// The chorus of the global effects chain, in three characters:
// CHORUS, two taps per channel swept in opposite directions by a sine;
// ENSEMBLE, three taps per channel 120 degrees apart with a slow sweep and a
// faster shimmer, after the string-machine ensembles; DIMENSION, a mono sum
// read by two taps swept in opposite directions by a triangle and cross-mixed
// in anti-phase into the two sides, after the classic rack "dimension" units.

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Chorus
{
public:
    enum Type { chorus = 0, ensemble, dimension };

    /** What the stage reads from the snapshot each block. */
    struct Settings
    {
        bool on = false;
        int type = chorus;
        float rate = 0.6f; // Hz
        float depth = 0.5f, width = 1.0f, mix = 0.4f;
    };

    static Settings settingsFrom (const Snapshot& snapshot) noexcept;

    /** Sizes the delay lines for the longest sweep (50 ms at this rate). */
    void prepare (double sampleRate, int maxBlock);
    /** Drops what the stage still holds (the delay lines); settings, smoothed values and phases stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }
    /** Processes n samples of the stereo effects bus in place. */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    double sampleRate = 48000.0;
    DelayLine line[2];
    double phase1 = 0.0, phase2 = 0.0; // double: no drift of the sweep's rate over long runs
    SmoothedGain mix;
    int lastType = -1;
};

} // namespace sv::dsp
