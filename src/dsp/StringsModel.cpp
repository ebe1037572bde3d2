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

#include "dsp/StringsModel.h"

#include "dsp/Tables.h"
#include "dsp/VoiceModels.h"

namespace sv::dsp::strings
{

namespace
{
    float unit (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

    /** Largest oscillator step: keeps the polyBLEP's two corrections apart. */
    constexpr float kMaxIncrement = 0.45f;
    constexpr float kMotionHz = 0.23f;
    /** The high-pass corner: 1 - exp(-2 pi 95 / sr). */
    constexpr float kHighPassRadians = 596.90265f; // 2 pi x 95 Hz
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
        s.toneCoef = 1.0f - std::exp (-kTwoPi * cutoff / v.sampleRate);
    }

    /** Naive saw minus the polyBLEP residual at the wrap; t is the phase before the step. */
    inline float saw (float t, float dt) noexcept
    {
        float value = 2.0f * t - 1.0f;
        if (t < dt)
        {
            const float x = t / dt;
            value -= 2.0f * x - x * x - 1.0f;
        }
        else if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt;
            value -= x * x + 2.0f * x + 1.0f;
        }
        return value;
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
    s.highCoef = 1.0f - std::exp (-kHighPassRadians / sr);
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

    return v.runSamples (out, n, [&]
    {
        float value[kStringOscillators];
        for (int i = 0; i < kStringOscillators; ++i)
        {
            const float t = s.phase[i];
            value[i] = saw (t, dt[i]);
            float next = t + dt[i];
            if (next >= 1.0f)
                next -= 1.0f;
            s.phase[i] = next;
        }
        const float mix = 0.5f * value[0] + violin * value[1] + cello * value[2];

        s.lowState += s.toneCoef * (mix - s.lowState);
        s.highState += s.highCoef * (s.lowState - s.highState);
        if (fade < 1.0f)
            v.releaseLevel *= fade;
        return (s.lowState - s.highState) * gain;
    });
}

} // namespace sv::dsp::strings
