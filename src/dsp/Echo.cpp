#include "dsp/Echo.h"

#include <algorithm>
#include <cmath>

#include "dsp/Tables.h"
#include "dsp/VoiceHelpers.h"

namespace sv::dsp
{

namespace
{
    constexpr double kTwoPiD = 6.283185307179586;

    // The capstan follows a new time with this share of the distance per sample
    // (a time constant of about 65 ms at 44.1 kHz), so the pitch bends.
    constexpr double kGlideStep = 0.00035;

    // Wow: one slow sine of the tape speed; flutter: a random target about nine
    // times a second, approached smoothly. Depths in seconds at full wow.
    constexpr double kWowHz = 0.55;
    constexpr double kFlutterPerSecond = 9.0;
    constexpr float kFlutterStep = 0.002f;
    constexpr double kWowDepth = 0.001 * 1.4;
    constexpr double kFlutterDepth = 0.001 * 0.35;

    // WIDE: the right loop runs a third longer than the left.
    constexpr double kWideRatio = 1.33;

    constexpr double kShortestDelay = 2.0; // samples: room for the interpolation
    constexpr float kMixStep = 0.002f;
    constexpr float kSilentMix = 1.0e-4f;

    // The tape's saturation: soft, odd, never above 1.
    inline float saturate (float x) noexcept { return x / std::sqrt (1.0f + x * x); }

    /** Catmull-Rom read `delay` samples (at least 2) behind the slot about to be
        written. The split into whole and fraction is done in double so that the
        long loop keeps sub-sample precision. */
    inline float readBehind (const float* line, int mask, int now, double delay) noexcept
    {
        const int whole = (int) delay;
        const float fraction = (float) (delay - (double) whole);
        const int base = now - whole - 1; // the sample at 1 - fraction before the read point
        return catmullRom (line[(base - 1) & mask], line[base & mask], line[(base + 1) & mask],
                           line[(base + 2) & mask], 1.0f - fraction);
    }

    /** One-pole coefficient 1 - exp(-2 pi f / sr), f limited to 1 Hz .. 0.49 sr. */
    inline float onePole (double hz, double rate) noexcept
    {
        hz = std::clamp (hz, 1.0, 0.49 * rate);
        return (float) (1.0 - std::exp (-kTwoPiD * hz / rate));
    }
}

void Echo::prepare (double rate, int)
{
    sampleRate = rate;
    // The longest read is the longest time, a third longer in WIDE, plus the
    // deepest wow and flutter excursion and the interpolation's room.
    const double longest = kMaxTime * kWideRatio + kWowDepth + kFlutterDepth;
    int size = 1;
    while (size < (int) (rate * longest) + 8)
        size <<= 1;
    mask = size - 1;
    line[0].assign ((size_t) size, 0.0f);
    line[1].assign ((size_t) size, 0.0f);

    lastTone = -1.0f;
    wowPhase = 0.0;
    flutter = flutterTarget = 0.0f;
    noise = 0x6C8E9CF5u;
    mix = 0.0f;
    lastMode = mono;
    reset();
}

void Echo::reset() noexcept
{
    clearTail();
    timeSmoothed = kRestTime;
}

void Echo::clearTail() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (line[ch].begin(), line[ch].end(), 0.0f);
        lowState[ch] = highState[ch] = 0.0f;
    }
    writePos = 0;
}

void Echo::process (const float* send, float* left, float* right, float* reverbSend, int n,
                    const FxSettings& fx) noexcept
{
    if (n <= 0 || line[0].empty())
        return;

    const float target = fx.echoOn ? fx.echoMix : 0.0f;
    if (! std::isfinite (mix))
        mix = target; // a mix that ever went non-finite starts again from its setting
    if (target < kSilentMix && mix < kSilentMix)
    {
        if (mix > 0.0f)
        {
            // Faded out: erase the tape once, then cost nothing.
            mix = 0.0f;
            reset();
        }
        return;
    }

    if (std::abs (fx.echoTone - lastTone) > 1.0e-4f)
    {
        lastTone = fx.echoTone;
        lowCoefficient = onePole (1500.0 * std::exp2 (3.6 * (double) fx.echoTone), sampleRate);
        highCoefficient = onePole (30.0 + 260.0 * (double) fx.echoTone, sampleRate);
    }

    const int mode = std::clamp (fx.echoMode, 0, 2);
    if (mode != lastMode)
    {
        // MONO records the same on both loops but plays only the left head;
        // the right head takes up from there.
        if (lastMode == mono)
        {
            lowState[1] = lowState[0];
            highState[1] = highState[0];
        }
        lastMode = mode;
    }

    const float fb = std::clamp (fx.echoFeedback, 0.0f, 0.95f);
    const double time = std::clamp ((double) fx.echoTime, (double) kMinTime, (double) kMaxTime);
    const double wow = (double) fx.echoWow;
    const double wowIncrement = kWowHz / sampleRate;
    const float flutterChance = (float) (kFlutterPerSecond / sampleRate);
    const float cl = lowCoefficient, ch = highCoefficient;
    const float* table = sine();
    float* lineL = line[0].data();
    float* lineR = line[1].data();

    for (int i = 0; i < n; ++i)
    {
        timeSmoothed += (time - timeSmoothed) * kGlideStep;
        wowPhase += wowIncrement;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        const float u = uniformNoise (noise);
        if (u < flutterChance)
            flutterTarget = 2.0f * uniformNoise (noise) - 1.0f;
        flutter += (flutterTarget - flutter) * kFlutterStep;

        const double wobble = wow * (kWowDepth * (double) sineAt (table, (float) wowPhase)
                                     + kFlutterDepth * (double) flutter);
        const double delay = std::max (sampleRate * (timeSmoothed + wobble), kShortestDelay);

        const float yl = readBehind (lineL, mask, writePos, delay);
        lowState[0] += cl * (yl - lowState[0]);
        highState[0] += ch * (lowState[0] - highState[0]);
        const float wetL = lowState[0] - highState[0];

        float wetR = wetL;
        const float s = send[i];
        if (mode == mono)
        {
            // Recorded on both loops, so that the right loop never holds
            // anything older than the left when another mode takes over.
            lineL[writePos] = lineR[writePos] = saturate (s + fb * wetL);
        }
        else
        {
            const double delayR = mode == wide ? delay * kWideRatio : delay;
            const float yr = readBehind (lineR, mask, writePos, delayR);
            lowState[1] += cl * (yr - lowState[1]);
            highState[1] += ch * (lowState[1] - highState[1]);
            wetR = lowState[1] - highState[1];
            if (mode == pingPong)
            {
                // The send is recorded on the left only; each repeat is
                // re-recorded on the other side, so the repeats alternate.
                lineL[writePos] = saturate (s + fb * wetR);
                lineR[writePos] = saturate (fb * wetL);
            }
            else
            {
                lineL[writePos] = saturate (s + fb * wetL);
                lineR[writePos] = saturate (s + fb * wetR);
            }
        }
        writePos = (writePos + 1) & mask;

        mix += (target - mix) * kMixStep;
        const float outL = wetL * mix, outR = wetR * mix;
        left[i] += outL;
        right[i] += outR;
        if (reverbSend != nullptr)
            reverbSend[i] += kReverbFeed * (outL + outR);
    }
}

} // namespace sv::dsp
