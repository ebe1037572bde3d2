// The master section on rendered signals: the EQ's exact bypass, width,
// the volume's headroom, the look-ahead limiter's ceiling and delay, the
// smoothed expression, the meters, and the latency the engine reports.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"
#include "dsp/effects/Master.h"

namespace sv::test
{
namespace
{

using MasterSettings = dsp::Master::Settings;
using dsp::Master;

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs a stereo signal through a master in blocks, with the settings of each block from a callback. */
Stereo runMaster (Master& master, Stereo input, const MasterSettings& fx, int block = 256)
{
    const int total = (int) input.left.size();
    for (int pos = 0; pos < total; pos += block)
        master.process (input.left.data() + pos, input.right.data() + pos, std::min (block, total - pos), fx);
    return input;
}

Stereo noise (int samples, int seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    Stereo s { std::vector<float> ((size_t) samples), std::vector<float> ((size_t) samples) };
    for (int i = 0; i < samples; ++i)
    {
        s.left[(size_t) i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
        s.right[(size_t) i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
    return s;
}

// ---------------------------------------------------------------------------

TEST (Master, FlatEqIsBypassedBitForBit)
{
    // Quiet noise (the limiter stays at unity): with every EQ gain within
    // +-0.05 dB the output is exactly the width and volume path, delayed by
    // the look-ahead.
    const auto input = noise (20000, 7, 0.2f);
    Master reference;
    reference.prepare (48000.0, 256);
    const auto flat = runMaster (reference, input, MasterSettings {});

    const int lookahead = reference.lookahead;
    const float level = std::pow (10.0f, (-3.0f - 5.0f) / 20.0f);
    for (size_t i = 0; i + (size_t) lookahead < input.left.size(); ++i)
    {
        const float l = input.left[i], r = input.right[i];
        const float m = 0.5f * (l + r), s = 0.5f * (l - r) * 1.0f;
        ASSERT_EQ (flat.left[i + (size_t) lookahead], (m + s) * level) << i;
        ASSERT_EQ (flat.right[i + (size_t) lookahead], (m - s) * level) << i;
    }

    struct Gains { float bass, mid, treble; bool bypassed; };
    for (const auto g : { Gains { 0.05f, -0.05f, 0.05f, true }, Gains { -0.04f, 0.0f, 0.02f, true },
                          Gains { 0.06f, 0.0f, 0.0f, false }, Gains { 0.0f, -0.06f, 0.0f, false },
                          Gains { 0.0f, 0.0f, 0.06f, false } })
    {
        SCOPED_TRACE (testing::Message() << g.bass << " / " << g.mid << " / " << g.treble << " dB");
        Master master;
        master.prepare (48000.0, 256);
        MasterSettings fx;
        fx.eqBass = g.bass;
        fx.eqMid = g.mid;
        fx.eqMidFreq = 600.0f;
        fx.eqTreble = g.treble;
        const auto out = runMaster (master, input, fx);
        if (g.bypassed)
        {
            EXPECT_EQ (out.left, flat.left);
            EXPECT_EQ (out.right, flat.right);
        }
        else
        {
            EXPECT_NE (out.left, flat.left) << "0.06 dB must put the EQ in the path";
        }
    }
}

TEST (Master, EqBandsBoostAtTheirFrequencies)
{
    // +12 dB per band: the shelves give their full gain well inside their
    // band, the mid peak at its centre; the other bands stay near flat.
    struct Case { float bass, mid, treble; double hz; double gainDb; };
    for (const auto c : { Case { 12, 0, 0, 30.0, 11.7 }, Case { 12, 0, 0, 5000.0, 0.0 },
                          Case { 0, 12, 0, 2000.0, 12.0 }, Case { 0, -12, 0, 2000.0, -12.0 },
                          Case { 0, 0, 12, 18000.0, 12.0 }, Case { 0, 0, 12, 100.0, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.bass << "/" << c.mid << "/" << c.treble << " dB at " << c.hz << " Hz");
        Master master;
        master.prepare (48000.0, 256);
        MasterSettings fx;
        fx.volume = 5.0f - 24.0f; // -24 dB of gain keeps the limiter out of it
        fx.eqBass = c.bass;
        fx.eqMid = c.mid;
        fx.eqMidFreq = 2000.0f;
        fx.eqTreble = c.treble;
        Stereo tone { std::vector<float> (48000), std::vector<float> (48000) };
        for (size_t i = 0; i < tone.left.size(); ++i)
            tone.left[i] = tone.right[i] = 0.25f * (float) std::sin (kTwoPi * c.hz * (double) i / 48000.0);
        const auto out = runMaster (master, tone, fx);
        const double gain = rmsOf (out.left, 24000, 48000) / rmsOf (tone.left, 24000, 48000);
        EXPECT_NEAR (dB (gain) + 24.0, c.gainDb, 0.35);
    }
}

TEST (Master, WidthScalesTheSideSignal)
{
    // Left = mid + side, right = mid - side from two different sines.
    const int n = 96000;
    Stereo input { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        const float mid = 0.2f * (float) std::sin (kTwoPi * 300.0 * i / 48000.0);
        const float side = 0.15f * (float) std::sin (kTwoPi * 1700.0 * i / 48000.0);
        input.left[(size_t) i] = mid + side;
        input.right[(size_t) i] = mid - side;
    }

    struct Case { float width; double sideRatio; };
    for (const auto c : { Case { 0.0f, 0.0 }, Case { 0.5f, 0.5 }, Case { 1.0f, 1.0 }, Case { 1.5f, 1.5 } })
    {
        SCOPED_TRACE (c.width);
        Master master;
        master.prepare (48000.0, 256);
        MasterSettings fx;
        fx.width = c.width;
        fx.volume = 5.0f; // unity gain
        const auto out = runMaster (master, input, fx);

        std::vector<float> outMid ((size_t) n), outSide ((size_t) n), inMid ((size_t) n), inSide ((size_t) n);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            outMid[i] = 0.5f * (out.left[i] + out.right[i]);
            outSide[i] = 0.5f * (out.left[i] - out.right[i]);
            inMid[i] = 0.5f * (input.left[i] + input.right[i]);
            inSide[i] = 0.5f * (input.left[i] - input.right[i]);
        }
        // Volume and width glide from their start values; judge the second half.
        const size_t from = (size_t) n / 2, to = (size_t) n;
        EXPECT_NEAR (rmsOf (outMid, from, to) / rmsOf (inMid, from, to), 1.0, 1e-3);
        EXPECT_NEAR (rmsOf (outSide, from, to) / rmsOf (inSide, from, to), c.sideRatio, 1e-3);
        if (c.width == 0.0f)
        {
            for (size_t i = from; i < to; ++i)
                ASSERT_EQ (out.left[i], out.right[i]) << i;
        }
    }
}

TEST (Master, DefaultVolumeAppliesMinus8Decibels)
{
    const auto input = noise (48000, 3, 0.1f);
    Master master;
    master.prepare (48000.0, 256);
    MasterSettings fx; // -3 dB shown, 5 dB of headroom below it
    const auto out = runMaster (master, input, fx);
    const int d = master.lookahead;
    for (const auto side : { &Stereo::left, &Stereo::right })
    {
        double sumIn = 0.0, sumOut = 0.0;
        for (size_t i = 0; i + (size_t) d < input.left.size(); ++i)
        {
            sumIn += (double) (input.*side)[i] * (input.*side)[i];
            sumOut += (double) (out.*side)[i + (size_t) d] * (out.*side)[i + (size_t) d];
        }
        EXPECT_NEAR (10.0 * std::log10 (sumOut / sumIn), -8.0, 0.001);
    }
}

class MasterLimiter : public testing::TestWithParam<std::tuple<double, float>>
{
};

TEST_P (MasterLimiter, FullScaleSquareIsHeldAtTheCeilingAfterTheLookAhead)
{
    const auto [rate, volumeDb] = GetParam();
    Master master;
    master.prepare (rate, 256);
    MasterSettings fx;
    fx.volume = volumeDb;

    // Half a second of silence lets the volume settle, then a full-scale
    // 100 Hz square starts at once.
    const int onset = (int) (0.5 * rate);
    const int n = onset + (int) rate;
    Stereo input { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
    const int halfPeriod = (int) (rate / 200.0);
    for (int i = onset; i < n; ++i)
        input.left[(size_t) i] = input.right[(size_t) i] = ((i - onset) / halfPeriod) % 2 == 0 ? 1.0f : -1.0f;

    const auto out = runMaster (master, input, fx);
    const int d = master.lookahead;

    EXPECT_EQ (d, Master::lookaheadFor (rate));
    EXPECT_EQ (peakOf (out.left, 0, onset + d), 0.0f) << "the square leaves the line after the look-ahead";
    EXPECT_GT (std::abs (out.left[(size_t) (onset + d)]), 0.9f);

    // The linear attack is in place when the first edge leaves the line: no
    // sample passes the ceiling by more than a hair, none reaches full scale.
    EXPECT_LT (peakOf (out.left), Master::kCeiling + 0.002f);
    EXPECT_LT (peakOf (out.right), Master::kCeiling + 0.002f);
    EXPECT_GT (peakOf (out.left, onset + d), Master::kCeiling - 0.002f);

    // Held there: every later sample sits at the ceiling (the release has
    // nothing to recover, as every sample of the square needs the same gain).
    for (int i = onset + d; i < n; ++i)
        ASSERT_NEAR (std::abs (out.left[(size_t) i]), Master::kCeiling, 0.002f) << i;

    const float gainNeeded = Master::kCeiling / std::pow (10.0f, (volumeDb - 5.0f) / 20.0f);
    EXPECT_NEAR (master.reduction, 1.0f - gainNeeded, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Master, MasterLimiter,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (5.0f, 6.0f)),
                          [] (const testing::TestParamInfo<std::tuple<double, float>>& info)
                          {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz"
                                     + (std::get<1> (info.param) > 5.5f ? "Plus1dB" : "Unity");
                          });

TEST (Master, LimiterRecoversSlowlyAfterAPeak)
{
    // One loud click in quiet noise: the gain dips for it and comes back over
    // the 80 ms release, not at once.
    Master master;
    master.prepare (48000.0, 256);
    MasterSettings fx;
    fx.volume = 5.0f;
    auto input = noise (48000, 11, 0.1f);
    input.left[10000] = 2.0f;
    runMaster (master, input, fx, 48000);
    EXPECT_NEAR (master.reduction, 1.0f - Master::kCeiling / 2.0f, 1e-4f);

    Master again;
    again.prepare (48000.0, 256);
    auto shortRun = input;
    shortRun.left.resize (10000 + 3840); // 80 ms after the click
    shortRun.right.resize (shortRun.left.size());
    runMaster (again, shortRun, fx, (int) shortRun.left.size());
    EXPECT_NEAR (again.gain, 1.0f - (1.0f - Master::kCeiling / 2.0f) * std::exp (-1.0f), 0.02f);
}

TEST (Master, ResultDoesNotDependOnTheBlockSizes)
{
    // Quiet stretches (the limiter only delays) and clicks over the ceiling
    // (it limits), through blocks shorter and longer than the look-ahead:
    // every way of cutting the blocks gives the same samples.
    auto input = noise (24000, 5, 0.2f);
    for (int click : { 3000, 3007, 9000, 15000, 15050 })
        input.left[(size_t) click] = input.right[(size_t) (click + 20)] = 1.8f;
    MasterSettings fx;
    fx.volume = 5.0f;

    // The volume settled first: its glide snaps to the target at a block's
    // end, which is meant to depend on the blocks.
    Master whole;
    whole.prepare (48000.0, 24000);
    whole.settle (fx);
    const auto reference = runMaster (whole, input, fx, 24000);
    for (int block : { 1, 7, 57, 64, 256, 1000 })
    {
        Master cut;
        cut.prepare (48000.0, 24000);
        cut.settle (fx);
        const auto output = runMaster (cut, input, fx, block);
        for (size_t i = 0; i < input.left.size(); ++i)
        {
            ASSERT_EQ (output.left[i], reference.left[i]) << "block " << block << ", sample " << i;
            ASSERT_EQ (output.right[i], reference.right[i]) << "block " << block << ", sample " << i;
        }
    }
}

TEST (Master, ExpressionGlidesToItsSquareLaw)
{
    // A steady level at unity volume; expression 64 arrives as (64/127)^2.
    Master master;
    master.prepare (48000.0, 256);
    MasterSettings fx;
    fx.volume = 5.0f;
    Stereo steady { std::vector<float> (48000, 0.5f), std::vector<float> (48000, 0.5f) };
    runMaster (master, steady, fx);

    fx.expression = (64.0f / 127.0f) * (64.0f / 127.0f);
    const auto out = runMaster (master, steady, fx);
    const int d = master.lookahead;

    const float first = out.left[(size_t) d] / 0.5f;
    EXPECT_GT (first, 0.99f) << "no jump when the expression changes";
    float biggestStep = 0.0f;
    for (size_t i = (size_t) d + 1; i < out.left.size(); ++i)
    {
        const float step = std::abs (out.left[i] - out.left[i - 1]) / 0.5f;
        biggestStep = std::max (biggestStep, step);
        ASSERT_LE (out.left[i], out.left[i - 1] + 1e-7f) << "the level falls steadily, at " << i;
    }
    EXPECT_LT (biggestStep, 0.004f);
    EXPECT_NEAR (out.left.back() / 0.5f, 0.253953f, 1e-4);
    EXPECT_NEAR (out.left[(size_t) d + 250] / 0.5f, 0.253953f + (1.0f - 0.253953f) * std::exp (-1.0f), 0.01f);
}

TEST (Master, MetersFollowTheOutput)
{
    Master master;
    master.prepare (48000.0, 256);
    MasterSettings fx;
    fx.volume = 5.0f;
    Stereo tone { std::vector<float> (4800), std::vector<float> (4800) };
    for (size_t i = 0; i < tone.left.size(); ++i)
    {
        tone.left[i] = 0.5f * (float) std::sin (kTwoPi * 1000.0 * (double) i / 48000.0);
        tone.right[i] = 0.25f * tone.left[i];
    }
    runMaster (master, tone, fx, 4800); // the volume glides to unity
    runMaster (master, tone, fx, 4800);
    EXPECT_NEAR (master.peak[0], 0.5f, 1e-3f);
    EXPECT_NEAR (master.peak[1], 0.125f, 1e-3f);
    EXPECT_NEAR (master.rms, 0.5 * (0.5 + 0.125) / std::sqrt (2.0), 5e-3);
    EXPECT_EQ (master.reduction, 0.0f);

    // Silence: once the look-ahead line has emptied, the peaks fall by 0.92
    // per block and the RMS is zero.
    Stereo silence { std::vector<float> (256, 0.0f), std::vector<float> (256, 0.0f) };
    runMaster (master, silence, fx);
    const float before = master.peak[0];
    runMaster (master, silence, fx);
    EXPECT_NEAR (master.peak[0], 0.92f * before, 1e-4f);
    runMaster (master, silence, fx);
    EXPECT_NEAR (master.peak[0], 0.92f * 0.92f * before, 1e-4f);
    EXPECT_EQ (master.rms, 0.0f);
}

TEST (Master, EngineReportsTheLookAheadAsItsLatency)
{
    struct Case { double rate; bool highQuality; int latency; };
    for (const auto c : { Case { 44100.0, false, 53 }, Case { 44100.0, true, 53 + 19 }, Case { 48000.0, false, 58 },
                          Case { 48000.0, true, 58 + 19 }, Case { 96000.0, true, 115 }, Case { 8000.0, false, 10 },
                          Case { 4000.0, false, 8 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, high quality " << c.highQuality);
        dsp::Engine engine;
        engine.prepare (c.rate, 256, c.highQuality);
        EXPECT_EQ (engine.latencySamples(), c.latency);
        EXPECT_EQ (engine.master.lookahead, Master::lookaheadFor (c.rate));

        // And on the signal: an impulse through the master leaves it that late.
        Master master;
        master.prepare (c.rate, 256);
        Stereo impulse { std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f) };
        impulse.left[3] = impulse.right[3] = 0.5f;
        const auto out = runMaster (master, impulse, MasterSettings {});
        const auto peak = std::max_element (out.left.begin(), out.left.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((int) (peak - out.left.begin()) - 3, master.lookahead);
    }
}

TEST (Master, ExpressionFromTheKeyboardReachesTheOutput)
{
    // CC 11 at 64 through the whole engine: the same note with and without
    // the controller, compared over the same stretch of its decay.
    EngineRig open, pressed;
    pressed.render (64, { { 0, cc (11, 64) } });
    open.render (64);
    const auto a = open.render (24000, { { 0, noteOn (60, 100) } });
    const auto b = pressed.render (24000, { { 0, noteOn (60, 100) } });
    const double ratio = rmsOf (b, 12000, 24000) / rmsOf (a, 12000, 24000);
    EXPECT_NEAR (ratio, 0.253953, 2e-3);
}

} // namespace
} // namespace sv::test
