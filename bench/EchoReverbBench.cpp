// Cost of the two send effects on their own, per second of stereo audio at
// 48 kHz in blocks of 512: "realtime" is seconds of audio processed per second
// of processor time. Each reads a mono send and adds into a stereo pair. Both
// are also measured switched off and faded out, where they must cost next to
// nothing.

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/effects/Echo.h"
#include "dsp/effects/Reverb.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A second of noise for the send, refreshed before every block so the
    effects never settle into silence. */
struct Send
{
    std::vector<float> noise, send, left, right, toReverb;
    size_t position = 0;

    Send() : noise ((size_t) kRate), send (kBlock), left (kBlock), right (kBlock), toReverb (kBlock)
    {
        uint32_t x = 0x2545F491u;
        for (auto& v : noise)
        {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            v = (float) (x >> 8) * (0.5f / 16777216.0f) - 0.25f;
        }
    }

    void next()
    {
        if (position + kBlock > noise.size())
            position = 0;
        std::copy_n (noise.begin() + (long) position, kBlock, send.begin());
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        std::fill (toReverb.begin(), toReverb.end(), 0.0f);
        position += kBlock;
    }
};

void reportRealtime (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}

const char* const kOnOff[] { " off", " on" };

void BM_Echo (benchmark::State& state)
{
    static const char* const modes[] { "MONO", "PING-PONG", "WIDE" };
    sv::dsp::Echo::Settings fx;
    fx.on = state.range (1) != 0;
    fx.mode = (int) state.range (0);
    fx.feedback = 0.7f;
    fx.wow = 0.5f;
    fx.mix = 0.4f;
    auto echo = std::make_unique<sv::dsp::Echo>();
    echo->prepare (kRate, kBlock);
    Send io;
    auto block = [&] {
        io.next();
        echo->process (io.send.data(), io.left.data(), io.right.data(), io.toReverb.data(), kBlock, fx);
    };
    for (int i = 0; i < 200; ++i) // past the fade-in (or, when off, nothing to fade)
        block();
    juce::ScopedNoDenormals noDenormals; // as in the audio callback
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize (io.left.data());
        benchmark::DoNotOptimize (io.right.data());
    }
    reportRealtime (state);
    state.SetLabel (std::string (modes[fx.mode]) + kOnOff[fx.on]);
}
BENCHMARK (BM_Echo)->ArgsProduct ({ { 0, 1, 2 }, { 1 } })->Args ({ 2, 0 })->Unit (benchmark::kMicrosecond);

void BM_Reverb (benchmark::State& state)
{
    static const char* const types[] { "SPRING", "PLATE", "HALL" };
    sv::dsp::Reverb::Settings fx;
    fx.on = state.range (1) != 0;
    fx.type = (int) state.range (0);
    fx.decay = 4.0f;
    fx.mix = 0.3f;
    auto reverb = std::make_unique<sv::dsp::Reverb>();
    reverb->prepare (kRate, kBlock);
    Send io;
    auto block = [&] {
        io.next();
        reverb->process (io.send.data(), io.left.data(), io.right.data(), kBlock, fx);
    };
    for (int i = 0; i < 200; ++i)
        block();
    juce::ScopedNoDenormals noDenormals; // as in the audio callback
    for (auto _ : state)
    {
        block();
        benchmark::DoNotOptimize (io.left.data());
        benchmark::DoNotOptimize (io.right.data());
    }
    reportRealtime (state);
    state.SetLabel (std::string (types[fx.type]) + kOnOff[fx.on]);
}
BENCHMARK (BM_Reverb)->ArgsProduct ({ { 0, 1, 2 }, { 1 } })->Args ({ 2, 0 })->Unit (benchmark::kMicrosecond);

} // namespace
