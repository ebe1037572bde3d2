#pragma once

// One sounding note of one part. The engine owns a fixed array of these,
// starts one per note-on and part, and renders every active voice in runs of
// at most 32 voice-rate samples. Plain record: no allocation per note.
//
// Voice.cpp holds what every engine shares (velocity, pitch, envelopes, the
// partial bank, the noise bursts, the output path and the silence rule); each
// engine model lives in its own file (TineModel.cpp, ReedModel.cpp, ...) and
// is reached through the one model table in Voice.cpp.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "dsp/models/ClavModel.h"
#include "dsp/models/DrawbarModel.h"
#include "dsp/engine/EngineTypes.h"
#include "dsp/engine/PartialBank.h"
#include "dsp/models/MalletModel.h"
#include "dsp/models/StringsModel.h"
#include "dsp/blocks/Decay.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/Noise.h"
#include "dsp/blocks/Shapers.h"
#include "dsp/blocks/StateVariableFilter.h"
#include "model/Choices.h"
#include "model/Params.h"

namespace sv::dsp
{

/** A short burst of band-passed white noise under a squared half-sine
    window: a hammer's thump or the noise of a key coming up. Plain data. */
struct NoiseBurst
{
    int left = 0;      // samples still to sound
    int length = 0;
    float amp = 0.0f;
    SvfCoefficients shape;
    SvfState filter;
    HalfSineWindow window;

    /** Arms the burst (per note: one tan for the filter). */
    void fire (int samples, float amplitude, float centreHz, float damping, float sampleRate) noexcept
    {
        length = std::max (samples, 1);
        left = length;
        amp = amplitude;
        filter.reset();
        shape.set (centreHz, damping, sampleRate);
        window.start (length);
    }

    void stop() noexcept
    {
        left = length = 0;
        amp = 0.0f;
    }

    bool sounding() const noexcept { return left > 0; }

    /** The next sample, drawing white noise from the voice's generator; 0 once over. */
    float next (uint32_t& noise) noexcept
    {
        if (left < 1)
            return 0.0f;
        const float w = window.next();
        --left;
        return w * w * amp * filter.bandPass (whiteNoise (noise), shape);
    }
};

class Voice
{
public:
    /** Called by Engine::prepare: voice sample rate, noise seed, clav delay-line size. Leaves the voice inactive. */
    void prepare (float voiceRate, uint32_t noiseSeed, int delayLineSize);

    void start (int part, int engine, int note, float velocity, uint64_t serial,
                const Snapshot& snapshot, const VoiceContext& context, bool firstKey);

    /** Note-off (or pedal up): applies the engine's release. No effect unless active and not yet released. */
    void release (const Snapshot& snapshot);

    /** Retrigger, stealing and panic: released + killed, fades to zero within 4 ms. */
    void kill();

    /** Renders n (<= kMaxRunLength) voice-rate samples, adding them into out.
        Does pitch following, the model, the common output path, updates level
        and applies the silence rule (the voice may become inactive). */
    void render (float* out, int n, const Snapshot& snapshot, const VoiceContext& context);

    // identity (read by the engine)
    float sampleRate = 48000.0f;
    bool active = false;
    bool released = false;
    bool killed = false;
    int part = 0;
    int engine = 0;
    int note = 60;
    float velocity = 0.0f;
    float velGain = 0.0f;
    float level = 0.0f;
    uint64_t serial = 0;
    uint32_t noise = 0x9E3779B9u;

    // pitch
    float frequency = 440.0f;
    float bendApplied = 0.0f; // part bend (semitones) used for the last frequency

    // envelopes
    float attackLevel = 1.0f;
    float attackStep = 1.0f;
    float releaseLevel = 1.0f;
    float releaseStep = 0.0f;
    int silentRuns = 0;

    PartialBank bank; // TINE, REED, DRAWBAR, MALLET

    // pickup
    float drive = 1.0f;
    float bias = 0.0f;
    float pickupNorm = 1.0f;
    float buzz = 1.0f;

    NoiseBurst hammer; // the strike's thump
    NoiseBurst keyOff; // the key coming up

    // clav string delay line: sized by prepare, never resized per note
    DelayLine delayLine;

    DrawbarState organ; // DRAWBAR: levels, key contacts, percussion
    MalletState mallet; // MALLET: strike pitch glide
    ClavState clav; // CLAV: string loop, loss filter, release thump
    StringsState strings; // STRINGS: oscillators, tone filter, fade

    // organ, mallet, clav and string-machine fields are added with those models.

    //==========================================================================
    // Helpers for the models (all cheap enough for the per-sample path unless noted).

    /** The part parameter of this voice at a local row. */
    float param (const Snapshot& snapshot, int localRow) const noexcept
    {
        return snapshot.part (part, localRow);
    }

    /** The part's release control as a multiplier of release times: 2^(3 x release),
        1/8 at -1, 1 at 0, 8 at +1. */
    float releaseScale (const Snapshot& snapshot) const noexcept
    {
        return std::exp2 (3.0f * std::clamp (param (snapshot, local::release), -1.0f, 1.0f));
    }

    float nextUniform() noexcept { return uniformNoise (noise); }
    float nextWhite() noexcept { return whiteNoise (noise); }

    /** Per-sample factor for a 60 dB fall in the given time (per note only: one exp). */
    float decayFor (float seconds) const noexcept { return decayMultiplier (sampleRate, seconds); }

    /** Starts the bank's partials at this voice's frequency. Per note. */
    void setupPartials() noexcept;

    /** Recomputes every partial's step/cos/sin from frequency x ratio x scale, keeping phase and decay. Per run. */
    void retunePartials (float scale = 1.0f) noexcept;

    /** Lowers every partial's decay to at most the multiplier for the given time (dampers). Per note. */
    void dampPartials (float seconds) noexcept;

    /** Advances the partial bank n (<= kMaxRunLength) samples: displacement[i] is
        the summed displacement, speed[i] the summed velocity. Both buffers
        need room for n rounded up to a multiple of four. */
    void renderPartials (float* displacement, float* speed, int n) noexcept;

    /** Arms the hammer burst (per note: one tan for the filter). */
    void fireHammer (int length, float amp, float centreHz, float damping) noexcept
    {
        hammer.fire (length, amp, centreHz, damping, sampleRate);
    }

    /** Arms the key-off burst. */
    void fireKeyOff (int length, float amp, float centreHz, float damping) noexcept
    {
        keyOff.fire (length, amp, centreHz, damping, sampleRate);
    }

    float hammerSample() noexcept { return hammer.next (noise); }
    float keyOffSample() noexcept { return keyOff.next (noise); }

    /** Runs the common output path over n samples: step() gives the model's
        sample, then the attack ramp, the release fade and the add into out.
        Returns the peak |output|. Stops early when the release fade ends the voice. */
    template <typename Step>
    float runSamples (float* __restrict out, int n, Step&& step) noexcept
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            float s = step();

            if (attackLevel < 1.0f)
            {
                attackLevel = std::min (attackLevel + attackStep, 1.0f);
                s *= attackLevel;
            }

            if (releaseStep > 0.0f)
            {
                releaseLevel -= releaseStep;
                if (releaseLevel <= 0.0f)
                {
                    releaseLevel = 0.0f;
                    active = false;
                    break;
                }
            }

            const float y = s * releaseLevel;
            out[i] += y;
            peak = std::max (peak, std::abs (y));
        }
        return peak;
    }

    /** Adds a run the model has computed (signal, n samples) into out through
        the common output path, with the hammer and key-off bursts on top.
        Returns the peak |output|. While neither burst sounds, the attack is
        complete and no release fade runs, that path is a plain add: one
        vectorisable pass instead of the per-sample steps. */
    float addRun (float* __restrict out, const float* __restrict signal, int n) noexcept
    {
        if (hammer.sounding() || keyOff.sounding() || attackLevel < 1.0f || releaseStep > 0.0f || releaseLevel != 1.0f)
        {
            int i = 0;
            return runSamples (out, n, [this, signal, &i]
            {
                float s = signal[i++];
                s += hammerSample();
                s += keyOffSample();
                return s;
            });
        }

        // Four at a time: a float max is not reordered into vectors by the
        // compiler on its own.
        Lanes peaks {};
        int i = 0;
        for (; i + kLanes <= n; i += kLanes)
        {
            const Lanes s = loadLanes (signal + i);
            storeLanes (out + i, loadLanes (out + i) + s);
            const Lanes magnitude = s < 0.0f ? -s : s;
            peaks = magnitude > peaks ? magnitude : peaks;
        }
        float peak = std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
        for (; i < n; ++i)
        {
            out[i] += signal[i];
            peak = std::max (peak, std::abs (signal[i]));
        }
        return peak;
    }

    /** 440 x tuneRatio x 2^((note - 69 + cents/100 + bend)/12). */
    static float pitchOf (int note, float tuneRatio, float tuneCents, float bendSemitones) noexcept;
};

} // namespace sv::dsp
