#pragma once

// Shared by the mallet, clav and string-machine tests: the rigs, the
// measurements, and a no-allocation check through the whole engine.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Rigs.h"
#include "SignalAnalysis.h"
#include "model/Params.h"

namespace sv::test::model
{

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
