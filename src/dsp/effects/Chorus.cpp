/*
 * Runs the chorus on the stereo bus in place. process returns early when the delay lines are empty
 * or the mix rests at silence, clears the lines when the character changes, then calls one render
 * instance per character. render splits the block into runs of kControlInterval samples. Each run
 * writes its input to the lines first, then reads the wet sides, then blends them in with
 * per-sample mix values. phase1 and phase2 carry the sweep from block to block; advance and settle
 * keep it and the mix moving while the engine idles.
 */
#include "dsp/effects/Chorus.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Maths.h"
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
        l.prepare ((int) (rate * 0.05) + 4 + kLongestRun);
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));
    phase1 = phase2 = 0.0;
    mix.value = 0.0f;
    // -1 matches no clamped type, so the first process call clears the lines.
    lastType = -1;
}

void Chorus::clearTail() noexcept
{
    for (auto& l : line)
        l.clear();
}

void Chorus::advancePhases (int n, double increment) noexcept
{
    // Less than a cycle per run (at most 6.3 x 6 Hz x 32 samples).
    phase1 += increment * n;
    if (phase1 >= 1.0)
        phase1 -= 1.0;
    // The shimmer phase moves 6.3 times as fast; at 6 Hz and 48 kHz, 16 samples move it 6.3 x 6 x
    // 16 / 48000 = 0.0126 turns.
    phase2 += kShimmerRatio * increment * n;
    if (phase2 >= 1.0)
        phase2 -= 1.0;
}

template <int type>
Chorus::Taps Chorus::tapsAt (const Sweep& sweep) const noexcept
{
    const float* table = sweep.table;
    const float toSamples = sweep.msToSamples, d = sweep.depth, rightOffset = sweep.rightOffset;
    const float p1 = (float) phase1, p2 = (float) phase2;
    Taps taps;
    if constexpr (type == chorus)
    {
        // Each side's second tap is half a cycle on from its first.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            // At depth 1 the swing reaches ±4.5 ms, so the taps span 2.5 to 11.5 ms, which is 120
            // to 552 samples at 48 kHz. The right side's phase runs width x 0.25 turns ahead.
            const float swing = 4.5f * d * sineAt (table, p1 + (float) ch * rightOffset); // ms
            taps.value[2 * ch] = (7.0f + swing) * toSamples;
            taps.value[2 * ch + 1] = (7.0f - swing) * toSamples;
            // Bend is the delay's second difference per sample: for 7 + swing it is -w² x swing,
            // and for 7 - swing its negation. It gives the glide between two exact values its
            // curve.
            taps.bend[2 * ch] = -sweep.bend1 * swing * toSamples;
            taps.bend[2 * ch + 1] = sweep.bend1 * swing * toSamples;
        }
    }
    else
    {
        static_assert (type == ensemble, "DIMENSION's triangle is worked out at every sample");
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t j = 0; j < 3; ++j)
            {
                const float shift = (float) j * kThird;
                const float slow = 3.5f * d * sineAt (table, p1 + (float) ch * rightOffset + shift); // ms
                // The shimmer has no right-side offset, so matching taps on both sides shimmer
                // together.
                const float shimmer = 0.45f * d * sineAt (table, p2 + shift);                          // ms
                // At depth 1 each delay stays within 9 ± 3.95 ms.
                taps.value[3 * ch + j] = (9.0f + slow + shimmer) * toSamples;
                taps.bend[3 * ch + j] = -(sweep.bend1 * slow + sweep.bend2 * shimmer) * toSamples;
            }
    }
    return taps;
}

template <int type>
void Chorus::write (const float* left, const float* right, int length) noexcept
{
    if constexpr (type == dimension)
    {
        // kLongestRun is enough here because DIMENSION's runs are 32 samples at most.
        float mono[kLongestRun];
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
void Chorus::readTaps (const Taps& from, const Taps& to, int length, float* wetL, float* wetR) const noexcept
{
    const ControlRamp<kTapCount> ramp (from, to, length);
    const Lanes laneOffsets { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int i = 0; i < length; i += kLanes)
    {
        // These are the sample positions i to i+3 within the run, where the ramp is evaluated.
        const Lanes at = (float) i + laneOffsets;
        const Lanes bow = ramp.bowAt (at);
        auto tap = [&] (int ch, size_t t) { return line[ch].read (i, ramp.valueAt (t, at, bow)); };
        if constexpr (type == chorus)
        {
            // Taps 0 and 1 read the left line, and taps 2 and 3 read the right line, as Taps is
            // laid out.
            storeLanes (wetL + i, 0.5f * (tap (0, 0) + tap (0, 1)));
            storeLanes (wetR + i, 0.5f * (tap (1, 2) + tap (1, 3)));
        }
        else
        {
            storeLanes (wetL + i, 0.45f * (tap (0, 0) + tap (0, 1) + tap (0, 2)));
            storeLanes (wetR + i, 0.45f * (tap (1, 3) + tap (1, 4) + tap (1, 5)));
        }
    }
}

void Chorus::readDimension (const Sweep& sweep, int length, float width, float* wetL, float* wetR) const noexcept
{
    // The triangle costs less than a glide: it is worked out at every sample,
    // exact at its corners too.
    const float p1 = (float) phase1, increment = (float) sweep.increment;
    const Lanes laneOffsets { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int i = 0; i < length; i += kLanes)
    {
        Lanes p = p1 + increment * ((float) i + laneOffsets);
        // A single wrap is enough: p1 is below 1 and 31 steps add less than a cycle.
        p = p >= 1.0f ? p - 1.0f : p;
        const Lanes centred = p - 0.5f;
        // This triangle is -1 at p = 0 and +1 at p = 0.5. At depth 1 the taps then move between
        // 1.9 and 5.1 ms.
        const Lanes swing = 1.6f * sweep.depth * (1.0f - 4.0f * (centred < 0.0f ? -centred : centred)); // ms
        const Lanes y1 = line[0].read (i, (3.5f + swing) * sweep.msToSamples);
        const Lanes y2 = line[0].read (i, (3.5f - swing) * sweep.msToSamples);
        // Cross-mixed in anti-phase into the two sides.
        storeLanes (wetL + i, 0.62f * y1 - 0.3f * width * y2);
        storeLanes (wetR + i, 0.62f * y2 - 0.3f * width * y1);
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
            // Mix 0.25 gives dry 1 and wet 0.5; mix 0.75 gives dry 0.5 and wet 1.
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
    // The phase advance is in turns per sample; 0.6 Hz at 48 kHz gives 0.0000125.
    const double increment = fx.rate / sampleRate;
    // A sine's second derivative is -(2 pi f / sr)^2 times itself.
    const double w = kTwoPiD * increment;
    const float bend1 = (float) (w * w);
    const Sweep sweep { sine(), (float) (sampleRate * 0.001), fx.depth, fx.width * 0.25f, increment,
                        bend1, (float) (kShimmerRatio * kShimmerRatio) * bend1 };
    Taps now;
    // DIMENSION never reads now: it works its triangle out per sample in readDimension.
    if constexpr (type != dimension)
        now = tapsAt<type> (sweep);

    constexpr int interval = kControlInterval[type];
    for (int done = 0; done < n; done += interval)
    {
        const int length = std::min (interval, n - done);
        float* const l = left + done;
        float* const r = right + done;
        // The run is written before it is read, so every read delay counts from samples that are
        // already on the line.
        write<type> (l, r, length);

        // Room for the last group of four to run past the run's end.
        float wetL[interval + kLanes], wetR[interval + kLanes], mixes[interval];
        if constexpr (type == dimension)
        {
            readDimension (sweep, length, fx.width, wetL, wetR);
            // DIMENSION reads from the phase at the run's start and then advances. The other
            // characters advance first, so next holds the run's end point of the glide.
            advancePhases (length, increment);
        }
        else
        {
            advancePhases (length, increment);
            const Taps next = tapsAt<type> (sweep);
            readTaps<type> (now, next, length, wetL, wetR);
            now = next;
        }

        mix.nextRun (target, mixes, length);
        blend<type> (l, r, wetL, wetR, mixes, length);
    }
}

void Chorus::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    // Empty lines mean prepare has not run yet.
    if (line[0].empty())
        return;

    const float target = fx.on ? fx.mix : 0.0f;
    // When restsAtSilence reports true the block is skipped, with clearTail as the callback it is
    // given.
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

void Chorus::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? fx.mix : 0.0f;
}

void Chorus::advance (int n, const Settings& fx) noexcept
{
    const double increment = fx.rate / sampleRate;
    phase1 += increment * n;
    // Subtracting floor wraps an advance of any length, whereas advancePhases subtracts at most
    // one cycle.
    phase1 -= std::floor (phase1);
    phase2 += kShimmerRatio * increment * n;
    phase2 -= std::floor (phase2);
}

} // namespace sv::dsp
