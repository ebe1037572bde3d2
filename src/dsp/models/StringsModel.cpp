// STRINGS: an ensemble string machine.
//
// Divide-down string machines derive every note from a top-octave generator
// by frequency division, so a note's footages are exact octaves of one
// another; here three sawtooth oscillators play the note (unison), the octave
// above (violin) and the octave below (cello), each detuned by a small random
// amount per note (0 keeps them exactly octave-related). The saws are band
// limited with a two-sample polynomial correction at the wrap (polyBLEP,
// Valimaki and Huovilainen, "Antialiasing oscillators in subtractive
// synthesis", 2007). A one-pole low-pass, drifting slowly with the motion
// control, and a 95 Hz one-pole high-pass shape the mix. The swell is a long
// linear attack; the release is an exponential fade. The ensemble chorus that
// makes the section sound wide lives in the part chain.

#include "dsp/models/StringsModel.h"

#include "dsp/blocks/Lanes.h"
#include "dsp/engine/Tables.h"
#include "dsp/engine/VoiceModels.h"
#include "dsp/blocks/OnePole.h"

namespace sv::dsp::strings
{

namespace
{

    /** Largest oscillator step: keeps the polyBLEP's two corrections apart. */
    constexpr float kMaxIncrement = 0.45f;
    constexpr float kMotionHz = 0.23f;
    /** The high-pass corner. */
    constexpr double kHighPassHz = 95.0;
    /** Frequency of each oscillator relative to the note: unison, violin, cello. */
    constexpr float kFootage[kStringOscillators] = { 1.0f, 2.0f, 0.5f };
    /** Release fades below this (-60 dB) let the silence rule end the note. */
    constexpr float kFadeFloor = 0.001f;

    void setIncrements (Voice& v) noexcept
    {
        StringsState& s = v.strings;
        for (int i = 0; i < kStringOscillators; ++i)
            s.phaseInc[i] = v.frequency * kFootage[i] * s.detune[i] / v.sampleRate;
    }

    float fadeSecondsOf (const Voice& v, const Snapshot& snapshot) noexcept
    {
        const float release = std::clamp (v.param (snapshot, local::release), -1.0f, 1.0f);
        return std::max (std::max (v.param (snapshot, local::st_release), 0.0f) * std::exp2 (3.0f * release), 1.0e-4f);
    }

    /** Recomputes the tone filter only when its cutoff moved. */
    void setTone (Voice& v, float cutoff) noexcept
    {
        StringsState& s = v.strings;
        if (cutoff == s.toneCutoff)
            return;
        s.toneCutoff = cutoff;
        s.toneCoef = onePoleCoefficient (cutoff, v.sampleRate);
    }

    /** Adds level x the band-limited saw over n samples into mix (which has room
        for n rounded up to a multiple of four) and advances the phase. Each
        sample's phase is formed from the run's start rather than by adding up
        steps, so four samples are worked on at once. */
    void addSaw (float* mix, int n, float& phase, float dt, float level) noexcept
    {
        const float start = phase;
        const Lanes step = splat (dt), invStep = splat (1.0f / dt), one = splat (1.0f), zero {};
        const Lanes laneOffset { 0.0f, 1.0f, 2.0f, 3.0f };
        for (int j = 0; j < n; j += kLanes)
        {
            Lanes t = start + ((float) j + laneOffset) * dt;
            t -= truncated (t); // t >= 0
            // Naive saw minus the polyBLEP residual at the wrap; t is the phase before the step.
            const Lanes early = t * invStep;       // just after the wrap
            const Lanes late = (t - one) * invStep; // just before it
            const Lanes afterWrap = t < step ? 2.0f * early - early * early - one : zero;
            const Lanes beforeWrap = t > one - step ? late * late + 2.0f * late + one : zero;
            storeLanes (mix + j, loadLanes (mix + j) + level * (2.0f * t - one - afterWrap - beforeWrap));
        }
        const float end = start + (float) n * dt;
        phase = end - (float) (int) end;
    }
} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext&, bool)
{
    StringsState& s = v.strings;
    const float sr = v.sampleRate;
    const float spread = unit (v.param (snapshot, local::st_detune)) * 0.07f; // semitones

    for (int i = 0; i < kStringOscillators; ++i)
        s.detune[i] = std::exp2 (spread * (2.0f * v.nextUniform() - 1.0f) / 12.0f);
    setIncrements (v);
    for (int i = 0; i < kStringOscillators; ++i)
        s.phase[i] = v.nextUniform();
    s.motionPhase = v.nextUniform();

    s.lowState = s.highState = 0.0f;
    s.highCoef = onePoleCoefficient (kHighPassHz, sr);
    s.toneCutoff = -1.0f;
    s.fadeMultiplier = 1.0f;
    s.fadeSeconds = -1.0f;

    // The swell adds to the part's own attack (when that is not "NATURAL").
    const float partAttack = v.param (snapshot, local::attack);
    const float swell = std::max (v.param (snapshot, local::st_attack), 0.0f) + (partAttack > 0.0015f ? partAttack : 0.0f);
    v.attackLevel = 0.0f;
    v.attackStep = 1.0f / std::max (sr * swell, 1.0f);
}

void release (Voice& v, const Snapshot& snapshot)
{
    v.releaseStep = 0.0f; // the note fades by its own exponential release
    const float seconds = fadeSecondsOf (v, snapshot);
    v.strings.fadeSeconds = seconds;
    v.strings.fadeMultiplier = v.decayFor (seconds);
}

void retune (Voice& v, const Snapshot&)
{
    setIncrements (v); // same detunes, new pitch
}

bool pending (const Voice& v)
{
    return v.released && v.releaseLevel >= kFadeFloor;
}

float render (Voice& v, float* out, int n, const Snapshot& snapshot, const VoiceContext&)
{
    StringsState& s = v.strings;
    const float sr = v.sampleRate;

    s.motionPhase += kMotionHz * (float) n / sr;
    s.motionPhase -= std::floor (s.motionPhase);
    const float motion = unit (v.param (snapshot, local::st_motion));
    const float drift = motion > 0.0f ? 1.0f + 0.3f * motion * sineAt (sine(), s.motionPhase) : 1.0f;
    setTone (v, std::min (900.0f * std::exp2 (4.0f * unit (v.param (snapshot, local::st_bright))) * drift, 0.45f * sr));

    if (v.released)
    {
        const float seconds = fadeSecondsOf (v, snapshot);
        if (seconds != s.fadeSeconds)
        {
            s.fadeSeconds = seconds;
            s.fadeMultiplier = v.decayFor (seconds);
        }
    }
    const float fade = v.released ? s.fadeMultiplier : 1.0f;

    const float violin = 0.42f * unit (v.param (snapshot, local::st_violin));
    const float cello = 0.55f * unit (v.param (snapshot, local::st_cello));
    // Raw velocity, not the curved gain: the machine's keys only scale the level gently.
    const float gain = 0.32f * (1.0f - 0.6f * unit (v.param (snapshot, local::velocity)) * (1.0f - v.velocity));
    float dt[kStringOscillators];
    for (int i = 0; i < kStringOscillators; ++i)
        dt[i] = std::clamp (s.phaseInc[i], 1.0e-7f, kMaxIncrement);

    const float level[kStringOscillators] = { 0.5f, violin, cello };
    float mix[kMaxRunLength] {};
    for (int k = 0; k < kStringOscillators; ++k)
        addSaw (mix, n, s.phase[k], dt[k], level[k]);

    // Tone low-pass, then the 95 Hz high-pass (the low-passed signal minus its
    // own one-pole low-pass), written so each state's own chain is one
    // multiply and one add.
    const float toneKeep = 1.0f - s.toneCoef, highKeep = 1.0f - s.highCoef;
    float low = s.lowState, high = s.highState;
    for (int j = 0; j < n; ++j)
    {
        low = low * toneKeep + s.toneCoef * mix[j];
        high = high * highKeep + s.highCoef * low;
        mix[j] = (low - high) * gain;
    }
    s.lowState = low;
    s.highState = high;

    int j = 0;
    return v.runSamples (out, n, [&]
    {
        if (fade < 1.0f)
            v.releaseLevel *= fade;
        return mix[j++];
    });
}

} // namespace sv::dsp::strings
