/*
 * A stereo modulated-delay effect whose character comes from chorusType, clamped to 0..2. The
 * dimension type sums the input to mono and reads two taps swept in opposite directions by a
 * triangle. The chorus type reads two taps per channel. The third type reads three taps per
 * channel under a second, faster LFO. prepare sizes two circular delay lines and must run first:
 * process returns at once while they are empty. Each sample, the wet mix glides toward its target,
 * the input goes in at writePos, taps are read back from the newest sample, and both LFO phases
 * advance in cycles of 0..1.
 */
#include "dsp/Chorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/Tables.h"

namespace sv::dsp
{

namespace
{
    constexpr float kMixStep = 0.002f;
    constexpr float kSilentMix = 1.0e-4f;
    constexpr double kShimmerRatio = 6.3; // ENSEMBLE's second LFO, relative to the rate
    constexpr float kThird = 1.0f / 3.0f;
}

void Chorus::prepare (double rate, int)
{
    sampleRate = rate;
    int size = 1;
    // Example: at 48 kHz, 2400 + 4 = 2404 samples round up to 4096, with mask 4095. The power of
    // two lets & mask wrap every index.
    while (size < (int) (rate * 0.05) + 4)
        size <<= 1;
    mask = size - 1;
    line[0].assign ((size_t) size, 0.0f);
    line[1].assign ((size_t) size, 0.0f);
    writePos = 0;
    phase1 = phase2 = 0.0;
    mix = 0.0f;
    // With -1, the first process always sees a change of type.
    lastType = -1;
}

void Chorus::reset() noexcept
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    writePos = 0;
}

void Chorus::process (float* left, float* right, int n, const FxSettings& fx) noexcept
{
    if (line[0].empty())
        return;

    const float target = fx.chorusOn ? fx.chorusMix : 0.0f;
    if (! std::isfinite (mix))
        mix = target; // a mix that ever went non-finite starts again from its setting
    // When both target and mix are below 1e-4, the effect is bypassed. A mix still above zero
    // snaps to 0 and the lines are cleared, because nothing is written while bypassed and a later
    // fade-in must not replay old audio.
    if (target < kSilentMix && mix < kSilentMix)
    {
        if (mix > 0.0f)
        {
            mix = 0.0f;
            reset();
        }
        return;
    }

    const int type = std::clamp (fx.chorusType, 0, 2);
    if (type != lastType)
    {
        // No stale echo of the previous character.
        lastType = type;
        reset();
    }

    const float* table = sine();
    const float msToSamples = (float) (sampleRate * 0.001);
    const float d = fx.chorusDepth, w = fx.chorusWidth;
    const double increment1 = fx.chorusRate / sampleRate;
    const double increment2 = kShimmerRatio * increment1;
    float* lineL = line[0].data();
    float* lineR = line[1].data();

    for (int i = 0; i < n; ++i)
    {
        // Each sample closes 0.2% of the gap to the target, so one time constant is about 500
        // samples, roughly 10 ms at 48 kHz.
        mix += (target - mix) * kMixStep;
        const float inL = left[i], inR = right[i];
        const float p1 = (float) phase1, p2 = (float) phase2;

        if (type == dimension)
        {
            lineL[writePos] = 0.5f * (inL + inR);
            writePos = (writePos + 1) & mask;
            const int newest = (writePos - 1) & mask;
            // tri runs from -1 at phase 0 up to 1 at phase 0.5. With depth 1, the two taps move in
            // opposite directions between 1.9 ms and 5.1 ms.
            const float tri = 1.0f - 4.0f * std::abs (p1 - 0.5f);
            const float sweep = 1.6f * d * tri;
            const float y1 = readDelay (lineL, mask, newest, (3.5f + sweep) * msToSamples);
            const float y2 = readDelay (lineL, mask, newest, (3.5f - sweep) * msToSamples);
            // The dry signal passes at full level. Width subtracts the opposite tap from each
            // side.
            left[i] = inL + mix * (0.62f * y1 - 0.3f * w * y2);
            right[i] = inR + mix * (0.62f * y2 - 0.3f * w * y1);
        }
        else
        {
            lineL[writePos] = inL;
            lineR[writePos] = inR;
            writePos = (writePos + 1) & mask;
            const int newest = (writePos - 1) & mask;
            // Example: mix 0.25 gives dry 1 and wet 0.5, mix 0.5 gives both 1, and mix 1 gives dry
            // 0 and wet 1.
            const float dryGain = std::min (2.0f * (1.0f - mix), 1.0f);
            const float wetGain = std::min (2.0f * mix, 1.0f);

            for (int ch = 0; ch < 2; ++ch)
            {
                const float* l = ch == 0 ? lineL : lineR;
                // The right channel's LFO runs up to a quarter cycle ahead, in proportion to
                // width.
                const float offset = ch == 0 ? 0.0f : w * 0.25f;
                float wet;
                if (type == chorus)
                {
                    const float s = sineAt (table, p1 + offset); // the second tap is half a cycle on
                    // With depth 1, the taps swing between 2.5 ms and 11.5 ms, well inside the 50
                    // ms the line holds.
                    const float a = readDelay (l, mask, newest, (7.0f + 4.5f * d * s) * msToSamples);
                    const float b = readDelay (l, mask, newest, (7.0f - 4.5f * d * s) * msToSamples);
                    wet = 0.5f * (a + b);
                }
                else
                {
                    wet = 0.0f;
                    for (int j = 0; j < 3; ++j)
                    {
                        // The three taps sit a third of a cycle apart on both LFOs. With depth 1,
                        // they range from 5.05 ms to 12.95 ms.
                        const float shift = (float) j * kThird;
                        const float ms = 9.0f + 3.5f * d * sineAt (table, p1 + offset + shift)
                                         + 0.45f * d * sineAt (table, p2 + shift);
                        wet += readDelay (l, mask, newest, ms * msToSamples);
                    }
                    wet *= 0.45f;
                }
                const float dry = ch == 0 ? inL : inR;
                (ch == 0 ? left : right)[i] = dry * dryGain + wet * wetGain;
            }
        }

        phase1 += increment1;
        // A single subtraction keeps the phase in 0..1 as long as the increment stays below one
        // cycle per sample.
        if (phase1 >= 1.0)
            phase1 -= 1.0;
        phase2 += increment2;
        if (phase2 >= 1.0)
            phase2 -= 1.0;
    }
}

} // namespace sv::dsp
