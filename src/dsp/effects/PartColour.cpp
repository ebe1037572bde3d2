// The engine colour stages of the part chain: what each instrument's own
// cabinet, motor or pedal adds after the voices. Only the stage of the part's
// current engine runs; each works in place on the part's mono signal, except
// the string ensemble, which writes the stereo work buffers itself.

#include <algorithm>
#include <cmath>

#include "dsp/effects/PartFx.h"
#include "dsp/engine/Tables.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

namespace
{
    // Electric-piano body: the wooden case and harp resonate broadly around
    // 1.1 kHz (peaking filter, Q 0.9, up to +10 dB).
    constexpr float kBodyHz = 1100.0f;
    constexpr double kBodyQ = 0.9;

    // Organ scanner: the line box of a tonewheel organ's vibrato scanner sweeps
    // a delay to and fro at about 6.9 Hz (412 rpm of the scanner rotor); every
    // setting has a fixed 0.6 ms minimum delay. Chorus mixes the swept signal
    // with the dry one, 25 % hotter than a plain average so it does not drop
    // in level against vibrato.
    constexpr float kScannerHz = 6.87f;
    constexpr float kScannerBaseSeconds = 0.0006f;
    constexpr float kChorusGain = 0.5f * 1.25f;

    // Clav auto-wah: an envelope follower (2 ms attack, release 40 to 490 ms
    // by the speed control) opens a Q 3.6 band-pass
    // over 3.3 octaves from 320 Hz, recomputed every eighth sample.
    constexpr float kWahBaseHz = 320.0f;
    constexpr float kWahOctaves = 3.3f;
    constexpr float kWahDamping = 0.2777778f;
    constexpr float kWahMakeUp = 2.4f;
    constexpr int kWahUpdate = 8;
    constexpr double kWahAttackSeconds = 0.002;
    constexpr float kWahReleaseFastest = 0.04f, kWahReleaseRange = 0.45f;

    // String ensemble: three taps around 10 ms, each swept by a slow (0.63 Hz)
    // and a fast (5.3 Hz) sine a third of a cycle apart, as in the classic
    // three-phase bucket-brigade string ensembles.
    constexpr float kEnsembleSlowHz = 0.63f;
    constexpr float kEnsembleFastHz = 5.3f;
    constexpr float kEnsembleCentreMs = 10.0f;
    constexpr float kEnsembleSlowMs = 2.8f;
    constexpr float kEnsembleFastMs = 0.35f;
    constexpr float kThird = 1.0f / 3.0f;

    inline void wrap (float& phase) noexcept
    {
        if (phase >= 1.0f)
            phase -= (float) (int) phase;
    }
} // namespace

void PartFx::reedBody (float* x, int n, float amount) noexcept
{
    if (std::abs (amount - lastBody) > 1.0e-4f)
    {
        lastBody = amount;
        const double A = std::pow (10.0, (double) amount * 10.0 / 40.0);
        body = BiquadCoefficients::peaking (sampleRate, std::min (kBodyHz, 0.45f * sampleRate), kBodyQ, A);
    }

    if (amount <= 0.001f)
    {
        bodyState.reset(); // no stale ringing when the body is turned up again
        return;
    }

    BiquadState s = bodyState;
    const BiquadCoefficients c = body;
    for (int i = 0; i < n; ++i)
        x[i] = s.process (x[i], c);
    bodyState = s;
}

void PartFx::scanner (float* x, int n, int setting) noexcept
{
    if (setting <= 0)
        return;

    const bool chorus = setting >= 4;
    const float sr = sampleRate;
    const float baseDelay = sr * kScannerBaseSeconds;
    const float sweep = kScannerDepthMs[(setting - 1) % 3] * 0.001f * sr;
    const float step = kScannerHz / sr;
    DelayLine& line = scanLine;
    float phase = scanPhase;

    for (int i = 0; i < n; ++i)
    {
        const float dry = x[i];
        line.push (dry);

        phase += step;
        wrap (phase);
        const float tri = 1.0f - 2.0f * std::abs (2.0f * phase - 1.0f);
        const float delayed = line.readCatmullRom (baseDelay + sweep * (0.5f + 0.5f * tri));

        x[i] = chorus ? (delayed + dry) * kChorusGain : delayed;
    }

    scanPhase = phase;
}

void PartFx::motor (float* x, int n, float depth, float rate) noexcept
{
    if (depth < 0.001f)
        return;

    // The vibraphone's rotating discs close the resonator tubes once per turn:
    // the level dips to 1 - depth and comes back, a raised-cosine shape.
    const float step = std::max (rate, 0.0f) / sampleRate;
    const float* table = sineTable;
    float phase = motorPhase;
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        wrap (phase);
        const float cosine = sineAt (table, phase + 0.25f);
        x[i] *= 1.0f - depth * 0.5f * (1.0f - cosine);
    }
    motorPhase = phase;
}

void PartFx::autoWah (float* x, int n, float amount, float speed) noexcept
{
    if (amount < 0.001f)
        return;

    const float sr = sampleRate;
    const float attack = onePoleCoefficientForTime (kWahAttackSeconds, sr);
    const float release = onePoleCoefficientForTime (kWahReleaseFastest + kWahReleaseRange * (1.0f - speed), sr);
    OnePole env = wahEnvelope;
    SvfState s = wahState;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float level = std::abs (in);
        env.lowPass (level, level > env.state ? attack : release);

        if (i % kWahUpdate == 0)
        {
            const float opening = unit (6.0f * env.state);
            wah.set (kWahBaseHz * std::exp2 (kWahOctaves * opening), kWahDamping, sr);
        }

        x[i] = in * (1.0f - amount) + amount * kWahMakeUp * s.bandPass (in, wah);
    }

    wahEnvelope = env;
    wahState = s;
}

void PartFx::ensemble (const float* x, int n, float amount) noexcept
{
    const float sr = sampleRate;
    const float msToSamples = sr * 0.001f;
    const float slowStep = kEnsembleSlowHz / sr;
    const float fastStep = kEnsembleFastHz / sr;
    const float dryGain = 1.0f - 0.7f * amount;
    const float wetGain = 0.62f * amount;
    const float* table = sineTable;
    DelayLine& line = ensembleLine;
    float slow = ensembleSlow, fast = ensembleFast;

    for (int i = 0; i < n; ++i)
    {
        const float dry = x[i];
        line.push (dry);

        slow += slowStep;
        wrap (slow);
        fast += fastStep;
        wrap (fast);

        float tap[3];
        for (int j = 0; j < 3; ++j)
        {
            const float offset = (float) j * kThird;
            const float delayMs = kEnsembleCentreMs + kEnsembleSlowMs * sineAt (table, slow + offset)
                                + kEnsembleFastMs * sineAt (table, fast + offset);
            tap[j] = line.readCatmullRom (delayMs * msToSamples);
        }

        left[(size_t) i] = dry * dryGain + wetGain * (tap[0] + 0.6f * tap[1]);
        right[(size_t) i] = dry * dryGain + wetGain * (tap[2] + 0.6f * tap[1]);
    }

    ensembleSlow = slow;
    ensembleFast = fast;
}

} // namespace sv::dsp
