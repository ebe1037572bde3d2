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
    // Room for the longest sweep plus the run written ahead of the reads.
    for (auto& l : line)
        l.prepare ((int) (rate * 0.05) + 4 + kControlInterval);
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

void Chorus::advancePhases (int n, double increment) noexcept
{
    // Less than a cycle per run (at most 6.3 x 6 Hz x 16 samples).
    phase1 += increment * n;
    if (phase1 >= 1.0)
        phase1 -= 1.0;
    phase2 += kShimmerRatio * increment * n;
    if (phase2 >= 1.0)
        phase2 -= 1.0;
}

template <int type>
Chorus::TapDelays Chorus::tapDelays (const Sweep& sweep) const noexcept
{
    const float* table = sweep.table;
    const float msToSamples = sweep.msToSamples, d = sweep.depth, rightOffset = sweep.rightOffset;
    const float p1 = (float) phase1, p2 = (float) phase2;
    TapDelays taps {};
    if constexpr (type == chorus)
    {
        // Each side's second tap is half a cycle on from its first.
        for (int ch = 0; ch < 2; ++ch)
        {
            const float s = sineAt (table, p1 + (float) ch * rightOffset);
            taps[(size_t) (2 * ch)] = (7.0f + 4.5f * d * s) * msToSamples;
            taps[(size_t) (2 * ch + 1)] = (7.0f - 4.5f * d * s) * msToSamples;
        }
    }
    else if constexpr (type == ensemble)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 3; ++j)
            {
                const float shift = (float) j * kThird;
                const float ms = 9.0f + 3.5f * d * sineAt (table, p1 + (float) ch * rightOffset + shift)
                                 + 0.45f * d * sineAt (table, p2 + shift);
                taps[(size_t) (3 * ch + j)] = ms * msToSamples;
            }
    }
    else
    {
        const float swing = 1.6f * d * (1.0f - 4.0f * std::abs (p1 - 0.5f)); // triangle, ms
        taps[0] = (3.5f + swing) * msToSamples;
        taps[1] = (3.5f - swing) * msToSamples;
    }
    return taps;
}

template <int type>
void Chorus::write (const float* left, const float* right, int length) noexcept
{
    if constexpr (type == dimension)
    {
        float mono[kControlInterval];
        for (int i = 0; i < length; ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
        line[0].write (mono, length);
    }
    else
    {
        line[0].write (left, length);
        line[1].write (right, length);
    }
}

template <int type>
void Chorus::readTaps (const TapDelays& from, const TapDelays& to, int length, float width,
                       float* wetL, float* wetR) const noexcept
{
    // The delays glide in a straight line from `from` at the run's first sample
    // to `to` just past its last.
    const float perSample = 1.0f / (float) length;
    TapDelays step {};
    for (size_t t = 0; t < step.size(); ++t)
        step[t] = (to[t] - from[t]) * perSample;

    const Lanes laneOffsets { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int i = 0; i < length; i += kLanes)
    {
        const Lanes at = (float) i + laneOffsets;
        auto tap = [&] (int ch, int t) { return line[ch].read (i, from[(size_t) t] + step[(size_t) t] * at); };
        Lanes yl, yr;
        if constexpr (type == chorus)
        {
            yl = 0.5f * (tap (0, 0) + tap (0, 1));
            yr = 0.5f * (tap (1, 2) + tap (1, 3));
        }
        else if constexpr (type == ensemble)
        {
            yl = 0.45f * (tap (0, 0) + tap (0, 1) + tap (0, 2));
            yr = 0.45f * (tap (1, 3) + tap (1, 4) + tap (1, 5));
        }
        else
        {
            // Cross-mixed in anti-phase into the two sides.
            const Lanes y1 = tap (0, 0), y2 = tap (0, 1);
            yl = 0.62f * y1 - 0.3f * width * y2;
            yr = 0.62f * y2 - 0.3f * width * y1;
        }
        storeLanes (wetL + i, yl);
        storeLanes (wetR + i, yr);
    }
}

template <int type>
void Chorus::blend (float* left, float* right, const float* wetL, const float* wetR, const float* mixes, int length) noexcept
{
    if constexpr (type == dimension)
    {
        // The dry signal stays whole; the wet adds to it.
        for (int i = 0; i < length; ++i)
        {
            left[i] += mixes[i] * wetL[i];
            right[i] += mixes[i] * wetR[i];
        }
    }
    else
    {
        // Dry and wet cross-fade through an equal-gain middle (both whole at mix 0.5).
        for (int i = 0; i < length; ++i)
        {
            const float dryGain = std::min (2.0f * (1.0f - mixes[i]), 1.0f);
            const float wetGain = std::min (2.0f * mixes[i], 1.0f);
            left[i] = left[i] * dryGain + wetL[i] * wetGain;
            right[i] = right[i] * dryGain + wetR[i] * wetGain;
        }
    }
}

template <int type>
void Chorus::render (float* left, float* right, int n, float target, const Settings& fx) noexcept
{
    const Sweep sweep { sine(), (float) (sampleRate * 0.001), fx.depth, fx.width * 0.25f, fx.rate / sampleRate };
    TapDelays now = tapDelays<type> (sweep);
    for (int done = 0; done < n; done += kControlInterval)
    {
        const int length = std::min (kControlInterval, n - done);
        float* const l = left + done;
        float* const r = right + done;
        write<type> (l, r, length);

        advancePhases (length, sweep.increment);
        const TapDelays next = tapDelays<type> (sweep);
        // Room for the last group of four to run past the run's end.
        float wetL[kControlInterval + kLanes], wetR[kControlInterval + kLanes], mixes[kControlInterval];
        readTaps<type> (now, next, length, fx.width, wetL, wetR);
        now = next;

        mix.nextRun (target, mixes, length);
        blend<type> (l, r, wetL, wetR, mixes, length);
    }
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

    // One loop per character: no choice of type inside the sample loop.
    if (type == chorus)
        render<chorus> (left, right, n, target, fx);
    else if (type == ensemble)
        render<ensemble> (left, right, n, target, fx);
    else
        render<dimension> (left, right, n, target, fx);
}

} // namespace sv::dsp
