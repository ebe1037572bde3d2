#pragma once

// Shared by the mallet, clav and string-machine tests: a single voice driven
// the way the engine drives it (runs of at most 32 samples) and a
// no-allocation check through the whole engine. The measurements come from
// SignalAnalysis.h.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineRig.h"
#include "SignalAnalysis.h"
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
