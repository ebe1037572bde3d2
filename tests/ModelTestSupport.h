#pragma once

// Shared by the mallet, clav and string-machine tests: a single voice driven
// the way the engine drives it (runs of at most 32 samples), spectral
// measurements on rendered signals, and a no-allocation check through the
// whole engine.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineRig.h"
#include "dsp/engine/Voice.h"
#include "model/Params.h"

namespace sv::test::model
{

/** The clav delay-line size the engine gives a voice at this voice rate. */
inline int delayLineSizeFor (float voiceRate)
{
    int size = 1;
    while (size < (int) (voiceRate / 24.0f) + 16)
        size <<= 1;
    return size;
}

/** One voice with its snapshot and context, rendered in engine-sized runs. */
struct VoiceRig
{
    explicit VoiceRig (float rate = 48000.0f, uint32_t seed = 0x51ED270Bu)
        : snapshot (Snapshot::defaults())
    {
        context.voiceRate = rate;
        voice.prepare (rate, seed, delayLineSizeFor (rate));
    }

    void set (int localRow, float value) { snapshot.values[(size_t) localRow] = value; }

    void start (int engine, int note, float velocity = 1.0f)
    {
        voice.start (0, engine, note, velocity, ++serial, snapshot, context, true);
    }

    std::vector<float> render (double seconds) { return renderSamples ((int) std::lround (seconds * context.voiceRate)); }

    std::vector<float> renderSamples (int samples)
    {
        std::vector<float> out ((size_t) samples, 0.0f);
        for (int pos = 0; pos < samples; pos += dsp::kMaxRunLength)
        {
            voice.render (out.data() + pos, std::min (dsp::kMaxRunLength, samples - pos), snapshot, context);
            context.clock += dsp::kMaxRunLength;
        }
        return out;
    }

    /** Renders runs until the voice ends or the time is up; returns the seconds rendered. */
    double renderUntilInactive (double maxSeconds)
    {
        std::vector<float> out (dsp::kMaxRunLength);
        const int maxRuns = (int) (maxSeconds * context.voiceRate / dsp::kMaxRunLength);
        int runs = 0;
        while (voice.active && runs < maxRuns)
        {
            voice.render (out.data(), dsp::kMaxRunLength, snapshot, context);
            ++runs;
        }
        return runs * (double) dsp::kMaxRunLength / context.voiceRate;
    }

    float rate() const { return context.voiceRate; }

    dsp::Voice voice;
    Snapshot snapshot;
    dsp::VoiceContext context;
    uint64_t serial = 0;
};

/** Hann-windowed DFT of x over [from, to) seconds at one frequency, scaled so
    that a steady sine of amplitude A gives magnitude A. The phase is that of
    x[n] ~ cos(2 pi hz n / rate + phase). */
inline std::complex<double> toneAt (const std::vector<float>& x, double rate, double hz, double from, double to)
{
    const size_t begin = std::min (x.size(), (size_t) std::max (0.0, from * rate));
    const size_t end = std::min (x.size(), (size_t) (to * rate));
    if (end <= begin + 1)
        return {};
    const double n = (double) (end - begin);
    const std::complex<double> rotate = std::polar (1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> phasor = std::polar (1.0, -2.0 * M_PI * hz * (double) begin / rate);
    std::complex<double> sum;
    for (size_t i = begin; i < end; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) (i - begin) / n);
        sum += (double) x[i] * w * phasor;
        phasor *= rotate;
    }
    return 2.0 * sum / (0.5 * n);
}

inline double toneMagnitude (const std::vector<float>& x, double rate, double hz, double from, double to)
{
    return std::abs (toneAt (x, rate, hz, from, to));
}

/** Frequency of the strongest spectral peak between lo and hi Hz over [from, to)
    seconds: a coarse scan, then three rounds of refinement around the best. */
inline double peakFrequency (const std::vector<float>& x, double rate, double from, double to, double lo, double hi)
{
    double best = lo, bestMagnitude = -1.0;
    double step = (hi - lo) / 64.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = toneMagnitude (x, rate, f, from, to);
        if (m > bestMagnitude)
            bestMagnitude = m, best = f;
    }
    for (int round = 0; round < 4; ++round)
    {
        const double centre = best;
        for (int i = -10; i <= 10; ++i)
        {
            const double f = centre + i * step / 10.0;
            const double m = toneMagnitude (x, rate, f, from, to);
            if (m > bestMagnitude)
                bestMagnitude = m, best = f;
        }
        step /= 10.0;
    }
    return best;
}

inline double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }
inline double dB (double ratio) { return 20.0 * std::log10 (ratio); }

/** Largest |x| over [from, to) seconds. */
inline float peakIn (const std::vector<float>& x, double rate, double from, double to)
{
    float peak = 0.0f;
    const size_t end = std::min (x.size(), (size_t) (to * rate));
    for (size_t i = (size_t) std::max (0.0, from * rate); i < end; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

/** Root mean square over [from, to) seconds. */
inline double rmsIn (const std::vector<float>& x, double rate, double from, double to)
{
    const size_t begin = (size_t) std::max (0.0, from * rate), end = std::min (x.size(), (size_t) (to * rate));
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += (double) x[i] * x[i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

/** Plays the engine hard on both parts (layered, same engine) with stealing,
    retriggers, pedal and bend, and checks that the audio path allocates nothing. */
inline void expectNoAllocationWhilePlaying (int engine, bool highQuality)
{
    EngineRig rig (48000.0, 256, highQuality);
    rig.set (row::kb_mode, 1.0f); // LAYER
    rig.setPart (0, local::engine, (float) engine);
    rig.setPart (1, local::engine, (float) engine);
    rig.setPart (1, local::octave, -2.0f);
    rig.render (256, { { 0, noteOn (60) } }); // lets lazily built state settle outside the count

    // Every block's MIDI is built beforehand: only the engine runs while counting.
    constexpr int kBlocks = 120, kBlock = 256;
    std::vector<juce::MidiBuffer> blocks ((size_t) kBlocks);
    for (int b = 0; b < kBlocks; ++b)
    {
        auto& midi = blocks[(size_t) b];
        const int key = 21 + (b * 11) % 88;
        midi.addEvent (noteOn (key, 1 + (b * 37) % 127), b % kBlock);
        if (b % 3 == 0)
            midi.addEvent (noteOn (key), (b * 5) % kBlock); // retrigger
        if (b > 20)
            midi.addEvent (noteOff (21 + ((b - 20) * 11) % 88), (b * 3) % kBlock);
        midi.addEvent (cc (64, (b / 16) % 2 ? 127 : 0), 7);
        midi.addEvent (bend ((b * 517) % 16384), 9);
    }
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);

    AllocationScope scope;
    for (auto& midi : blocks)
        rig.engine->process (left.data(), right.data(), kBlock, midi, rig.snapshot, rig.host);
    EXPECT_EQ (scope.count(), 0u) << "engine " << engine << (highQuality ? " high quality" : "");
}

} // namespace sv::test::model
