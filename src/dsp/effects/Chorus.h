#pragma once

// The chorus of the global effects chain, in three characters:
// CHORUS, two taps per channel swept in opposite directions by a sine;
// ENSEMBLE, three taps per channel 120 degrees apart with a slow sweep and a
// faster shimmer, after the string-machine ensembles; DIMENSION, a mono sum
// read by two taps swept in opposite directions by a triangle and cross-mixed
// in anti-phase into the two sides, after the classic rack "dimension" units.

#include <array>

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/ControlRamp.h"
#include "dsp/blocks/SmoothedGain.h"
#include "dsp/blocks/TapLine.h"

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
    /** Samples between two exact values of the sweep, by character; the taps'
        delays glide between them along the sweep's curve (ControlRamp). At
        the fastest rate (6 Hz) CHORUS's sweep, every 32 samples, and
        ENSEMBLE's shimmer (6.3 x 6 Hz), every 16, keep within 0.0001 samples
        of their sines. DIMENSION works its triangle out at every sample and
        runs 32 samples at a time. */
    static constexpr int kControlInterval[3] { 32, 16, 32 };
    static constexpr int kLongestRun = 32;

    /** The most taps a character reads: ENSEMBLE's three a side. */
    static constexpr size_t kTapCount = 6;
    /** The taps' delays in samples at one moment, and their bends: CHORUS
        left a, b, right a, b; ENSEMBLE left 0..2, right 0..2. */
    using Taps = ControlPoint<kTapCount>;

    /** What the sweep needs from the settings, once per block. */
    struct Sweep
    {
        const float* table; // the shared sine table
        float msToSamples;
        float depth;
        float rightOffset;  // turns the right side's sweep runs ahead (CHORUS, ENSEMBLE)
        double increment;   // phase advance per sample, turns
        float bend1, bend2; // (2 pi x phase advance per sample)^2 of the sweep and the shimmer
    };

    template <int type>
    Taps tapsAt (const Sweep& sweep) const noexcept;
    void advancePhases (int n, double increment) noexcept;
    /** One run of at most kLongestRun samples into the delay lines. */
    template <int type>
    void write (const float* left, const float* right, int length) noexcept;
    /** The wet sides of the run just written, four samples at a time (CHORUS, ENSEMBLE). */
    template <int type>
    void readTaps (const Taps& from, const Taps& to, int length, float* wetL, float* wetR) const noexcept;
    /** The same for DIMENSION, from the phase at the run's start. */
    void readDimension (const Sweep& sweep, int length, float width, float* wetL, float* wetR) const noexcept;
    template <int type>
    static void blend (float* left, float* right, const float* wetL, const float* wetR, const float* mixes,
                       int length) noexcept;
    template <int type>
    void render (float* left, float* right, int n, float target, const Settings& settings) noexcept;

    double sampleRate = 48000.0;
    TapLine line[2];
    double phase1 = 0.0, phase2 = 0.0; // double: no drift of the sweep's rate over long runs
    SmoothedGain mix;
    int lastType = -1;
};

} // namespace sv::dsp
