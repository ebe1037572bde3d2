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

// The kernel's 32-byte vectors never cross a call boundary of their own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    using WideInts = int32_t __attribute__ ((vector_size (kWideLanes * sizeof (int32_t))));

    /** The three band-limited saws, each times its level, summed into mix
        over n samples (mix has room for n rounded up to eight), eight samples
        at a time with all three oscillators side by side, so the mix is
        written once. Each sample's phase is formed from the run's start
        rather than by adding up steps; the phases move on by n steps. */
    SV_WIDE_KERNEL
    void sawsRun (float* __restrict mix, int n, float* phase, const float* dt, const float* level) noexcept
    {
        const WideLanes laneOffset { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
        const WideLanes zero {};
        const WideLanes one = zero + 1.0f;
        for (int j = 0; j < n; j += kWideLanes)
        {
            WideLanes sum {};
            for (int k = 0; k < kStringOscillators; ++k)
            {
                WideLanes t = phase[k] + ((float) j + laneOffset) * dt[k];
                t -= __builtin_convertvector (__builtin_convertvector (t, WideInts), WideLanes); // t >= 0
                // Naive saw minus the polyBLEP residual at the wrap; t is the phase before the step.
                const float invStep = 1.0f / dt[k];
                const WideLanes early = t * invStep;       // just after the wrap
                const WideLanes late = (t - 1.0f) * invStep; // just before it
                const WideLanes afterWrap = t < dt[k] ? 2.0f * early - early * early - one : zero;
                const WideLanes beforeWrap = t > 1.0f - dt[k] ? late * late + 2.0f * late + one : zero;
                sum += level[k] * (2.0f * t - one - afterWrap - beforeWrap);
            }
            storeWide (mix + j, sum);
        }
        for (int k = 0; k < kStringOscillators; ++k)
        {
            const float end = phase[k] + (float) n * dt[k];
            phase[k] = end - (float) (int) end;
        }
    }
#pragma GCC diagnostic pop

    /** A one-pole recurrence y[i] = keep y[i-1] + coef x[i] taken four samples
        at a time: inside a group the inputs are summed with powers of keep (a
        scan of two steps that needs nothing from the group before), so the
        only chain from group to group is the last state times keep^1..4. */
    struct OnePoleLanes
    {
        float keep, coef, keep2;
        Lanes powers; // keep^1 .. keep^4

        OnePoleLanes (float coefficient) noexcept
            : keep (1.0f - coefficient), coef (coefficient), keep2 (keep * keep),
              powers { keep, keep2, keep2 * keep, keep2 * keep2 }
        {
        }

        /** Four samples from x on, the state y being the output just before them. */
        Lanes run (Lanes x, float y) const noexcept
        {
            const Lanes zero {};
            Lanes u = coef * x;
            u += keep * __builtin_shufflevector (zero, u, 0, 4, 5, 6);  // + keep u[j-1]
            u += keep2 * __builtin_shufflevector (zero, u, 0, 1, 4, 5); // + keep^2 (u[j-2] + keep u[j-3])
            return u + powers * y;
        }
    };

    /** The tone low-pass, then the 95 Hz high-pass (the low-passed signal
        minus its own one-pole low-pass), times gain, in place over mix (room
        for n rounded up to four); the states follow sample n - 1. */
    void filterRun (float* mix, int n, StringsState& s, float gain) noexcept
    {
        if (n < 1)
            return;
        const OnePoleLanes tone (s.toneCoef), high (s.highCoef);
        Lanes low = splat (s.lowState), lowOfLow = splat (s.highState);
        for (int j = 0; j < n; j += kLanes)
        {
            low = tone.run (loadLanes (mix + j), low[3]);
            lowOfLow = high.run (low, lowOfLow[3]);
            storeLanes (mix + j, (low - lowOfLow) * gain);
        }
        const int last = (n - 1) % kLanes; // a short last group stops at sample n - 1
        s.lowState = low[last];
        s.highState = lowOfLow[last];
    }

    /** The common output path for a string voice that no kill fade ends: the
        swell, a linear ramp min (a + (i + 1) step, 1), times the exponential
        release fade, r fade^(i + 1), four samples at a time. Returns the peak. */
    float addSwelled (Voice& v, float* __restrict out, const float* __restrict signal, int n, float fade) noexcept
    {
        const Lanes one = splat (1.0f);
        const Lanes laneStep { 1.0f, 2.0f, 3.0f, 4.0f };
        const float attackStart = v.attackLevel, attackStep = v.attackStep;
        const bool swelling = attackStart < 1.0f;

        const float fade2 = fade * fade;
        const float fade4 = fade2 * fade2;
        Lanes release = v.releaseLevel * Lanes { fade, fade2, fade2 * fade, fade4 };
        float releaseAtEnd = v.releaseLevel;

        Lanes peaks {};
        for (int j = 0; j < n; j += kLanes)
        {
            Lanes level = release;
            if (swelling)
            {
                const Lanes attack = attackStart + ((float) j + laneStep) * attackStep;
                level *= attack < one ? attack : one;
            }
            const Lanes y = loadLanes (signal + j) * level;
            const int count = std::min (n - j, kLanes);
            if (count == kLanes)
            {
                storeLanes (out + j, loadLanes (out + j) + y);
                const Lanes magnitude = y < 0.0f ? -y : y;
                peaks = magnitude > peaks ? magnitude : peaks;
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    out[j + i] += y[i];
                    peaks[0] = std::max (peaks[0], std::abs (y[i]));
                }
            }
            releaseAtEnd = release[count - 1];
            release *= fade4;
        }

        if (swelling)
            v.attackLevel = std::min (attackStart + (float) n * attackStep, 1.0f);
        v.releaseLevel = releaseAtEnd;
        return std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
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
    alignas (32) float mix[kMaxRunLength];
    sawsRun (mix, n, s.phase, dt, level);

    filterRun (mix, n, s, gain);

    if (v.releaseStep <= 0.0f && ! v.hammer.sounding() && ! v.keyOff.sounding())
        return addSwelled (v, out, mix, n, fade);

    // A kill fade (retrigger, stealing, panic) can end the voice inside the run.
    int j = 0;
    return v.runSamples (out, n, [&]
    {
        if (fade < 1.0f)
            v.releaseLevel *= fade;
        return mix[j++];
    });
}

} // namespace sv::dsp::strings
