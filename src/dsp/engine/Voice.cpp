#include "dsp/engine/Voice.h"

#include "dsp/blocks/Lanes.h"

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
        /* kDrawbar */ { drawbar::start, drawbar::release, retunePartialBank, drawbar::render, nothingPending, true },
        /* kMallet  */ { mallet::start, mallet::release, mallet::retune, mallet::render, nothingPending, false },
        /* kClav    */ { clav::start, clav::release, clav::retune, clav::render, clav::pending, false },
        /* kStrings */ { strings::start, strings::release, strings::retune, strings::render, strings::pending, true },
    };

    const VoiceModel& modelOf (int engine) noexcept
    {
        return kModels[(size_t) std::clamp (engine, 0, kNumEngineTypes - 1)];
    }

    /** Velocity curve, then the part's velocity amount: amount 0 makes every note full strength. */
    float velocityGain (float velocity, int curve, float amount) noexcept
    {
        const float v = std::clamp (velocity, 0.0f, 1.0f);
        float curved = v;
        switch (curve)
        {
            case 0: curved = std::pow (v, 0.6f); break;  // SOFT
            case 2: curved = std::pow (v, 1.6f); break;  // HARD
            case 3: curved = 0.85f; break;               // FIXED
            default: break;                              // NORMAL
        }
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
    noise = noiseSeed != 0 ? noiseSeed : 0x9E3779B9u;

    delayLine.prepare (std::max (delayLineSize, 16));

    active = released = killed = false;
    level = 0.0f;
    silentRuns = 0;
    partialCount = 0;
    hammer.stop();
    keyOff.stop();
}

float Voice::pitchOf (int note, float tuneRatio, float tuneCents, float bendSemitones) noexcept
{
    return 440.0f * tuneRatio
           * std::exp2 (((float) note - 69.0f + tuneCents * 0.01f + bendSemitones) * (1.0f / 12.0f));
}

void Voice::start (int newPart, int newEngine, int newNote, float newVelocity, uint64_t newSerial,
                   const Snapshot& snapshot, const VoiceContext& context, bool firstKey)
{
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
    if (attack <= kNaturalAttack)
    {
        attackLevel = 1.0f;
        attackStep = 1.0f;
    }
    else
    {
        attackLevel = 0.0f;
        attackStep = 1.0f / (attack * sampleRate);
    }

    releaseLevel = 1.0f;
    releaseStep = 0.0f;
    hammer.stop();
    keyOff.stop();
    partialCount = 0;

    modelOf (engine).start (*this, snapshot, context, firstKey);
}

void Voice::release (const Snapshot& snapshot)
{
    if (! active || released)
        return;
    released = true;
    modelOf (engine).release (*this, snapshot);
}

void Voice::kill()
{
    released = true;
    killed = true;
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
    if (std::abs (bend - bendApplied) > 1.0e-4f)
    {
        bendApplied = bend;
        frequency = pitchOf (note, context.tuneRatio, param (snapshot, local::tune), bend);
        model.retune (*this, snapshot);
    }

    const float peak = model.render (*this, out, n, snapshot, context);
    level = peak;

    if (! active)
        return;

    // Silence rule: a voice whose output stayed below the floor for ~50 ms is freed.
    const bool holds = model.sustainsWhileHeld && ! released;
    const bool quiet = ! holds && attackLevel >= 1.0f && ! hammer.sounding() && ! keyOff.sounding()
                       && ! model.pending (*this) && peak < kSilencePeak;
    silentRuns = quiet ? silentRuns + 1 : 0;
    if ((int) (sampleRate * kSilenceSeconds) < silentRuns * kMaxRunLength)
        active = false;
}

//==============================================================================
void Voice::setupPartials() noexcept
{
    const float nyquistGuard = 0.49f * sampleRate;
    for (int k = 0; k < partialCount; ++k)
    {
        Partial& p = partials[(size_t) k];
        const float f = std::clamp (frequency * ratio[k], 0.0f, nyquistGuard);
        p.step = f * kTwoPi / sampleRate;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
        p.decay = decayFor (decayTime[k]);
        p.re = partialAmp[k];
        p.im = 0.0f;
    }
}

void Voice::renderPartials (float* __restrict displacement, float* __restrict speed, int n) noexcept
{
    // Sample by sample, each partial is one long dependency chain (rotate, then
    // scale), so the processor mostly waits on its own results. With
    // w = decay (cos + i sin), four consecutive samples z w, z w^2, z w^3, z w^4
    // are independent of each other: keeping them in four lanes and multiplying
    // every lane by w^4 per step gives four short chains that run as one vector
    // operation. The powers are formed in double once per run, so the pitch and
    // decay of the four lanes agree to float precision.
    n = std::clamp (n, 0, kMaxRunLength);
    const int groups = (n + kLanes - 1) / kLanes; // groups * kLanes stays <= kMaxRunLength
    std::fill (displacement, displacement + groups * kLanes, 0.0f);
    std::fill (speed, speed + groups * kLanes, 0.0f);
    if (n == 0)
        return;

    for (int k = 0; k < partialCount; ++k)
    {
        Partial& p = partials[(size_t) k];
        const double wr = (double) p.decay * p.cos, wi = (double) p.decay * p.sin;
        double powRe[kLanes] { wr }, powIm[kLanes] { wi };
        for (int j = 1; j < kLanes; ++j)
        {
            powRe[j] = powRe[j - 1] * wr - powIm[j - 1] * wi;
            powIm[j] = powRe[j - 1] * wi + powIm[j - 1] * wr;
        }

        Lanes re, im;
        for (int j = 0; j < kLanes; ++j)
        {
            re[j] = (float) (p.re * powRe[j] - p.im * powIm[j]);
            im[j] = (float) (p.re * powIm[j] + p.im * powRe[j]);
        }

        const float stepRe = (float) powRe[kLanes - 1], stepIm = (float) powIm[kLanes - 1];
        const float angularStep = p.step;
        for (int g = 0; g < groups; ++g)
        {
            float* d = displacement + g * kLanes;
            float* v = speed + g * kLanes;
            storeLanes (d, loadLanes (d) + im);
            storeLanes (v, loadLanes (v) + angularStep * re);
            const Lanes nextRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = nextRe;
        }

        // The lanes picked up the rounding of the float w^4 on every step; the
        // state handed to the next run is z w^n formed in double instead, so
        // that rounding never accumulates over a long note.
        const int lastLane = (n - 1) % kLanes;
        double endRe = powRe[lastLane], endIm = powIm[lastLane];
        for (int g = 0; g < groups - 1; ++g)
        {
            const double r = endRe * powRe[kLanes - 1] - endIm * powIm[kLanes - 1];
            endIm = endRe * powIm[kLanes - 1] + endIm * powRe[kLanes - 1];
            endRe = r;
        }
        const double startRe = p.re, startIm = p.im;
        p.re = (float) (startRe * endRe - startIm * endIm);
        p.im = (float) (startRe * endIm + startIm * endRe);
    }
}

void Voice::retunePartials (float scale) noexcept
{
    const float nyquistGuard = 0.49f * sampleRate;
    for (int k = 0; k < partialCount; ++k)
    {
        Partial& p = partials[(size_t) k];
        const float f = std::clamp (frequency * ratio[k] * scale, 0.0f, nyquistGuard);
        p.step = f * kTwoPi / sampleRate;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
    }
}

void Voice::dampPartials (float seconds) noexcept
{
    const float damped = decayFor (seconds);
    for (int k = 0; k < partialCount; ++k)
        partials[(size_t) k].decay = std::min (partials[(size_t) k].decay, damped);
}

//==============================================================================
void retunePartialBank (Voice& voice, const Snapshot&)
{
    voice.retunePartials();
}

bool nothingPending (const Voice&)
{
    return false;
}

} // namespace sv::dsp
