#pragma once

// The amplifier stage of the global effects chain: drive into one of four
// amplifier voicings (shaped at twice the host rate so the harmonics of the
// shaper do not fold back), a three-band EQ, the cabinet's band limits and
// low resonance, a tone tilt around 900 Hz and an output level. The effect
// fades in and out with a smoothed mix and costs nothing once faded out.
// Both channels run side by side in four-float lanes, sample by sample from
// the shaper to the mix.

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/TwiceRateShaper.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Amp
{
public:
    enum Type { tube = 0, suitcase, twin, grit };

    /** What the stage reads from the snapshot each block. */
    struct Settings
    {
        bool on = false;
        int type = suitcase;
        float drive = 0.3f, tone = 0.5f;
        float bass = 0.0f, mid = 0.0f, treble = 0.0f; // dB
        float level = 0.0f;                           // dB
    };

    static Settings settingsFrom (const Snapshot& snapshot) noexcept;

    /** Sets the rate. Nothing is allocated: blocks of any length can follow. */
    void prepare (double sampleRate, int maxBlock);
    /** Drops what the stage still holds (filter states and the oversampler); settings, smoothed values and phases stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }
    /** Processes n samples of the stereo effects bus in place. */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;

    /** Delay of the wet (shaped) path in host samples, from the oversampler's filters.
        The dry path is not delayed, so this is only an offset of the wet signal. */
    int latencySamples() const noexcept { return prepared ? TwiceRateShaper::kLatencySamples : 0; }

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    /** The shaper with this curve, then EQ, cabinet, tone, level and mix, kChunk samples at a time. */
    template <class Curve>
    void run (float* left, float* right, int n, const Settings& settings, float target, Curve&& curve) noexcept;
    void updateFilters (const Settings& settings, int type) noexcept;

    double sampleRate = 48000.0;
    bool prepared = false;

    // Bass, mid, treble, cabinet low-pass, cabinet high-pass, bump.
    enum { bassBand, midBand, trebleBand, cabLowPass, cabHighPass, cabBump, numFilters };
    BiquadCoefficients coefficients[numFilters];
    float toneCoefficient = 0.0f;

    // Both channels side by side as { left, left, right, right }.
    TwiceRateShaper shaper;
    BiquadLanes filterStates[numFilters];
    Lanes toneState {};

    /** Samples shaped at a time: the shaper's stages each run over this many. */
    static constexpr int kChunk = 64;

    int lastType = -1;
    float lastBass = 99.0f, lastMid = 99.0f, lastTreble = 99.0f;

    SmoothedGain mix;
    SmoothedGain levelSmoothed { 1.0f };
};

} // namespace sv::dsp
