// Engine cost as a realtime factor: seconds of audio rendered per second of
// processor time ("realtime" counter). Voices are struck again whenever fewer
// than the wanted number are sounding, so the count holds for the whole run.
// The reverb (on by default) is switched off here so the figures show the
// voices and the engine frame; every effect has its own benchmark.

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/engine/Engine.h"
#include "model/Params.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void BM_Engine (benchmark::State& state)
{
    const int engineType = (int) state.range (0);
    const int voiceCount = (int) state.range (1);
    const bool highQuality = state.range (2) != 0;

    auto engine = std::make_unique<sv::dsp::Engine>();
    engine->prepare (kRate, kBlock, highQuality);
    auto snapshot = sv::Snapshot::defaults();
    snapshot.values[sv::local::engine] = (float) engineType;
    snapshot.values[sv::row::rv_on] = 0.0f;

    std::vector<float> left (kBlock), right (kBlock);
    juce::MidiBuffer strike, none;
    for (int v = 0; v < voiceCount; ++v)
        strike.addEvent (juce::MidiMessage::noteOn (1, 36 + v, (juce::uint8) 100), 0);
    sv::dsp::HostInfo host;

    engine->process (left.data(), right.data(), kBlock, strike, snapshot, host);
    juce::ScopedNoDenormals noDenormals; // as in the audio callback
    for (auto _ : state)
    {
        const bool restrike = engine->activeVoices.load() < voiceCount;
        engine->process (left.data(), right.data(), kBlock, restrike ? strike : none, snapshot, host);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
    state.SetLabel (std::string (sv::choice::kEngines[(size_t) engineType]) + (highQuality ? " hq" : " eco"));
}

void engineArguments (benchmark::internal::Benchmark* b)
{
    for (int engineType = 0; engineType < 6; ++engineType)
        for (int voices : { 1, 40 })
            for (int hq : { 1, 0 })
                b->Args ({ engineType, voices, hq });
}

BENCHMARK (BM_Engine)->Apply (engineArguments)->Unit (benchmark::kMicrosecond);

void BM_EngineIdle (benchmark::State& state)
{
    auto engine = std::make_unique<sv::dsp::Engine>();
    engine->prepare (kRate, kBlock, true);
    auto snapshot = sv::Snapshot::defaults();
    std::vector<float> left (kBlock), right (kBlock);
    juce::MidiBuffer none;
    sv::dsp::HostInfo host;
    // Past the idle threshold (1.5 s of silence).
    for (int i = 0; i < (int) (2.0 * kRate / kBlock); ++i)
        engine->process (left.data(), right.data(), kBlock, none, snapshot, host);

    juce::ScopedNoDenormals noDenormals; // as in the audio callback
    for (auto _ : state)
    {
        engine->process (left.data(), right.data(), kBlock, none, snapshot, host);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_EngineIdle)->Unit (benchmark::kMicrosecond);
} // namespace
