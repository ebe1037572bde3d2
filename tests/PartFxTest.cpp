// The per-part chain, measured on rendered signals: level, pan, bus routing
// and sends; the tremolo shapes and the vibes motor; the tone bypass; the
// organ chorus mix; the reed body; and the colour stages starting empty when
// the part's engine changes.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/effects/PartFx.h"
#include "dsp/engine/Tables.h"
#include "dsp/models/StringEnsemble.h"
#include "dsp/engine/Voice.h"

namespace sv::test
{
namespace
{

/** One PartFx on the upper part with its six buses, fed block by block. */
struct ChainRig
{
    enum Bus { FxL = 0, FxR, DryL, DryR, Echo, Reverb, NumBuses };

    explicit ChainRig (double sampleRate = 48000.0, int blockSize = 256) : rate (sampleRate), block (blockSize)
    {
        chain.prepare (sampleRate, blockSize + 64);
        // A neutral part: centred, 0 dB, no tone filter.
        set (local::tone, 1.0f);
    }

    void set (int localRow, float value) { snapshot.values[(size_t) localRow] = value; }

    /** Runs the input through the chain in blocks and appends every bus's output. */
    void run (const std::vector<float>& input)
    {
        std::vector<float> mono (input);
        std::vector<float> bus[NumBuses];
        for (auto& b : bus)
            b.assign ((size_t) block, 0.0f);
        dsp::Buses buses { bus[FxL].data(), bus[FxR].data(), bus[DryL].data(),
                           bus[DryR].data(), bus[Echo].data(), bus[Reverb].data() };

        for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, input.size() - pos);
            for (auto& b : bus)
                std::fill (b.begin(), b.end(), 0.0f);
            chain.process (mono.data() + pos, n, 0, snapshot, buses);
            for (int k = 0; k < NumBuses; ++k)
                out[k].insert (out[k].end(), bus[k].begin(), bus[k].begin() + n);
        }
    }

    std::vector<float> out[NumBuses];
    double rate;
    int block;
    dsp::PartFx chain;
    Snapshot snapshot = Snapshot::defaults();
};

std::vector<float> sineWave (double hz, double seconds, double rate, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * (float) std::sin (kTwoPi * hz * (double) i / rate);
    return x;
}

/** The 8 Hz one-pole DC blocker at the head of the chain, by its formula. */
std::vector<float> dcBlocked (const std::vector<float>& x, double rate)
{
    std::vector<float> y (x.size());
    const float pole = 1.0f - 50.265484f / (float) rate;
    float x1 = 0.0f, y1 = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        y[i] = (x[i] - x1) + pole * y1;
        x1 = x[i];
        y1 = y[i];
    }
    return y;
}

// ---------------------------------------------------------------------------
// Level, pan, routing and sends: a steady sine, gains measured as RMS ratios.

struct LevelCase
{
    const char* name;
    std::vector<std::pair<int, float>> settings; // local rows of the upper part
    double hz;
    float left, right;    // expected gain on each side
    bool effectsBus;      // which bus carries the part
    float echo, reverb;   // expected send gains relative to the input
};

void PrintTo (const LevelCase& c, std::ostream* os) { *os << c.name; }

const float kRoot2 = std::sqrt (2.0f);

const std::vector<LevelCase>& levelCases()
{
    using namespace local;
    static const std::vector<LevelCase> cases {
        { "Unity", {}, 1000.0, 1.0f, 1.0f, true, 1.0f, 1.0f },
        { "PartOffContributesNothing", { { on, 0.0f } }, 1000.0, 0.0f, 0.0f, true, 0.0f, 0.0f },
        { "LevelMinus40IsSilence", { { level, -40.0f } }, 1000.0, 0.0f, 0.0f, true, 0.0f, 0.0f },
        { "LevelMinus39IsNot", { { level, -39.0f } }, 1000.0, 0.01122f, 0.01122f, true, 0.01122f, 0.01122f },
        { "LevelMinus6", { { level, -6.0f } }, 1000.0, 0.50119f, 0.50119f, true, 0.50119f, 0.50119f },
        { "LevelPlus6", { { level, 6.0f } }, 1000.0, 1.99526f, 1.99526f, true, 1.99526f, 1.99526f },
        { "PanHardLeft", { { pan, -1.0f } }, 1000.0, kRoot2, 0.0f, true, kRoot2 / 2, kRoot2 / 2 },
        { "PanHardRight", { { pan, 1.0f } }, 1000.0, 0.0f, kRoot2, true, kRoot2 / 2, kRoot2 / 2 },
        // Equal power: sin and cos of 3 pi / 8 at half left.
        { "PanHalfLeft", { { pan, -0.5f } }, 1000.0, 1.30656f, 0.54120f, true, 0.92388f, 0.92388f },
        { "EffectsChainOffGoesDryAndKeepsSends", { { fxbus, 0.0f }, { echo, 0.3f }, { reverb, 0.7f } },
          1000.0, 1.0f, 1.0f, false, 0.3f, 0.7f },
        { "SendsFollowTheirAmounts", { { echo, 0.0f }, { reverb, 0.25f } }, 1000.0, 1.0f, 1.0f, true, 0.0f, 0.25f },
        // The reed's body: a peaking filter at 1.1 kHz, +10 dB at full body, out of the path at 0.
        { "ReedBodyFullIsTenDecibelsAt1100Hz", { { engine, (float) sv::kReed }, { rd_body, 1.0f } },
          1100.0, 3.16228f, 3.16228f, true, 3.16228f, 3.16228f },
        { "ReedBodyZeroIsFlat", { { engine, (float) sv::kReed }, { rd_body, 0.0f } },
          1100.0, 1.0f, 1.0f, true, 1.0f, 1.0f },
        { "EnsembleZeroIsDry", { { engine, (float) sv::kStrings }, { st_ensemble, 0.0f } },
          1000.0, 1.0f, 1.0f, true, 1.0f, 1.0f },
        // The default tone (0.78): a Q 0.62 low-pass at 10.45 kHz, -11.6 dB at 15 kHz.
        { "DefaultToneDamps15kHz", { { tone, 0.78f } }, 15000.0, 0.2636f, 0.2636f, true, 0.2636f, 0.2636f },
    };
    return cases;
}

class PartFxLevels : public testing::TestWithParam<LevelCase>
{
};

TEST_P (PartFxLevels, GainsRoutingAndSendsMatchTheFormula)
{
    const auto& c = GetParam();
    ChainRig rig;
    for (const auto& [row, value] : c.settings)
        rig.set (row, value);

    const auto input = sineWave (c.hz, 0.5, rig.rate);
    rig.run (input);

    const size_t from = input.size() / 2, to = input.size();
    const double in = rmsOf (input, from, to);
    const int onL = c.effectsBus ? ChainRig::FxL : ChainRig::DryL;
    const int onR = c.effectsBus ? ChainRig::FxR : ChainRig::DryR;
    const int offL = c.effectsBus ? ChainRig::DryL : ChainRig::FxL;
    const int offR = c.effectsBus ? ChainRig::DryR : ChainRig::FxR;

    const double tolerance = 2e-3;
    EXPECT_NEAR (rmsOf (rig.out[onL], from, to) / in, c.left, tolerance * std::max (1.0f, c.left));
    EXPECT_NEAR (rmsOf (rig.out[onR], from, to) / in, c.right, tolerance * std::max (1.0f, c.right));
    EXPECT_EQ (peakOf (rig.out[offL]), 0.0f) << "the other bus must stay empty";
    EXPECT_EQ (peakOf (rig.out[offR]), 0.0f);
    EXPECT_NEAR (rmsOf (rig.out[ChainRig::Echo], from, to) / in, c.echo, tolerance * std::max (1.0f, c.echo));
    EXPECT_NEAR (rmsOf (rig.out[ChainRig::Reverb], from, to) / in, c.reverb, tolerance * std::max (1.0f, c.reverb));

    if (c.left == 0.0f && c.right == 0.0f)
    {
        // Silence means exact zeros, from the first sample.
        EXPECT_EQ (peakOf (rig.out[onL]), 0.0f);
        EXPECT_EQ (peakOf (rig.out[onR]), 0.0f);
        EXPECT_EQ (peakOf (rig.out[ChainRig::Echo]), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (PartFx, PartFxLevels, testing::ValuesIn (levelCases()),
                          [] (const testing::TestParamInfo<LevelCase>& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------
// Tremolo shapes, stereo phase and the vibes motor: the envelope of a 1 kHz
// carrier, measured per millisecond (48 samples = one carrier cycle).

struct ModulationCase
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
    double rate;        // Hz of the gain modulation
    float lowest;       // lowest gain of each channel
    bool alternate;     // channels dip alternately (true) or together (false)
};

void PrintTo (const ModulationCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ModulationCase>& modulationCases()
{
    using namespace local;
    static const std::vector<ModulationCase> cases {
        { "SineStereoAlternates", { { trem_on, 1 }, { trem_depth, 1.0f }, { trem_rate, 4.0f }, { trem_shape, 0 }, { trem_stereo, 1.0f } },
          4.0, 0.0f, true },
        { "SineMonoDipsTogether", { { trem_on, 1 }, { trem_depth, 1.0f }, { trem_rate, 4.0f }, { trem_shape, 0 }, { trem_stereo, 0.0f } },
          4.0, 0.0f, false },
        { "TriangleHalfDepth", { { trem_on, 1 }, { trem_depth, 0.5f }, { trem_rate, 6.5f }, { trem_shape, 1 }, { trem_stereo, 1.0f } },
          6.5, 0.5f, true },
        { "SquareMono", { { trem_on, 1 }, { trem_depth, 0.8f }, { trem_rate, 2.5f }, { trem_shape, 2 }, { trem_stereo, 0.0f } },
          2.5, 0.2f, false },
        { "SquareStereoFast", { { trem_on, 1 }, { trem_depth, 0.6f }, { trem_rate, 11.0f }, { trem_shape, 2 }, { trem_stereo, 1.0f } },
          11.0, 0.4f, true },
        { "VibesMotor", { { engine, (float) sv::kMallet }, { ml_motordepth, 0.6f }, { ml_motorrate, 5.0f } },
          5.0, 0.4f, false },
    };
    return cases;
}

/** Frequency of the strongest component of x between lo and hi (Hann-windowed DFT scan). */
double strongestFrequency (const std::vector<double>& x, double rate, double lo, double hi)
{
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= (double) x.size();

    double best = lo, bestMagnitude = -1.0;
    for (double f = lo; f <= hi; f += 0.01)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (kTwoPi * (double) i / (double) (x.size() - 1));
            re += w * (x[i] - mean) * std::cos (kTwoPi * f * (double) i / rate);
            im += w * (x[i] - mean) * std::sin (kTwoPi * f * (double) i / rate);
        }
        if (re * re + im * im > bestMagnitude)
        {
            bestMagnitude = re * re + im * im;
            best = f;
        }
    }
    return best;
}

class PartFxModulation : public testing::TestWithParam<ModulationCase>
{
};

TEST_P (PartFxModulation, DipsAtTheSetRateDepthAndPhase)
{
    const auto& c = GetParam();
    ChainRig rig;
    for (const auto& [row, value] : c.settings)
        rig.set (row, value);

    constexpr float kAmplitude = 0.5f;
    const auto input = sineWave (1000.0, 3.0, rig.rate, kAmplitude);
    rig.run (input);

    // Envelope: the carrier's amplitude per 1 ms, relative to the input's.
    std::vector<double> envelope[2];
    for (int side = 0; side < 2; ++side)
        for (size_t w = 0; w + 48 <= input.size(); w += 48)
            envelope[side].push_back (rmsOf (rig.out[side], w, w + 48) * std::sqrt (2.0) / kAmplitude);

    double correlation = 0.0, energy[2] {};
    double mean[2] {};
    for (int side = 0; side < 2; ++side)
    {
        for (double v : envelope[side])
            mean[side] += v;
        mean[side] /= (double) envelope[side].size();
    }
    for (size_t i = 0; i < envelope[0].size(); ++i)
    {
        const double a = envelope[0][i] - mean[0], b = envelope[1][i] - mean[1];
        correlation += a * b;
        energy[0] += a * a;
        energy[1] += b * b;
    }
    correlation /= std::sqrt (energy[0] * energy[1]);

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE (side == 0 ? "left" : "right");
        const auto [low, high] = std::minmax_element (envelope[side].begin(), envelope[side].end());
        EXPECT_NEAR (*low, c.lowest, 0.02);
        EXPECT_NEAR (*high, 1.0, 0.02);
        EXPECT_NEAR (strongestFrequency (envelope[side], 1000.0, 0.5 * c.rate, 1.5 * c.rate), c.rate, 0.03);
    }

    if (c.alternate)
        EXPECT_LT (correlation, -0.95) << "the two sides must dip alternately";
    else
        EXPECT_EQ (rig.out[ChainRig::FxL], rig.out[ChainRig::FxR]) << "the two sides must dip together";
}

INSTANTIATE_TEST_SUITE_P (PartFx, PartFxModulation, testing::ValuesIn (modulationCases()),
                          [] (const testing::TestParamInfo<ModulationCase>& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------

TEST (PartFx, ToneAtOrAbove0995LeavesTheSignalUnfiltered)
{
    // White noise through a centred 0 dB part: with the tone stage out of the
    // path, each side is exactly the DC blocker's output.
    juce::Random random (1234);
    std::vector<float> noise (24000);
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    const auto expected = dcBlocked (noise, 48000.0);

    for (const float tone : { 0.995f, 0.9999f, 1.0f })
    {
        SCOPED_TRACE (tone);
        ChainRig rig;
        rig.set (local::tone, tone);
        rig.run (noise);
        EXPECT_EQ (rig.out[ChainRig::FxL], expected);
        EXPECT_EQ (rig.out[ChainRig::FxR], expected);
    }

    // Just below, the filter (at about 21.6 kHz) is in the path.
    ChainRig rig;
    rig.set (local::tone, 0.99f);
    rig.run (noise);
    float difference = 0.0f;
    for (size_t i = 0; i < noise.size(); ++i)
        difference = std::max (difference, std::abs (rig.out[ChainRig::FxL][i] - expected[i]));
    EXPECT_GT (difference, 0.01f);
}

TEST (PartFx, OrganChorusIsTheVibratoMixedWithDryAndOneQuarterLouder)
{
    // Cn = 1.25 x (dry + Vn) / 2, sample by sample: both scanners start from the
    // same phase after prepare and sweep the same depth.
    const auto input = sineWave (440.0, 0.5, 48000.0);
    const auto dry = dcBlocked (input, 48000.0);

    for (int depth = 1; depth <= 3; ++depth)
    {
        SCOPED_TRACE (testing::Message() << "V" << depth << " / C" << depth);
        ChainRig vibrato, chorus;
        for (auto* rig : { &vibrato, &chorus })
            rig->set (local::engine, (float) sv::kDrawbar);
        vibrato.set (local::db_vib, (float) depth);
        chorus.set (local::db_vib, (float) (depth + 3));
        vibrato.run (input);
        chorus.run (input);

        const auto& v = vibrato.out[ChainRig::FxL];
        const auto& c = chorus.out[ChainRig::FxL];
        float worst = 0.0f, vibratoMovesPitch = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            worst = std::max (worst, std::abs (c[i] - 1.25f * 0.5f * (dry[i] + v[i])));
            vibratoMovesPitch = std::max (vibratoMovesPitch, std::abs (v[i] - dry[i]));
        }
        EXPECT_LT (worst, 1e-6f);
        EXPECT_GT (vibratoMovesPitch, 0.05f) << "the vibrato must be the delayed signal, not the dry one";

        // The vibrato delay sweeps from 0.6 ms (scanner phase 0) to 0.6 ms +
        // the setting's depth (phase 0.5). Found by matching eight output
        // samples against the dry signal read that far back.
        auto delayAt = [&] (size_t at)
        {
            double best = 0.0, bestError = 1e9;
            for (double ms = 0.3; ms <= 2.0; ms += 0.005)
            {
                double error = 0.0;
                for (size_t k = 0; k < 8; ++k)
                {
                    const double t = (double) (at + k) - ms * 48.0;
                    const size_t i = (size_t) t;
                    const double f = t - (double) i;
                    error += std::abs (v[at + k] - ((1.0 - f) * dry[i] + f * dry[i + 1]));
                }
                if (error < bestError)
                {
                    bestError = error;
                    best = ms;
                }
            }
            return best;
        };
        const double cycle = 48000.0 / 6.87;
        EXPECT_NEAR (delayAt ((size_t) (1.5 * cycle)), 0.6 + dsp::OrganScanner::kDepthMs[depth - 1], 0.02);
        EXPECT_NEAR (delayAt ((size_t) (2.0 * cycle)), 0.6, 0.02);
    }
}

TEST (PartFx, SwitchingTheEngineEmptiesTheColourStages)
{
    // A burst of five whole 1 kHz cycles fills a colour stage's memory; the
    // part switches to TINE for 16 samples and back. Nothing of the burst may
    // come out afterwards: a stale delay line or a ringing filter would.
    struct Case { const char* name; int engine; int row; float value; };
    for (const auto c : { Case { "strings ensemble", sv::kStrings, local::st_ensemble, 1.0f },
                          Case { "organ chorus", sv::kDrawbar, local::db_vib, 6.0f },
                          Case { "clav wah", sv::kClav, local::cl_wah, 1.0f },
                          Case { "reed body", sv::kReed, local::rd_body, 1.0f } })
    {
        SCOPED_TRACE (c.name);
        ChainRig rig (48000.0, 16);
        rig.set (c.row, c.value);
        rig.set (local::engine, (float) c.engine);

        // Cosine phase: the burst's running integral ends at zero, so the DC
        // blocker keeps no tail of it.
        std::vector<float> burst (256, 0.0f);
        for (size_t i = 0; i < 240; ++i)
            burst[i] = 0.8f * (float) std::cos (kTwoPi * 1000.0 * (double) i / 48000.0);
        rig.run (burst);
        ASSERT_GT (peakOf (rig.out[ChainRig::FxL]), 0.2f);

        rig.set (local::engine, (float) sv::kTine);
        rig.run (std::vector<float> (16, 0.0f));
        rig.set (local::engine, (float) c.engine);
        const size_t before = rig.out[ChainRig::FxL].size();
        rig.run (std::vector<float> (2048, 0.0f));

        EXPECT_LT (peakOf (rig.out[ChainRig::FxL], (int) before), 1e-3f);
        EXPECT_LT (peakOf (rig.out[ChainRig::FxR], (int) before), 1e-3f);
    }
}

TEST (PartFx, LevelAndPanChangesGlideInsteadOfJumping)
{
    ChainRig rig;
    // A DC-free steady signal: a 1 kHz sine's peaks trace the gain.
    const auto input = sineWave (1000.0, 0.2, rig.rate, 0.5f);
    rig.run (input);
    rig.set (local::level, -20.0f);
    rig.set (local::pan, 1.0f);
    const size_t from = rig.out[ChainRig::FxL].size();
    rig.run (input);

    // The left side falls from 1 towards 0 with the 0.002-per-sample smoothing:
    // after 1 ms (48 samples) it has moved only about 9 %.
    const auto& left = rig.out[ChainRig::FxL];
    EXPECT_GT (peakOf (left, (int) from, (int) from + 48), 0.45f);
    EXPECT_LT (peakOf (left, (int) from + 4000, (int) from + 4800), 0.001f);
}

} // namespace
TEST (StringEnsemble, FollowsItsThreeSweptTapsSampleBySample)
{
    // The taps' delays are exact every few samples and glide between; the
    // result stays within a hair of the three-phase ensemble worked out at
    // every sample: three taps around 10 ms, each swept by 2.8 ms at 0.63 Hz
    // and 0.35 ms at 5.3 Hz, a third of a cycle apart; the middle tap on both
    // sides at 0.6.
    constexpr float kRate = 48000.0f;
    constexpr int kLength = 24000;
    const float amount = 0.8f;
    std::vector<float> x (kLength);
    juce::Random random (3);
    for (int i = 0; i < kLength; ++i)
        x[(size_t) i] = 0.4f * std::sin (kTwoPi * 220.0f * (float) i / kRate) + 0.2f * (2.0f * random.nextFloat() - 1.0f);

    dsp::DelayLine line;
    line.prepare (2048);
    const float* table = dsp::sine();
    std::vector<float> expectedL (kLength), expectedR (kLength);
    for (int i = 0; i < kLength; ++i)
    {
        line.push (x[(size_t) i]);
        // Each sweep's phase at this sample, exact in double.
        const double slowTurns = (i + 1) * (0.63 / kRate), fastTurns = (i + 1) * (5.3 / kRate);
        const float slow = (float) (slowTurns - std::floor (slowTurns));
        const float fast = (float) (fastTurns - std::floor (fastTurns));
        float tap[3];
        for (int j = 0; j < 3; ++j)
        {
            const float ms = 10.0f + 2.8f * dsp::sineAt (table, slow + (float) j / 3.0f)
                             + 0.35f * dsp::sineAt (table, fast + (float) j / 3.0f);
            tap[j] = line.readCatmullRom (ms * kRate * 0.001f);
        }
        const float dry = x[(size_t) i] * (1.0f - 0.7f * amount);
        expectedL[(size_t) i] = dry + 0.62f * amount * (tap[0] + 0.6f * tap[1]);
        expectedR[(size_t) i] = dry + 0.62f * amount * (tap[2] + 0.6f * tap[1]);
    }

    dsp::StringEnsemble ensemble;
    ensemble.prepare (kRate);
    std::vector<float> left (kLength), right (kLength);
    constexpr int kBlocks[] { 256, 7, 100, 1, 33 };
    for (int done = 0, k = 0; done < kLength; ++k)
    {
        const int n = std::min (kBlocks[k % 5], kLength - done);
        ensemble.process (x.data() + done, left.data() + done, right.data() + done, n, amount);
        done += n;
    }
    double worst = 0.0;
    for (size_t i = 0; i < (size_t) kLength; ++i)
        worst = std::max ({ worst, (double) std::abs (left[i] - expectedL[i]), (double) std::abs (right[i] - expectedR[i]) });
    EXPECT_LT (worst, 2e-4) << "of a signal peaking near 0.6";
}

} // namespace sv::test
