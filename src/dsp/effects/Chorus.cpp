#include "dsp/effects/Chorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/engine/Tables.h"

namespace sv::dsp
{

namespace
{
    constexpr double kMixStepAt48k = 0.002; // time constant 10.4 ms
    constexpr double kShimmerRatio = 6.3; // ENSEMBLE's second LFO, relative to the rate
    constexpr float kThird = 1.0f / 3.0f;
}

Chorus::Settings Chorus::settingsFrom (const Snapshot& s) noexcept
{
    Settings c;
    c.on = isOn (s, row::ch_on);
    c.type = choiceOf (s, row::ch_type, 2);
    c.rate = s[row::ch_rate];
    c.depth = s[row::ch_depth];
    c.width = s[row::ch_width];
    c.mix = s[row::ch_mix];
    return c;
}

void Chorus::prepare (double rate, int)
{
    sampleRate = rate;
    for (auto& l : line)
        l.prepare ((int) (rate * 0.05) + 4);
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));
    phase1 = phase2 = 0.0;
    mix.value = 0.0f;
    lastType = -1;
}

void Chorus::clearTail() noexcept
{
    for (auto& l : line)
        l.clear();
}

void Chorus::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    if (line[0].empty())
        return;

    const float target = fx.on ? fx.mix : 0.0f;
    if (mix.restsAtSilence (target, [this] { clearTail(); }))
        return;

    const int type = std::clamp (fx.type, 0, 2);
    if (type != lastType)
    {
        // No stale echo of the previous character.
        lastType = type;
        clearTail();
    }

    const float* table = sine();
    const float msToSamples = (float) (sampleRate * 0.001);
    const float d = fx.depth, w = fx.width;
    const double increment1 = fx.rate / sampleRate;
    const double increment2 = kShimmerRatio * increment1;
    DelayLine& lineL = line[0];
    DelayLine& lineR = line[1];

    for (int i = 0; i < n; ++i)
    {
        const float mixNow = mix.next (target);
        const float inL = left[i], inR = right[i];
        const float p1 = (float) phase1, p2 = (float) phase2;

        if (type == dimension)
        {
            lineL.push (0.5f * (inL + inR));
            const float tri = 1.0f - 4.0f * std::abs (p1 - 0.5f);
            const float sweep = 1.6f * d * tri;
            const float y1 = lineL.readCatmullRom ((3.5f + sweep) * msToSamples);
            const float y2 = lineL.readCatmullRom ((3.5f - sweep) * msToSamples);
            left[i] = inL + mixNow * (0.62f * y1 - 0.3f * w * y2);
            right[i] = inR + mixNow * (0.62f * y2 - 0.3f * w * y1);
        }
        else
        {
            lineL.push (inL);
            lineR.push (inR);
            const float dryGain = std::min (2.0f * (1.0f - mixNow), 1.0f);
            const float wetGain = std::min (2.0f * mixNow, 1.0f);

            for (int ch = 0; ch < 2; ++ch)
            {
                const DelayLine& l = ch == 0 ? lineL : lineR;
                const float offset = ch == 0 ? 0.0f : w * 0.25f;
                float tapSum;
                if (type == chorus)
                {
                    const float s = sineAt (table, p1 + offset); // the second tap is half a cycle on
                    const float a = l.readCatmullRom ((7.0f + 4.5f * d * s) * msToSamples);
                    const float b = l.readCatmullRom ((7.0f - 4.5f * d * s) * msToSamples);
                    tapSum = 0.5f * (a + b);
                }
                else
                {
                    tapSum = 0.0f;
                    for (int j = 0; j < 3; ++j)
                    {
                        const float shift = (float) j * kThird;
                        const float ms = 9.0f + 3.5f * d * sineAt (table, p1 + offset + shift)
                                         + 0.45f * d * sineAt (table, p2 + shift);
                        tapSum += l.readCatmullRom (ms * msToSamples);
                    }
                    tapSum *= 0.45f;
                }
                const float dry = ch == 0 ? inL : inR;
                (ch == 0 ? left : right)[i] = dry * dryGain + tapSum * wetGain;
            }
        }

        phase1 += increment1;
        if (phase1 >= 1.0)
            phase1 -= 1.0;
        phase2 += increment2;
        if (phase2 >= 1.0)
            phase2 -= 1.0;
    }
}

} // namespace sv::dsp
