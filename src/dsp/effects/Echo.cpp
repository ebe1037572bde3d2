#include "dsp/effects/Echo.h"

#include <algorithm>
#include <cmath>

#include "dsp/engine/Tables.h"
#include "dsp/blocks/Noise.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    // The capstan follows a new time with a time constant of 59.5 ms (tuned
    // as a share of 0.00035 of the distance per sample at 48 kHz), so the
    // pitch bends the same way at every rate.
    constexpr double kGlideStepAt48k = 0.00035;

    // Wow: one slow sine of the tape speed; flutter: a random target about nine
    // times a second, approached smoothly. Depths in seconds at full wow.
    constexpr double kWowHz = 0.55;
    constexpr double kFlutterPerSecond = 9.0;
    constexpr double kFlutterStepAt48k = 0.002; // time constant 10.4 ms
    constexpr double kWowDepth = 0.001 * 1.4;
    constexpr double kFlutterDepth = 0.001 * 0.35;

    // WIDE: the right loop runs a third longer than the left.
    constexpr double kWideRatio = 1.33;

    constexpr double kShortestDelay = 2.0; // samples: room for the interpolation
    constexpr double kMixStepAt48k = 0.002; // time constant 10.4 ms

    /** Head filter step for a corner, limited to 1 Hz .. 0.49 sr. */
    inline float headFilterCoefficient (double hz, double rate) noexcept
    {
        return onePoleCoefficient (std::clamp (hz, 1.0, 0.49 * rate), rate);
    }
}

Echo::Settings Echo::settingsFrom (const Snapshot& s, double hostBpm) noexcept
{
    Settings e;
    e.on = isOn (s, row::ec_on);
    if (isOn (s, row::ec_sync))
    {
        const double tempo = hostBpm > 1.0 ? hostBpm : 120.0;
        const float beats = choice::kDivisionBeats[(size_t) choiceOf (s, row::ec_div, 11)];
        e.time = (float) (beats * 60.0 / tempo);
    }
    else
    {
        e.time = s[row::ec_time];
    }
    e.feedback = s[row::ec_feedback];
    e.wow = s[row::ec_wow];
    e.tone = s[row::ec_tone];
    e.mode = choiceOf (s, row::ec_mode, 2);
    e.mix = s[row::ec_mix];
    return e;
}

void Echo::prepare (double rate, int)
{
    sampleRate = rate;
    // The longest read is the longest time, a third longer in WIDE, plus the
    // deepest wow and flutter excursion and the interpolation's room.
    const double longest = kMaxTime * kWideRatio + kWowDepth + kFlutterDepth;
    for (auto& loop : line)
        loop.prepare ((int) (rate * longest) + 8);
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));
    // In double, like the time it moves.
    glideCoefficient = -std::expm1 (-1.0 / (rate * timeConstantOfStep (kGlideStepAt48k)));
    flutterCoefficient = onePoleCoefficientForTime (timeConstantOfStep (kFlutterStepAt48k), rate);

    lastTone = -1.0f;
    wowPhase = 0.0;
    flutter = flutterTarget = 0.0f;
    noise = 0x6C8E9CF5u;
    mix.value = 0.0f;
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
        line[ch].clear();
        lowState[ch].reset();
        highState[ch].reset();
    }
}

void Echo::process (const float* send, float* left, float* right, float* reverbSend, int n,
                    const Settings& fx) noexcept
{
    if (n <= 0 || line[0].empty())
        return;

    const float target = fx.on ? fx.mix : 0.0f;
    // Faded out: the tape is erased once, then the echo costs nothing.
    if (mix.restsAtSilence (target, [this] { reset(); }))
        return;

    if (std::abs (fx.tone - lastTone) > 1.0e-4f)
    {
        lastTone = fx.tone;
        lowCoefficient = headFilterCoefficient (1500.0 * std::exp2 (3.6 * (double) fx.tone), sampleRate);
        highCoefficient = headFilterCoefficient (30.0 + 260.0 * (double) fx.tone, sampleRate);
    }

    const int mode = std::clamp (fx.mode, 0, 2);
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

    const float fb = std::clamp (fx.feedback, 0.0f, 0.95f);
    const double time = std::clamp ((double) fx.time, (double) kMinTime, (double) kMaxTime);
    const double wow = (double) fx.wow;
    const double wowIncrement = kWowHz / sampleRate;
    const float flutterChance = (float) (kFlutterPerSecond / sampleRate);
    const float cl = lowCoefficient, ch = highCoefficient;
    const double glide = glideCoefficient;
    const float flutterStep = flutterCoefficient;
    const float* table = sine();
    DelayLine& lineL = line[0];
    DelayLine& lineR = line[1];

    for (int i = 0; i < n; ++i)
    {
        timeSmoothed += (time - timeSmoothed) * glide;
        wowPhase += wowIncrement;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        const float u = uniformNoise (noise);
        if (u < flutterChance)
            flutterTarget = 2.0f * uniformNoise (noise) - 1.0f;
        flutter += (flutterTarget - flutter) * flutterStep;

        const double wobble = wow * (kWowDepth * (double) sineAt (table, (float) wowPhase)
                                     + kFlutterDepth * (double) flutter);
        const double delay = std::max (sampleRate * (timeSmoothed + wobble), kShortestDelay);

        // The heads read before this sample is recorded: a delay of d samples
        // is d - 1 behind the newest one on the tape.
        const float yl = lineL.readCatmullRomLong (delay - 1.0);
        const float wetL = highState[0].highPass (lowState[0].lowPass (yl, cl), ch);

        float wetR = wetL;
        const float s = send[i];
        if (mode == mono)
        {
            // Recorded on both loops, so that the right loop never holds
            // anything older than the left when another mode takes over.
            const float recorded = saturate (s + fb * wetL);
            lineL.push (recorded);
            lineR.push (recorded);
        }
        else
        {
            const double delayR = mode == wide ? delay * kWideRatio : delay;
            const float yr = lineR.readCatmullRomLong (delayR - 1.0);
            wetR = highState[1].highPass (lowState[1].lowPass (yr, cl), ch);
            if (mode == pingPong)
            {
                // The send is recorded on the left only; each repeat is
                // re-recorded on the other side, so the repeats alternate.
                lineL.push (saturate (s + fb * wetR));
                lineR.push (saturate (fb * wetL));
            }
            else
            {
                lineL.push (saturate (s + fb * wetL));
                lineR.push (saturate (s + fb * wetR));
            }
        }

        const float gain = mix.next (target);
        const float outL = wetL * gain, outR = wetR * gain;
        left[i] += outL;
        right[i] += outR;
        if (reverbSend != nullptr)
            reverbSend[i] += kReverbFeed * (outL + outR);
    }
}

void Echo::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? fx.mix : 0.0f;
    // A switched-off echo keeps its rest time: turning it on still winds the
    // tape up to speed.
    if (fx.on)
        timeSmoothed = std::clamp ((double) fx.time, (double) kMinTime, (double) kMaxTime);
}

void Echo::advance (int n, const Settings&) noexcept
{
    // The wow only: the flutter is random whenever it is met.
    wowPhase += kWowHz / sampleRate * n;
    wowPhase -= std::floor (wowPhase);
}

} // namespace sv::dsp
