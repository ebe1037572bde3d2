#pragma once

// The amplifier stage of the global effects chain: drive into one of four
// amplifier voicings (shaped at twice the host rate so the harmonics of the
// shaper do not fold back), a three-band EQ, the cabinet's band limits and
// low resonance, a tone tilt around 900 Hz and an output level. The effect
// fades in and out with a smoothed mix and costs nothing once faded out.

#include <memory>
#include <vector>

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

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

    Amp();
    ~Amp();

    /** Allocates the oversampler and the dry copies for blocks of up to maxBlock samples. */
    void prepare (double sampleRate, int maxBlock);
    /** Drops what the stage still holds (filter states and the oversampler); settings, smoothed values and phases stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }
    /** Processes n samples of the stereo effects bus in place. */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;

    /** Delay of the wet (shaped) path in host samples, from the oversampler's filters.
        The dry path is not delayed, so this is only an offset of the wet signal. */
    int latencySamples() const noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    void processChunk (float* left, float* right, int n, const Settings& settings, float target) noexcept;
    void updateFilters (const Settings& settings, int type) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    // Per channel: bass, mid, treble, cabinet low-pass, cabinet high-pass, bump.
    enum { bassBand, midBand, trebleBand, cabLowPass, cabHighPass, cabBump, numFilters };
    BiquadCoefficients coefficients[numFilters];
    BiquadState filters[2][numFilters];
    OnePole toneState[2];
    float toneCoefficient = 0.0f;

    int lastType = -1;
    float lastBass = 99.0f, lastMid = 99.0f, lastTreble = 99.0f;

    std::vector<float> dryLeft, dryRight;
    SmoothedGain mix;
    SmoothedGain levelSmoothed { 1.0f };
};

} // namespace sv::dsp
