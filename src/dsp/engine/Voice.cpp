/*
 * Runs one voice from note start to its release, the kill fade and freeing after silence. The
 * table maps each engine type to its model's functions. start resets the shared envelope, hammer
 * and key-off state before the model's own start fills the bank. render retunes on a moving bend,
 * lets the model produce the run, then counts quiet runs to free the slot. The partial helpers
 * forward to the bank with this voice's frequency and rate.
 */
#include "dsp/engine/Voice.h"

#include "dsp/models/ClavModel.h"
#include "dsp/models/DrawbarModel.h"
#include "dsp/models/MalletModel.h"
#include "dsp/models/ReedModel.h"
#include "dsp/models/StringsModel.h"
#include "dsp/models/TineModel.h"
#include "dsp/engine/VoiceModels.h"

namespace sv::dsp
{

namespace
{
    // The one place that maps an engine type to its model.
    constexpr VoiceModel kModels[kNumEngineTypes] = {
        /* kTine    */ { tine::start, tine::release, retunePartialBank, tine::render, nothingPending, false },
        /* kReed    */ { reed::start, reed::release, retunePartialBank, reed::render, nothingPending, false },
        /* kDrawbar */ { drawbar::start, drawbar::release, drawbar::retune, drawbar::render, nothingPending, true },
        /* kMallet  */ { mallet::start, mallet::release, mallet::retune, mallet::render, nothingPending, false },
        /* kClav    */ { clav::start, clav::release, clav::retune, clav::render, clav::pending, false },
        /* kStrings */ { strings::start, strings::release, strings::retune, strings::render, strings::pending, true },
    };

    const VoiceModel& modelOf (int engine) noexcept
    {
        // An out-of-range engine falls back to the first or last model, never indexing past the
        // table.
        return kModels[(size_t) std::clamp (engine, 0, kNumEngineTypes - 1)];
    }

    /** Velocity curve, then the part's velocity amount: amount 0 makes every note full strength. */
    float velocityGain (float velocity, int curve, float amount) noexcept
    {
        const float v = std::clamp (velocity, 0.0f, 1.0f);
        float curved = v;
        switch (curve)
        {
            // A power below one lifts soft playing: velocity 0.5 gives about 0.66 here, while
            // HARD's 1.6 gives about 0.33.
            case 0: curved = std::pow (v, 0.6f); break;  // SOFT
            case 2: curved = std::pow (v, 1.6f); break;  // HARD
            case 3: curved = 0.85f; break;               // FIXED
            default: break;                              // NORMAL
        }
        // The amount blends between full strength and the curve: amount 0.5 with curved 0.4 gives
        // 1 - 0.5 x 0.6 = 0.7.
        return std::clamp (1.0f - amount * (1.0f - curved), 0.0f, 1.0f);
    }

    /** Attack times at or below this are "NATURAL": the note starts at full level. */
    constexpr float kNaturalAttack = 0.0015f;
    /** Kill fade: a linear ramp to zero within 4 ms. */
    constexpr float kKillSeconds = 0.004f;
    /** A run counts as silent below this peak. */
    constexpr float kSilencePeak = 2.0e-5f;
    /** Quiet time after which a voice is freed. */
    constexpr float kSilenceSeconds = 0.05f;
} // namespace

//==============================================================================
void Voice::prepare (float voiceRate, uint32_t noiseSeed, int delayLineSize)
{
    sampleRate = voiceRate > 0.0f ? voiceRate : 48000.0f;
    // A zero seed is replaced by a fixed non-zero one.
    noise = noiseSeed != 0 ? noiseSeed : 0x9E3779B9u;

    // The delay line always gets at least 16 entries.
    delayLine.prepare (std::max (delayLineSize, 16));

    active = released = killed = false;
    level = 0.0f;
    silentRuns = 0;
    bank.count = 0;
    hammer.stop();
    keyOff.stop();
}

float Voice::pitchOf (int note, float tuneRatio, float tuneCents, float bendSemitones) noexcept
{
    // Note 69 with ratio 1, no cents and no bend gives 440 Hz; note 81 gives 880 Hz. Cents are
    // scaled by 0.01 into semitones.
    return 440.0f * tuneRatio
           * std::exp2 (((float) note - 69.0f + tuneCents * 0.01f + bendSemitones) * (1.0f / 12.0f));
}

void Voice::start (int newPart, int newEngine, int newNote, float newVelocity, uint64_t newSerial,
                   const Snapshot& snapshot, const VoiceContext& context, bool firstKey)
{
    // Any non-zero part number maps to part 1, so it can index two-entry arrays.
    part = newPart != 0 ? 1 : 0;
    engine = std::clamp (newEngine, 0, kNumEngineTypes - 1);
    note = std::clamp (newNote, 0, 127);
    velocity = newVelocity;
    serial = newSerial;
    active = true;
    released = killed = false;
    level = 0.0f;
    silentRuns = 0;

    velGain = velocityGain (velocity, context.velocityCurve, param (snapshot, local::velocity));

    bendApplied = context.bendSemitones[part];
    frequency = pitchOf (note, context.tuneRatio, param (snapshot, local::tune), bendApplied);

    const float attack = param (snapshot, local::attack);
    // A natural attack starts at full level, which also lets the silence rule apply from the first
    // run.
    if (attack <= kNaturalAttack)
    {
        attackLevel = 1.0f;
        attackStep = 1.0f;
    }
    else
    {
        attackLevel = 0.0f;
        // For example, a 10 ms attack at 96 kHz steps by 1/960 and reaches full level after 960
        // samples.
        attackStep = 1.0f / (attack * sampleRate);
    }

    releaseLevel = 1.0f;
    releaseStep = 0.0f;
    hammer.stop();
    keyOff.stop();
    bank.count = 0;

    // Called last, so the model sees the freshly reset fields and a bank with no partials.
    modelOf (engine).start (*this, snapshot, context, firstKey);
}

void Voice::release (const Snapshot& snapshot)
{
    // A second release, or one after kill, does not rerun the model's release.
    if (! active || released)
        return;
    released = true;
    modelOf (engine).release (*this, snapshot);
}

void Voice::kill()
{
    released = true;
    killed = true;
    // Keeps any faster fade already running; at 48 kHz the kill step is 1/192 per sample.
    releaseStep = std::max (releaseStep, 1.0f / (sampleRate * kKillSeconds));
}

void Voice::render (float* out, int n, const Snapshot& snapshot, const VoiceContext& context)
{
    if (! active || n <= 0)
        return;
    n = std::min (n, kMaxRunLength);

    const VoiceModel& model = modelOf (engine);

    // Pitch following: only a moving bend re-reads the tuning, so changing the
    // master or part tune never jumps a held note by itself.
    const float bend = context.bendSemitones[part];
    // The small threshold keeps rounding noise in the bend from retuning every run.
    if (std::abs (bend - bendApplied) > 1.0e-4f)
    {
        bendApplied = bend;
        frequency = pitchOf (note, context.tuneRatio, param (snapshot, local::tune), bend);
        model.retune (*this, snapshot);
    }

    const float peak = model.render (*this, out, n, snapshot, context);
    level = peak;

    // If the model's render cleared active, the silence count is skipped.
    if (! active)
        return;

    // Silence rule: a voice whose output stayed below the floor for ~50 ms is freed.
    const bool holds = model.sustainsWhileHeld && ! released;
    const bool quiet = ! holds && attackLevel >= 1.0f && ! hammer.sounding() && ! keyOff.sounding()
                       && ! model.pending (*this) && peak < kSilencePeak;
    silentRuns = quiet ? silentRuns + 1 : 0;
    // Each quiet run counts as a full kMaxRunLength: at 48 kHz the limit is 2400 samples, so the
    // 76th quiet run in a row frees the voice.
    if ((int) (sampleRate * kSilenceSeconds) < silentRuns * kMaxRunLength)
        active = false;
}

//==============================================================================
void Voice::setupPartials() noexcept
{
    bank.setup (frequency, sampleRate);
}

void Voice::retunePartials (float scale) noexcept
{
    bank.retune (frequency, scale, sampleRate);
}

void Voice::dampPartials (float seconds) noexcept
{
    // limitDecay only ever shortens a partial's decay, so damping never lengthens a note.
    bank.limitDecay (decayFor (seconds));
}

void Voice::renderPartials (float* displacement, float* speed, int n) noexcept
{
    bank.render (displacement, speed, n);
}

//==============================================================================
void retunePartialBank (Voice& voice, const Snapshot&)
{
    voice.retunePartials();
}

void releasePiano (Voice& v, const Snapshot& snapshot, const PianoRelease& r)
{
    // The key-off burst is a broad band-pass (Q 0.7).
    constexpr float kKeyOffDamping = 1.4285715f;

    // The damper setting is squared below, so half the setting adds a quarter of damperRange.
    const float damper = unit (v.param (snapshot, r.damperRow));
    const float keyOff = unit (v.param (snapshot, r.keyOffRow));
    v.dampPartials ((r.damperSeconds + r.damperRange * damper * damper) * v.releaseScale (snapshot));
    // The burst lasts at least one sample, grows with velocity gain, and its top frequency stays
    // at or below 0.47 of the voice rate.
    v.fireKeyOff (std::max (1, (int) (v.sampleRate * r.keyOffSeconds)),
                  keyOff * r.keyOffLevel * (v.velGain + 0.5f),
                  std::min (r.keyOffHighestHz, 0.47f * v.sampleRate),
                  kKeyOffDamping);
}

bool nothingPending (const Voice&)
{
    // Models using this never hold a voice past the silence rule on their own.
    return false;
}

} // namespace sv::dsp
