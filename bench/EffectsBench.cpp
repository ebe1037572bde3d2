// Cost of each global effect stage on its own, per second of stereo audio at
// 48 kHz in blocks of 512: "realtime" is seconds of audio processed per second
// of processor time (its inverse is the share of one core the stage takes).
// Every stage is also measured switched off and faded out, where it must cost
// next to nothing.

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/effects/Amp.h"
#include "dsp/effects/Chorus.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/Rotary.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A second of noise, refreshed into the work buffers before every block so
    the stages never settle into denormals or silence. */
struct Signal
{
    std::vector<float> noiseL, noiseR, left, right;
    size_t position = 0;

    Signal() : noiseL ((size_t) kRate), noiseR ((size_t) kRate), left (kBlock), right (kBlock)
    {
        uint32_t x = 0x2545F491u;
        for (size_t i = 0; i < noiseL.size(); ++i)
        {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noiseL[i] = (float) (x >> 8) * (0.5f / 16777216.0f) - 0.25f;
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            noiseR[i] = (float) (x >> 8) * (0.5f / 16777216.0f) - 0.25f;
        }
    }

    void next()
    {
        if (position + kBlock > noiseL.size())
            position = 0;
        std::copy_n (noiseL.begin() + (long) position, kBlock, left.begin());
        std::copy_n (noiseR.begin() + (long) position, kBlock, right.begin());
        position += kBlock;
    }
};

template <class Stage>
void run (benchmark::State& state, Stage& stage, const typename Stage::Settings& fx)
{
    Signal signal;
    stage.prepare (kRate, kBlock);
    // Past the fade-in (or, when off, the stage has nothing to fade).
    for (int i = 0; i < 200; ++i)
    {
        signal.next();
        stage.process (signal.left.data(), signal.right.data(), kBlock, fx);
    }
    juce::ScopedNoDenormals noDenormals; // as in the audio callback
    for (auto _ : state)
    {
        signal.next();
        stage.process (signal.left.data(), signal.right.data(), kBlock, fx);
        benchmark::DoNotOptimize (signal.left.data());
        benchmark::DoNotOptimize (signal.right.data());
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}

const char* const kOnOff[] { " off", " on" };

void BM_Amp (benchmark::State& state)
{
    static const char* const types[] { "TUBE", "SUITCASE", "TWIN", "GRIT" };
    sv::dsp::Amp::Settings fx;
    fx.on = state.range (1) != 0;
    fx.type = (int) state.range (0);
    fx.drive = 0.6f;
    auto stage = std::make_unique<sv::dsp::Amp>();
    run (state, *stage, fx);
    state.SetLabel (std::string (types[fx.type]) + kOnOff[fx.on]);
}
BENCHMARK (BM_Amp)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1 } })->Args ({ 0, 0 })->Unit (benchmark::kMicrosecond);

void BM_Phaser (benchmark::State& state)
{
    sv::dsp::Phaser::Settings fx;
    fx.on = state.range (1) != 0;
    fx.stages = (int) state.range (0);
    fx.feedback = 0.7f;
    fx.mix = 0.8f;
    sv::dsp::Phaser stage;
    run (state, stage, fx);
    state.SetLabel (std::to_string (fx.stages) + " stages" + kOnOff[fx.on]);
}
BENCHMARK (BM_Phaser)->ArgsProduct ({ { 4, 12 }, { 1 } })->Args ({ 12, 0 })->Unit (benchmark::kMicrosecond);

void BM_Chorus (benchmark::State& state)
{
    static const char* const types[] { "CHORUS", "ENSEMBLE", "DIMENSION" };
    sv::dsp::Chorus::Settings fx;
    fx.on = state.range (1) != 0;
    fx.type = (int) state.range (0);
    fx.mix = 0.6f;
    sv::dsp::Chorus stage;
    run (state, stage, fx);
    state.SetLabel (std::string (types[fx.type]) + kOnOff[fx.on]);
}
BENCHMARK (BM_Chorus)->ArgsProduct ({ { 0, 1, 2 }, { 1 } })->Args ({ 1, 0 })->Unit (benchmark::kMicrosecond);

void BM_Rotary (benchmark::State& state)
{
    sv::dsp::Rotary::Settings fx;
    fx.on = state.range (1) != 0;
    fx.speed = (int) state.range (0);
    fx.drive = 0.4f;
    sv::dsp::Rotary stage;
    run (state, stage, fx);
    state.SetLabel (std::string (state.range (0) == 0 ? "SLOW" : "FAST") + kOnOff[fx.on]);
}
BENCHMARK (BM_Rotary)->ArgsProduct ({ { 0, 1 }, { 1 } })->Args ({ 1, 0 })->Unit (benchmark::kMicrosecond);

} // namespace
