// Whole factory patches through the processor, as a host plays them: the
// first patch of each category on two fixed phrases, 48 kHz in 256-sample
// blocks. The phrases repeat, so every figure includes the patch's effects,
// their tails and the rests between notes ("realtime" counter: seconds of
// audio per second of processor time).
//   ballad  a slow progression in the left hand under the sustain pedal, a
//           melody of eighth notes above it (about 8 notes sounding)
//   chords  eight-note chords struck every 0.4 s and held 2 s (about 40 notes)

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "PluginProcessor.h"
#include "model/Patch.h"
#include "model/PatchLibrary.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** A phrase cut into the blocks the host hands over; it repeats seamlessly. */
struct Phrase
{
    std::vector<juce::MidiBuffer> blocks;

    explicit Phrase (double seconds) : blocks ((size_t) std::ceil (seconds * kRate / kBlock)) {}

    int length() const { return (int) blocks.size() * kBlock; }

    void add (double seconds, const juce::MidiMessage& message)
    {
        const int sample = (int) std::lround (seconds * kRate) % length();
        blocks[(size_t) (sample / kBlock)].addEvent (message, sample % kBlock);
    }

    void note (double start, double duration, int key, int velocity)
    {
        add (start, juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity));
        add (start + duration, juce::MidiMessage::noteOff (1, key));
    }
};

Phrase ballad()
{
    // Four bars of 3.2 s: Cmaj7, Am7, Dm7, G7 held by the pedal, which is
    // lifted and pressed again at every change.
    constexpr double kBar = 3.2;
    const std::array<std::array<int, 4>, 4> chords { { { 48, 52, 55, 59 }, { 45, 48, 52, 55 },
                                                       { 50, 53, 57, 60 }, { 43, 47, 50, 53 } } };
    const std::array<int, 8> melody { 76, 74, 72, 71, 72, 74, 79, 77 };
    Phrase phrase (4 * kBar);
    for (int bar = 0; bar < 4; ++bar)
    {
        const double start = bar * kBar;
        for (size_t k = 0; k < 4; ++k)
            phrase.note (start, 0.9 * kBar, chords[(size_t) bar][k], 60 + 5 * (int) k);
        phrase.add (start + 0.05, juce::MidiMessage::controllerEvent (1, 64, 127));
        phrase.add (start + kBar - 0.05, juce::MidiMessage::controllerEvent (1, 64, 0));
        for (int eighth = 0; eighth < 8; ++eighth)
            phrase.note (start + eighth * kBar / 8, 0.35, melody[(size_t) ((eighth + bar) % 8)] - 2 * (bar % 2),
                         70 + 4 * ((eighth * 3 + bar) % 8));
    }
    return phrase;
}

Phrase denseChords()
{
    constexpr double kEvery = 0.4, kHeld = 2.0;
    constexpr int kChords = 20; // 8 s; the last chords' note-offs wrap to the start
    Phrase phrase (kChords * kEvery);
    for (int c = 0; c < kChords; ++c)
        for (int k = 0; k < 8; ++k)
            phrase.note (c * kEvery, kHeld, 36 + ((c * 5) % 12) + 7 * k, 64 + 6 * ((c + k) % 7));
    return phrase;
}

void BM_FactoryPatch (benchmark::State& state)
{
    const int category = (int) state.range (0);
    const Phrase phrase = state.range (1) == 0 ? ballad() : denseChords();

    auto processor = std::make_unique<SorvaneProcessor>();
    processor->prepareToPlay (kRate, kBlock);
    processor->loadPatch (category, 0);

    juce::AudioBuffer<float> audio (2, kBlock);
    juce::MidiBuffer midi;
    size_t block = 0;
    auto next = [&]
    {
        midi = phrase.blocks[block];
        block = (block + 1) % phrase.blocks.size();
        processor->processBlock (audio, midi);
    };
    // One pass first: the effects' tails and the held notes are as they are
    // in the middle of a performance.
    for (size_t i = 0; i < phrase.blocks.size(); ++i)
        next();

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    state.SetLabel (sv::PatchLibrary::get().copy (category, 0).name.toStdString()
                    + (state.range (1) == 0 ? " ballad" : " chords"));
}
BENCHMARK (BM_FactoryPatch)->ArgsProduct ({ benchmark::CreateDenseRange (0, sv::kNumFactoryCategories - 1, 1), { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

} // namespace
