#pragma once

// The last stage of the engine: a three-band EQ, stereo width, the master
// volume with the MIDI expression, and a look-ahead peak limiter with a final
// clamp, so the engine's output never leaves +-1. It also measures each block
// for the meters (peaks, RMS, limiter reduction). Audio thread only; the
// limiter lines are sized in prepare().

#include <vector>

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Master
{
public:
    /** The limiter's ceiling: the gain is set so that peaks land here. */
    static constexpr float kCeiling = 0.966f;
    /** Headroom the master keeps below the displayed volume, in dB. */
    static constexpr float kHeadroomDb = 5.0f;

    /** Look-ahead length in samples at a rate: 1.2 ms, at least 8 samples. */
    static int lookaheadFor (double sampleRate) noexcept;

    /** What the stage reads each block. */
    struct Settings
    {
        float eqBass = 0.0f, eqMid = 0.0f, eqTreble = 0.0f; // dB
        float eqMidFreq = 1000.0f;                          // Hz
        float width = 1.0f;
        float volume = -3.0f;                               // dB as shown
        float expression = 1.0f;                            // gain, from the expression pedal
    };

    /** The settings of the snapshot, with the expression pedal's gain. */
    static Settings settingsFrom (const Snapshot& snapshot, float expression) noexcept;

    Master();

    /** Sizes the limiter lines, clears every state, sets the smoothed values to their defaults. */
    void prepare (double sampleRate, int maxBlock);

    /** Processes n samples of left/right in place, then updates the published
        block measurements (reduction, peak, rms). */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;

    /** Drops what the stage still holds (EQ states, limiter lines; the limiter
        gain back to 1); settings and smoothed values stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }

    float sampleRate = 48000.0f;

    // Three-band EQ: bass shelf, mid peak, treble shelf; states per channel.
    BiquadCoefficients bass, mid, treble;
    BiquadState bassState[2], midState[2], trebleState[2];
    float lastBass = 99.0f, lastMid = 99.0f, lastTreble = 99.0f, lastMidFreq = -1.0f;
    bool eqWasActive = false;

    SmoothedGain widthSmoothed { 1.0f };
    SmoothedGain volumeSmoothed { 0.39810717f }; // -3 dB displayed, -8 dB applied
    SmoothedGain expressionSmoothed { 1.0f };

    // Limiter
    int lookahead = 8;
    std::vector<float> lineL, lineR;
    std::vector<float> scratch; // the line in order, for the look-ahead's block copy
    int writePos = 0;
    float gain = 1.0f;
    float held = 0.0f;
    int holdLeft = 0;

    // Block measurements, for the engine to publish.
    float reduction = 0.0f;           // 1 - lowest limiter gain of the last block
    float peak[2] { 0.0f, 0.0f };     // output peaks, falling by 0.92 per block
    float rms = 0.0f;                 // RMS of the mono sum over the last block

private:
    void updateCoefficients (const Settings& settings) noexcept;
    /** EQ, width, volume and expression, in place. */
    void shapeRun (float* left, float* right, int n, bool eqActive, float width, float volume,
                   float expression) noexcept;
    /** The limiter while it has nothing to do: the look-ahead delay alone. */
    void delayRun (float* left, float* right, int n) noexcept;
    /** The limiter sample by sample; returns the lowest gain it applied. */
    float limitRun (float* left, float* right, int n) noexcept;
    /** The block's peaks and RMS for the meters. */
    void measure (const float* left, const float* right, int n) noexcept;
};

} // namespace sv::dsp
