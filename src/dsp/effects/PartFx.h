#pragma once

// One part's own short chain: it turns the part's mono voice mix (host rate,
// after decimation) into a stereo contribution on the shared buses. In order:
// a DC blocker, the colour stage of the part's current engine (reed body
// resonance, organ vibrato/chorus scanner, vibes motor, clav auto-wah, string
// ensemble), the tone filter, then level, equal-power pan and tremolo, and
// finally the add into the effects bus or the dry bus and into the echo and
// reverb sends. One instance per part, audio thread only; every buffer is
// sized in prepare().

#include <vector>

#include "dsp/engine/EngineTypes.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"
#include "dsp/blocks/StateVariableFilter.h"
#include "model/Params.h"

namespace sv::dsp
{

class PartFx
{
public:
    /** Sizes the work buffers to maxBlock and both delay lines, clears every
        state and phase. Audio must be stopped. */
    void prepare (double sampleRate, int maxBlock);

    /** Processes n samples (at most the prepared block) of mono in place and adds
        the part's stereo result and its sends into the buses. part selects the
        part's rows in the snapshot (0 upper, 1 lower). */
    void process (float* mono, int n, int part, const Snapshot& snapshot, const Buses& buses) noexcept;

    /** Drops what the chain still holds (every delay line and filter state).
        Phases, smoothed gains and coefficients are kept. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }

    // --- Scanner depth of the organ's vibrato/chorus settings 1..3, in ms ----------
    static constexpr float kScannerDepthMs[3] { 0.28f, 0.55f, 0.95f };

    float sampleRate = 48000.0f;
    std::vector<float> left, right;   // block-sized work buffers

    // DC blocker
    float x1 = 0.0f, y1 = 0.0f;
    float dcPole = 0.99895f;

    int lastEngine = -1;

    // Reed body resonance (peaking biquad)
    BiquadCoefficients body;
    BiquadState bodyState;
    float lastBody = -1.0f;

    // Organ scanner: a short modulated delay line
    DelayLine scanLine;
    float scanPhase = 0.0f;

    // Vibes motor
    float motorPhase = 0.0f;

    // Clav auto-wah
    OnePole wahEnvelope;
    SvfCoefficients wah;
    SvfState wahState;

    // String ensemble: three taps into one modulated delay line
    DelayLine ensembleLine;
    float ensembleSlow = 0.0f, ensembleFast = 0.0f;

    // Tone: one low-pass coefficient set, one state per channel
    SvfCoefficients tone;
    SvfState toneState[2];
    float lastTone = -1.0f;

    // Level, pan and tremolo
    float tremPhase = 0.0f;
    SmoothedGain tremDepth;
    SmoothedGain gainL, gainR;
    bool first = true;

private:
    const float* sineTable = nullptr;

    void dcBlock (float* x, int n) noexcept;
    void reedBody (float* x, int n, float amount) noexcept;
    void scanner (float* x, int n, int setting) noexcept;
    void motor (float* x, int n, float depth, float rate) noexcept;
    void autoWah (float* x, int n, float amount, float speed) noexcept;
    void ensemble (const float* x, int n, float amount) noexcept;
    void toneFilter (int n, float setting) noexcept;
    void clearColour() noexcept;
};

} // namespace sv::dsp
