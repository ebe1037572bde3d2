// Cost of the per-part chain, stage by stage, and of the master section, as
// processor seconds per second of stereo audio ("cpu_per_audio_s"); and the
// whole engine with 40 TINE voices over both parts with tremolo on, as a
// realtime factor ("realtime": seconds of audio per second of processor time).
//
// Each part-chain case turns one stage on over the "base" case (DC blocker,
// level, pan, sends; tone out of the path), so a stage's own cost is its
// figure minus the base figure.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/engine/Engine.h"
#include "dsp/effects/Master.h"
#include "dsp/effects/PartFx.h"
#include "model/Params.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::vector<float> noiseBlock (int seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) kBlock);
    for (auto& v : x)
        v = 0.3f * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

void setAudioCounters (benchmark::State& state)
{
    const double audioSeconds = (double) state.iterations() * kBlock / kRate;
    state.counters["cpu_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

struct StageCase
{
    const char* label;
    std::vector<std::pair<int, float>> settings; // local rows of the upper part
};

const std::vector<StageCase>& stageCases()
{
    using namespace sv::local;
    static const std::vector<StageCase> cases {
        { "base", {} },
        { "tone", { { tone, 0.5f } } },
        { "tremolo sine", { { trem_on, 1.0f }, { trem_shape, 0.0f } } },
        { "tremolo triangle", { { trem_on, 1.0f }, { trem_shape, 1.0f } } },
        { "tremolo square", { { trem_on, 1.0f }, { trem_shape, 2.0f } } },
        { "reed body", { { engine, (float) sv::kReed }, { rd_body, 0.6f } } },
        { "organ vibrato V3", { { engine, (float) sv::kDrawbar }, { db_vib, 3.0f } } },
        { "organ chorus C3", { { engine, (float) sv::kDrawbar }, { db_vib, 6.0f } } },
        { "vibes motor", { { engine, (float) sv::kMallet }, { ml_motordepth, 0.5f } } },
        { "clav auto-wah", { { engine, (float) sv::kClav }, { cl_wah, 0.7f } } },
        { "string ensemble", { { engine, (float) sv::kStrings }, { st_ensemble, 0.7f } } },
        { "everything: tone, tremolo, ensemble",
          { { engine, (float) sv::kStrings }, { tone, 0.5f }, { trem_on, 1.0f } } },
    };
    return cases;
}

void BM_PartChainStage (benchmark::State& state)
{
    const auto& stage = stageCases()[(size_t) state.range (0)];
    juce::ScopedNoDenormals noDenormals; // as in the audio callback

    sv::dsp::PartFx chain;
    chain.prepare (kRate, kBlock + 64);
    auto snapshot = sv::Snapshot::defaults();
    snapshot.values[sv::local::tone] = 1.0f; // tone out of the path unless the case turns it on
    for (const auto& [row, value] : stage.settings)
        snapshot.values[(size_t) row] = value;

    std::vector<float> bus[6];
    for (auto& b : bus)
        b.assign ((size_t) kBlock, 0.0f);
    const sv::dsp::Buses buses { bus[0].data(), bus[1].data(), bus[2].data(), bus[3].data(), bus[4].data(), bus[5].data() };
    const auto input = noiseBlock (1);
    std::vector<float> mono ((size_t) kBlock);

    for (auto _ : state)
    {
        std::memcpy (mono.data(), input.data(), sizeof (float) * (size_t) kBlock);
        for (auto& b : bus)
            std::memset (b.data(), 0, sizeof (float) * (size_t) kBlock);
        chain.process (mono.data(), kBlock, 0, snapshot, buses);
        benchmark::DoNotOptimize (bus[0].data());
        benchmark::ClobberMemory();
    }
    setAudioCounters (state);
    state.SetLabel (stage.label);
}

BENCHMARK (BM_PartChainStage)->DenseRange (0, (int) stageCases().size() - 1)->Unit (benchmark::kMicrosecond);

void BM_MasterSection (benchmark::State& state)
{
    const bool eqOn = state.range (0) != 0;
    juce::ScopedNoDenormals noDenormals;

    sv::dsp::Master master;
    master.prepare (kRate, kBlock);
    sv::dsp::Master::Settings fx;
    fx.volume = 6.0f; // hot enough that the limiter works
    if (eqOn)
    {
        fx.eqBass = 4.0f;
        fx.eqMid = -3.0f;
        fx.eqTreble = 2.0f;
    }
    const auto inputL = noiseBlock (2), inputR = noiseBlock (3);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);

    for (auto _ : state)
    {
        std::memcpy (left.data(), inputL.data(), sizeof (float) * (size_t) kBlock);
        std::memcpy (right.data(), inputR.data(), sizeof (float) * (size_t) kBlock);
        master.process (left.data(), right.data(), kBlock, fx);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    setAudioCounters (state);
    state.SetLabel (eqOn ? "EQ, width, volume, limiter" : "EQ bypassed, width, volume, limiter");
}

BENCHMARK (BM_MasterSection)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void BM_FullChainFortyTines (benchmark::State& state)
{
    const bool highQuality = state.range (0) != 0;
    juce::ScopedNoDenormals noDenormals;

    auto engine = std::make_unique<sv::dsp::Engine>();
    engine->prepare (kRate, kBlock, highQuality);
    auto snapshot = sv::Snapshot::defaults();
    snapshot.values[sv::row::kb_mode] = 1.0f; // LAYER: each key plays both parts
    for (int part = 0; part < 2; ++part)
    {
        const size_t base = (size_t) (part * sv::kPartParams);
        snapshot.values[base + sv::local::on] = 1.0f;
        snapshot.values[base + sv::local::engine] = (float) sv::kTine;
        snapshot.values[base + sv::local::trem_on] = 1.0f;
    }

    // 20 keys x 2 parts = the 40-voice cap.
    juce::MidiBuffer strike, none;
    for (int key = 0; key < 20; ++key)
        strike.addEvent (juce::MidiMessage::noteOn (1, 40 + key, (juce::uint8) 100), 0);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);
    sv::dsp::HostInfo host;

    engine->process (left.data(), right.data(), kBlock, strike, snapshot, host);
    for (auto _ : state)
    {
        const bool restrike = engine->activeVoices.load() < 40;
        engine->process (left.data(), right.data(), kBlock, restrike ? strike : none, snapshot, host);
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = (double) state.iterations() * kBlock / kRate;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (highQuality ? "40 TINE voices, both parts, tremolo, hq" : "40 TINE voices, both parts, tremolo, eco");
}

BENCHMARK (BM_FullChainFortyTines)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
