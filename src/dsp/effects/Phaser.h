#pragma once

// The phaser of the global effects chain: a cascade of 4 to 12 first-order
// allpass filters whose common corner frequency sweeps with a sine LFO, mixed
// half and half with the input so that the points of 180-degree phase shift
// cancel into notches (one notch per two stages). The last output is fed back
// through a soft limiter, and the right channel's sweep can run out of phase
// with the left.

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Phaser
{
public:
    static constexpr int kMaxStages = 12;

    /** What the stage reads from the snapshot each block. */
    struct Settings
    {
        bool on = false;
        float rate = 0.4f; // Hz
        float depth = 0.7f, feedback = 0.35f;
        int stages = 4;
        float stereo = 0.5f, mix = 0.5f;
    };

    static Settings settingsFrom (const Snapshot& snapshot) noexcept;

    void prepare (double sampleRate, int maxBlock);
    /** Drops what the stage still holds (the allpass and feedback states); settings, smoothed values and phases stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }
    /** Processes n samples of the stereo effects bus in place. */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;
    /** While the engine idles: the modulation runs on by n samples, as it
        would through silence, so the next sound meets it where it would be. */
    void advance (int n, const Settings& settings) noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    float coefficient (const float* sineTable, float phase, float depth) const noexcept;

    double sampleRate = 48000.0;
    float state[2][kMaxStages] {};
    float lastOutput[2] {};
    double phase = 0.0; // double: no drift of the sweep's rate over long runs
    SmoothedGain mix;
    int activeStages = kMaxStages;
};

} // namespace sv::dsp
