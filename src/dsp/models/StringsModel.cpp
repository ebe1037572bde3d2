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

// The kernel's 32-byte vectors never cross a call boundary of their own.
#pragma GCC diagnostic ignored "-Wpsabi"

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
        // The motion moves the cutoff every run: 1 - exp(-2 pi fc / sr) in
        // float, which is as exact as the float coefficient it gives.
        s.toneCoef = 1.0f - std::exp (-kTwoPi * cutoff / v.sampleRate);
    }

    /** What one run of a string voice takes in and hands back. */
    struct StringRun
    {
        float phase[kStringOscillators], dt[kStringOscillators], level[kStringOscillators];
        float toneCoef, highCoef, gain;
        float lowState, highState;   // the filters' states, then their states after sample n - 1
        bool shaped;                 // swell and fade applied and added into out (else the mix is written)
        float attackLevel, attackStep;
        float releaseLevel, fade;    // fade's level before the run, then after it
        float peak;
    };

    using WideInts = int32_t __attribute__ ((vector_size (kWideLanes * sizeof (int32_t))));

    /** True when any lane of a comparison's result is set. */
    inline bool anyLane (WideInts mask) noexcept
    {
        uint64_t part[4];
        static_assert (sizeof (part) == sizeof (mask), "four words hold the mask");
        std::memcpy (part, &mask, sizeof (part));
        return ((part[0] | part[1]) | (part[2] | part[3])) != 0;
    }

    /** A one-pole recurrence y[i] = keep y[i-1] + coef x[i] taken eight
        samples at a time: inside a group the inputs are summed with powers
        of keep (a scan of three steps that needs nothing from the group
        before), so the only chain from group to group is the last output
        times keep^1..8. */
    struct OnePoleLanes
    {
        float keep, coef, keep2, keep4;
        WideLanes powers; // keep^1 .. keep^8

        explicit OnePoleLanes (float coefficient) noexcept
            : keep (1.0f - coefficient), coef (coefficient), keep2 (keep * keep), keep4 (keep2 * keep2)
        {
            float p = 1.0f;
            for (int j = 0; j < kWideLanes; ++j)
                powers[j] = p *= keep;
        }

        /** Eight samples from x on; before holds the output before them in its last lane. */
        WideLanes run (WideLanes x, WideLanes before) const noexcept
        {
            const WideLanes zero {};
            WideLanes u = coef * x;
            u += keep * __builtin_shufflevector (zero, u, 0, 8, 9, 10, 11, 12, 13, 14);
            u += keep2 * __builtin_shufflevector (zero, u, 0, 1, 8, 9, 10, 11, 12, 13);
            u += keep4 * __builtin_shufflevector (zero, u, 0, 1, 2, 3, 8, 9, 10, 11);
            return u + powers * __builtin_shufflevector (before, before, 7, 7, 7, 7, 7, 7, 7, 7);
        }
    };

    /** A string voice's run, eight samples at a time: the three band-limited
        saws side by side, the tone low-pass, then the 95 Hz high-pass (the
        low-passed signal minus its own one-pole low-pass), times gain. Then
        either the filtered mix is written (n rounded up to eight) or the
        common output path is applied and added into out: the swell, a
        linear ramp min (a + (i + 1) step, 1), times the exponential release
        fade r fade^(i + 1). Each saw sample's phase is formed from the run's
        start rather than by adding up steps. */
    SV_WIDE_KERNEL
    void stringsRun (StringRun& r, int n, float* __restrict mix, float* __restrict out) noexcept
    {
        const WideLanes zero {};
        const WideLanes one = zero + 1.0f;
        const WideLanes laneOffset { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
        const OnePoleLanes tone (r.toneCoef), high (r.highCoef);
        const bool swelling = r.attackLevel < 1.0f;

        WideLanes fall;
        float fadePower = 1.0f;
        for (int j = 0; j < kWideLanes; ++j)
            fall[j] = fadePower *= r.fade;
        WideLanes release = r.releaseLevel * fall;

        WideLanes low = zero + r.lowState, lowOfLow = zero + r.highState, peaks {}, lastRelease = release;
        for (int j = 0; j < n; j += kWideLanes)
        {
            WideLanes sum {};
            for (int k = 0; k < kStringOscillators; ++k)
            {
                const float dt = r.dt[k];
                WideLanes t = r.phase[k] + ((float) j + laneOffset) * dt;
                t -= __builtin_convertvector (__builtin_convertvector (t, WideInts), WideLanes); // t >= 0
                // Naive saw minus the polyBLEP residual at the wrap; t is the phase before the step.
                WideLanes saw = 2.0f * t - one;
                const WideInts afterMask = t < dt, beforeMask = t > 1.0f - dt;
                if (anyLane (afterMask | beforeMask)) // at most twice a period
                {
                    const float invStep = 1.0f / dt;
                    const WideLanes early = t * invStep;         // just after the wrap
                    const WideLanes late = (t - 1.0f) * invStep; // just before it
                    const WideLanes afterWrap = afterMask ? 2.0f * early - early * early - one : zero;
                    const WideLanes beforeWrap = beforeMask ? late * late + 2.0f * late + one : zero;
                    saw -= afterWrap + beforeWrap;
                }
                sum += r.level[k] * saw;
            }

            low = tone.run (sum, low);
            lowOfLow = high.run (low, lowOfLow);
            WideLanes y = (low - lowOfLow) * r.gain;
            if (! r.shaped)
            {
                storeWide (mix + j, y);
                continue;
            }

            WideLanes level = release;
            if (swelling)
            {
                const WideLanes attack = r.attackLevel + ((float) (j + 1) + laneOffset) * r.attackStep;
                level *= attack < one ? attack : one;
            }
            y *= level;
            if (j + kWideLanes <= n)
            {
                storeWide (out + j, loadWide (out + j) + y);
                const WideLanes magnitude = y < 0.0f ? -y : y;
                peaks = magnitude > peaks ? magnitude : peaks;
            }
            else
            {
                for (int i = 0; i < n - j; ++i)
                {
                    out[j + i] += y[i];
                    peaks[0] = std::max (peaks[0], std::abs (y[i]));
                }
            }
            lastRelease = release;
            release *= fadePower; // fade^8
        }

        // The states after sample n - 1, in the last group's lane of that sample.
        const int last = (n - 1) % kWideLanes;
        r.lowState = low[last];
        r.highState = lowOfLow[last];
        if (r.shaped)
        {
            r.releaseLevel = lastRelease[last];
            if (swelling)
                r.attackLevel = std::min (r.attackLevel + (float) n * r.attackStep, 1.0f);
            float peak = 0.0f;
            for (int j = 0; j < kWideLanes; ++j)
                peak = std::max (peak, peaks[j]);
            r.peak = peak;
        }
        for (int k = 0; k < kStringOscillators; ++k)
        {
            const float end = r.phase[k] + (float) n * r.dt[k];
            r.phase[k] = end - (float) (int) end;
        }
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
    s.brightRead = -1.0f;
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
    const float bright = v.param (snapshot, local::st_bright);
    if (bright != s.brightRead)
    {
        s.brightRead = bright;
        s.brightHz = 900.0f * std::exp2 (4.0f * unit (bright));
    }
    setTone (v, std::min (s.brightHz * drift, 0.45f * sr));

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

    if (n < 1)
        return 0.0f;
    StringRun run;
    for (int k = 0; k < kStringOscillators; ++k)
    {
        run.phase[k] = s.phase[k];
        run.dt[k] = dt[k];
    }
    run.level[0] = 0.5f;
    run.level[1] = violin;
    run.level[2] = cello;
    run.toneCoef = s.toneCoef;
    run.highCoef = s.highCoef;
    run.gain = gain;
    run.lowState = s.lowState;
    run.highState = s.highState;
    run.shaped = v.releaseStep <= 0.0f && ! v.hammer.sounding() && ! v.keyOff.sounding();
    run.attackLevel = v.attackLevel;
    run.attackStep = v.attackStep;
    run.releaseLevel = v.releaseLevel;
    run.fade = fade;
    run.peak = 0.0f;

    alignas (32) float mix[kMaxRunLength];
    stringsRun (run, n, mix, out);

    for (int k = 0; k < kStringOscillators; ++k)
        s.phase[k] = run.phase[k];
    s.lowState = run.lowState;
    s.highState = run.highState;
    if (run.shaped)
    {
        v.attackLevel = run.attackLevel;
        v.releaseLevel = run.releaseLevel;
        return run.peak;
    }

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
