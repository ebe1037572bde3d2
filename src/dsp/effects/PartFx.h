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
#include "dsp/blocks/SmoothedGain.h"
#include "dsp/blocks/StateVariableFilter.h"
#include "dsp/models/ClavWah.h"
#include "dsp/models/OrganScanner.h"
#include "dsp/models/ReedBody.h"
#include "dsp/models/StringEnsemble.h"
#include "dsp/models/VibesMotor.h"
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
    /** While the part rests: its tremolo and colour stage's sweeps run on by
        n samples, as they would through silence. */
    void advance (int n, int part, const Snapshot& snapshot) noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }

private:
    float sampleRate = 48000.0f;
    std::vector<float> left, right;   // block-sized work buffers
    std::vector<float> gainRunL, gainRunR; // each sample's gain into the buses

    // DC blocker
    float x1 = 0.0f, y1 = 0.0f;
    float dcPole = 0.99895f;

    // The colour stage of each engine, beside its model; only the current
    // engine's runs.
    int lastEngine = -1;
    ReedBody reedBody;
    OrganScanner organScanner;
    VibesMotor vibesMotor;
    ClavWah clavWah;
    StringEnsemble stringEnsemble;

    // Tone: one low-pass coefficient set, one state per channel
    SvfCoefficients tone;
    SvfState toneState[2];
    float lastTone = -1.0f;

    // Level, pan and tremolo
    float tremPhase = 0.0f;
    SmoothedGain tremDepth;
    SmoothedGain gainL, gainR;
    bool first = true;

    const float* sineTable = nullptr;

    void dcBlock (float* x, int n) noexcept;
    /** What the part's level, pan, tremolo and sends ask for in this block. */
    struct Mix
    {
        float gainL = 0.0f, gainR = 0.0f;
        float tremDepth = 0.0f, tremStep = 0.0f, tremStereo = 0.0f;
        int tremShape = 0;
        bool toEffects = false;
        float echo = 0.0f, reverb = 0.0f;
    };

    /** The current engine's colour stage on mono, leaving the result in left/right. */
    void colour (float* mono, int n, int part, const Snapshot& snapshot) noexcept;
    Mix mixFrom (const Snapshot& snapshot, int part) const noexcept;
    /** The tremolo's wave at phase, -1..1, in one of the three shapes. */
    float tremoloWave (int shape, float phase) const noexcept;
    /** Each sample's gain of either side into the buses: level and pan, moved by the tremolo. */
    void gainsRun (int n, const Mix& mix, float* gl, float* gr) noexcept;
    void addToBuses (int n, const Mix& mix, const Buses& buses) noexcept;
    void toneFilter (int n, float setting) noexcept;
    void clearColour() noexcept;
};

} // namespace sv::dsp
