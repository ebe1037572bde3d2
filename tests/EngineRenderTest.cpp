// Rendering frame of the engine: sample-accurate note starts at any block
// size and voice rate, the decimator's delay at the double voice rate, the
// rate rule for high quality, the idle bypass, and finite output for every
// parameter at its extremes.

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"

namespace sv::test
{
namespace
{

using dsp::Engine;

// ---------------------------------------------------------------------------

class EngineTiming : public testing::TestWithParam<std::tuple<bool, int>>
{
};

TEST_P (EngineTiming, NoteStartsAtItsOwnSample)
{
    const auto [highQuality, blockSize] = GetParam();
    constexpr int kLength = 2048;

    // The reverb (on by default) is stereo and its modulation runs from the
    // prepare on, so a note's tail depends on when it starts: measured dry.
    EngineRig reference (48000.0, 512, highQuality);
    reference.set (row::rv_on, 0.0f);
    const auto ref = reference.render (kLength, { { 0, noteOn (60, 90) } });
    ASSERT_GT (peakOf (ref), 0.01f);
    if (! highQuality)
    {
        // The limiter's look-ahead is the only delay at the plain voice rate.
        const int latency = reference.engine->latencySamples();
        ASSERT_EQ (peakOf (ref, 0, latency), 0.0f);
        ASSERT_NE (ref[(size_t) latency], 0.0f) << "a note sounds from its first sample after the look-ahead";
    }

    for (const int offset : { 1, 13, 32, 100, 301 })
    {
        SCOPED_TRACE (testing::Message() << "note at sample " << offset);
        EngineRig rig (48000.0, blockSize, highQuality);
        rig.set (row::rv_on, 0.0f);
        const auto out = rig.render (offset + kLength, { { offset, noteOn (60, 90) } });

        for (int i = 0; i < offset; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "sound before the note at sample " << i;

        float worst = 0.0f;
        for (int i = 0; i < kLength; ++i)
            worst = std::max (worst, std::abs (out[(size_t) (offset + i)] - ref[(size_t) i]));
        EXPECT_LT (worst, 1e-5f) << "the note must start exactly at its sample";
        EXPECT_EQ (out, rig.right) << "a centred part without stereo effects is the same on both sides";
    }
}

INSTANTIATE_TEST_SUITE_P (EngineBlockSizes, EngineTiming,
                          testing::Combine (testing::Bool(), testing::Values (16, 17, 64, 100, 512)),
                          [] (const testing::TestParamInfo<std::tuple<bool, int>>& info)
                          {
                              return std::string (std::get<0> (info.param) ? "HighQuality" : "Normal")
                                     + "Block" + std::to_string (std::get<1> (info.param));
                          });

TEST (EngineLatency, HighQualityOutputLagsByNineteenSamples)
{
    // The same note at 44.1 kHz and at 88.2 kHz: the decimated signal must
    // line up with the plain one 19 host samples later, at the same level.
    // Both carry the limiter's 53-sample look-ahead on top.
    EngineRig plain (44100.0, 256, false);
    EngineRig doubled (44100.0, 256, true);
    ASSERT_EQ (plain.engine->latencySamples(), 53);
    ASSERT_EQ (doubled.engine->latencySamples(), 53 + 19);

    const auto a = plain.render (8192, { { 0, noteOn (57, 100) } });
    const auto b = doubled.render (8192, { { 0, noteOn (57, 100) } });

    int bestLag = -1;
    double best = -1e30;
    for (int lag = 0; lag <= 40; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < 8192; ++i)
            sum += (double) a[(size_t) i] * b[(size_t) (i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 19);

    EXPECT_NEAR (dB (rmsOf (b, 1024) / rmsOf (a, 1024)), 0.0, 1.0);
}

// ---------------------------------------------------------------------------

TEST (EngineRates, HighQualityDoublesTheVoiceRateOnlyBelow71424Hz)
{
    // Latency: the limiter's look-ahead (1.2 ms rounded) plus 19 samples of decimator at the double rate.
    struct Case { double rate; bool highQuality; int oversampling; int latency; };
    for (const auto c : { Case { 44100.0, true, 2, 53 + 19 }, Case { 48000.0, true, 2, 58 + 19 },
                          Case { 71423.0, true, 2, 86 + 19 }, Case { 71424.0, true, 1, 86 }, Case { 96000.0, true, 1, 115 },
                          Case { 44100.0, false, 1, 53 }, Case { 96000.0, false, 1, 115 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, high quality " << c.highQuality);
        Engine engine;
        engine.prepare (c.rate, 128, c.highQuality);
        EXPECT_EQ (engine.oversamplingFactor(), c.oversampling);
        EXPECT_EQ (engine.latencySamples(), c.latency);
        EXPECT_FLOAT_EQ (engine.voiceContext().voiceRate, (float) (c.rate * c.oversampling));
        EXPECT_EQ (engine.voiceBuffer[0].size(), (size_t) (c.oversampling * 128 + 64));
        EXPECT_EQ (engine.partBuffer[1].size(), (size_t) (128 + 64));
        for (const auto& bus : engine.busBuffer)
            EXPECT_EQ (bus.size(), (size_t) (128 + 64));
    }
}

TEST (EngineRates, TinyAndOversizedBlocksAreSafe)
{
    EngineRig rig (48000.0, 8);
    EXPECT_EQ (rig.engine->preparedBlockSize(), 16);

    // More samples than prepared: the engine renders its block and silences
    // the rest. The note is already sounding past the limiter's look-ahead.
    rig.render (128, { { 0, noteOn (60) } });
    std::vector<float> left (40, 1.0f), right (40, 1.0f);
    juce::MidiBuffer midi;
    rig.engine->process (left.data(), right.data(), 40, midi, rig.snapshot, rig.host);
    EXPECT_GT (peakOf (left, 0, 16), 0.0f);
    EXPECT_EQ (peakOf (left, 16), 0.0f);
    EXPECT_EQ (peakOf (right, 16), 0.0f);

    // Events past the end of a call take effect at its last sample.
    EngineRig late (48000.0, 64);
    late.render (64, { { 0, noteOn (60) } });
    juce::MidiBuffer past;
    past.addEvent (noteOff (60), 500);
    std::vector<float> l (64), r (64);
    late.engine->process (l.data(), r.data(), 64, past, late.snapshot, late.host);
    EXPECT_EQ (late.voiceState(), "U60r");
}

TEST (EngineRates, UnpreparedEngineIsSilent)
{
    Engine engine;
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60), 0);
    engine.process (left.data(), right.data(), 64, midi, Snapshot::defaults(), dsp::HostInfo {});
    EXPECT_EQ (peakOf (left), 0.0f);
    EXPECT_EQ (peakOf (right), 0.0f);
}

// ---------------------------------------------------------------------------

TEST (EngineIdle, GoesIdleAfterOneAndAHalfSecondsAndWakesInTheSameBlock)
{
    // Without the default reverb, whose tail would keep the output above the
    // silence threshold for a few seconds more.
    EngineRig rig (48000.0, 256);
    rig.set (row::rv_on, 0.0f);
    rig.render (4800, { { 0, noteOn (60) }, { 2400, noteOff (60) } });

    ASSERT_TRUE (rig.renderUntilNoVoices()) << "the released note never ended";

    rig.render (67200); // 1.4 s: not yet idle
    EXPECT_FALSE (rig.engine->isIdle());
    rig.render (7680);  // past 1.5 s
    EXPECT_TRUE (rig.engine->isIdle());

    const auto quiet = rig.render (48000);
    EXPECT_EQ (peakOf (quiet), 0.0f);
    EXPECT_EQ (peakOf (rig.right), 0.0f);
    EXPECT_TRUE (rig.engine->isIdle());

    // A note played into the idle engine sounds from its own sample in that block.
    const auto woken = rig.render (256, { { 100, noteOn (64) } });
    EXPECT_FALSE (rig.engine->isIdle());
    EXPECT_EQ (peakOf (woken, 0, 100), 0.0f);
    EXPECT_GT (peakOf (woken, 100), 0.001f);
}

TEST (EngineIdle, AFreshEngineIdlesFromItsFirstBlockAndWakesWithItsEffectsAsSet)
{
    // Chorus, echo and reverb on and the master 20 dB down: a fresh engine
    // has nothing to play, so it idles from its first block; the note that
    // wakes it hears every effect and the master volume at their settings
    // from its first sample, not fading in from where prepare left them.
    auto setUp = [] (EngineRig& rig, float volume)
    {
        rig.set (row::ch_on, 1.0f);
        rig.set (row::ch_mix, 0.6f);
        rig.set (row::ec_on, 1.0f);
        rig.set (row::mst_volume, volume);
    };
    EngineRig quiet, loud;
    setUp (quiet, -23.0f);
    setUp (loud, -3.0f);

    const auto silence = quiet.render (256);
    EXPECT_TRUE (quiet.engine->isIdle());
    EXPECT_EQ (peakOf (silence), 0.0f);

    // The same note after a second of idling on both: the modulations ran
    // on alike, and everything after the voices is linear at these levels,
    // so the two volumes give 20 dB from the very first milliseconds.
    quiet.render (48000 - 256);
    loud.render (48000);
    const auto soft = quiet.render (4800, { { 0, noteOn (60) } });
    EXPECT_FALSE (quiet.engine->isIdle());
    const auto full = loud.render (4800, { { 0, noteOn (60) } });
    EXPECT_NEAR (dB (rmsOf (soft, 0, 480) / rmsOf (full, 0, 480)), -20.0, 0.05);
    EXPECT_NEAR (dB (rmsOf (soft, 480) / rmsOf (full, 480)), -20.0, 0.05);
}

TEST (EnginePartRest, AQuietPartRestsAfterHalfASecondAndWakesForTheNextNote)
{
    EngineRig rig (48000.0, 256);
    rig.set (row::rv_on, 0.0f);
    const auto fresh = [&]
    {
        EngineRig reference (48000.0, 256);
        reference.set (row::rv_on, 0.0f);
        return reference.render (2304, { { 100, noteOn (64) } });
    }();

    rig.render (4800, { { 0, noteOn (60) }, { 2400, noteOff (60) } });
    ASSERT_TRUE (rig.renderUntilNoVoices()) << "the released note never ended";

    rig.render (19200); // 0.4 s: the chain may still ring
    EXPECT_FALSE (rig.engine->isPartResting (0));
    rig.render (9600);  // past 0.5 s, well before the whole engine goes idle
    EXPECT_TRUE (rig.engine->isPartResting (0));
    EXPECT_FALSE (rig.engine->isIdle());

    // The next note sounds from its own sample, as loud as on a fresh engine.
    const auto woken = rig.render (2304, { { 100, noteOn (64) } });
    EXPECT_FALSE (rig.engine->isPartResting (0));
    EXPECT_EQ (peakOf (woken, 0, 100), 0.0f);
    EXPECT_NEAR (dB (rmsOf (woken, 100) / rmsOf (fresh, 100)), 0.0, 0.5);

    // A note that starts and is silenced within one block of a resting part is still heard.
    rig.render (256, { { 0, cc (120, 0) } });
    rig.render (48000);
    ASSERT_TRUE (rig.engine->isPartResting (0));
    const auto blip = rig.render (512, { { 10, noteOn (64) }, { 40, cc (120, 0) } });
    EXPECT_EQ (rig.activeSlots(), 0);
    EXPECT_GT (peakOf (blip, 10), 0.001f);
}

// ---------------------------------------------------------------------------

class EngineRobustness : public testing::TestWithParam<std::tuple<double, bool>>
{
};

/** The engine a per-part row belongs to, or -1 for the common and global rows. */
int engineOfRow (int row)
{
    if (row >= kGlobalBase)
        return -1;
    const int local = row % kPartParams;
    if (local < local::tn_bell) return -1;
    if (local < local::rd_bite) return sv::kTine;
    if (local < local::db_16) return sv::kReed;
    if (local < local::ml_material) return sv::kDrawbar;
    if (local < local::cl_pickup) return sv::kMallet;
    if (local < local::st_violin) return sv::kClav;
    return sv::kStrings;
}

/** Plays a chord across the keyboard with the wheels at their ends, then lets it go. */
std::vector<float> playHard (EngineRig& rig)
{
    auto out = rig.render (1536, { { 0, cc (64, 127) }, { 0, noteOn (24, 127) }, { 0, noteOn (60, 64) },
                                   { 3, noteOn (84, 1) }, { 5, noteOn (108, 127) }, { 7, noteOn (127, 127) },
                                   { 200, bend (0x3FFF) }, { 300, cc (1, 127) }, { 500, bend (0) },
                                   { 700, cc (11, 127) } });
    const auto left1 = out;
    const auto right1 = rig.right;
    auto tail = rig.render (1536, { { 0, cc (64, 0) }, { 0, noteOff (24) }, { 0, noteOff (60) }, { 0, noteOff (84) },
                                    { 0, noteOff (108) }, { 0, noteOff (127) }, { 0, bend (8192) } });
    out.insert (out.end(), right1.begin(), right1.end());
    out.insert (out.end(), tail.begin(), tail.end());
    out.insert (out.end(), rig.right.begin(), rig.right.end());
    return out;
}

/** The master's limiter and final clamp keep every output sample within full scale. */
void expectSane (const std::vector<float>& out, const std::string& what)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << what << ": sample " << i;
        ASSERT_LE (std::abs (out[i]), 1.0f) << what << ": sample " << i;
    }
}

TEST_P (EngineRobustness, OutputStaysFiniteForEveryParameterAtItsEnds)
{
    const auto [rate, highQuality] = GetParam();
    const auto& rows = params();
    EngineRig rig (rate, 256, highQuality);

    for (int row = 0; row < kNumParams; ++row)
    {
        const auto& info = rows[(size_t) row];
        for (const float value : { info.minValue, info.defaultValue, info.maxValue })
        {
            rig.engine->prepare (rate, 256, highQuality);
            rig.snapshot = Snapshot::defaults();
            rig.set (row::kb_mode, 1); // LAYER: both parts play
            if (const int engine = engineOfRow (row); engine >= 0)
                rig.set ((row / kPartParams) * kPartParams + local::engine, (float) engine);
            rig.set (row, value);
            expectSane (playHard (rig), info.id + " = " + std::to_string (value));
            if (HasFatalFailure())
                return;
        }
    }

    // Every row at its minimum, then every row at its maximum, for each engine.
    for (const bool atMax : { false, true })
    {
        for (int engine = 0; engine < sv::kNumEngineTypes; ++engine)
        {
            rig.engine->prepare (rate, 256, highQuality);
            for (int row = 0; row < kNumParams; ++row)
                rig.set (row, atMax ? rows[(size_t) row].maxValue : rows[(size_t) row].minValue);
            rig.set (row::u_on, 1.0f);
            rig.set (row::l_on, 1.0f);
            rig.set (row::kb_mode, 1);
            rig.setPart (0, local::engine, (float) engine);
            rig.setPart (1, local::engine, (float) ((engine + 3) % sv::kNumEngineTypes));
            expectSane (playHard (rig), std::string (atMax ? "all at max" : "all at min") + ", engine " + std::to_string (engine));
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_P (EngineRobustness, RandomSettingsAndNoteStreamsStayWithinFullScale)
{
    // Seeded, so a failure names a reproducible case: every row at a random
    // value of its range (stored as the processor stores it), then a random
    // stream of notes, pedal, wheels, expression and channel-mode messages,
    // with the settings moving between blocks.
    const auto [rate, highQuality] = GetParam();
    const auto& rows = params();
    std::mt19937 random (20261213u + (unsigned) rate + (highQuality ? 7u : 0u));
    auto uniform = [&random] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    EngineRig rig (rate, 256, highQuality);
    float loudest = 0.0f;
    bool limited = false;
    for (int set = 0; set < 12; ++set)
    {
        SCOPED_TRACE (testing::Message() << "parameter set " << set);
        for (int row = 0; row < kNumParams; ++row)
        {
            const auto& info = rows[(size_t) row];
            rig.set (row, sanitise (info, uniform (info.minValue, info.maxValue)));
        }
        const bool loud = set % 2 == 0;
        if (loud)
        {
            // Half the sets play both piano parts hot, to push the limiter.
            rig.set (row::kb_mode, 1.0f);
            rig.set (row::mst_volume, 6.0f);
            for (const int band : { row::eq_bass, row::eq_mid, row::eq_treble })
                rig.set (band, uniform (6.0f, 12.0f));
            for (int part = 0; part < 2; ++part)
            {
                rig.setPart (part, local::on, 1.0f);
                rig.setPart (part, local::engine, (float) integer (sv::kTine, sv::kReed));
                rig.setPart (part, local::level, 6.0f);
                rig.setPart (part, local::velocity, 0.0f); // every note at full strength
                rig.setPart (part, local::attack, 0.001f);
                rig.setPart (part, local::tone, 1.0f);
            }
        }

        for (int chunk = 0; chunk < 8; ++chunk)
        {
            std::vector<TimedMessage> events;
            for (int e = integer (0, 32); e > 0; --e)
            {
                const int at = integer (0, 2047);
                switch (integer (0, 19))
                {
                    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
                        events.push_back ({ at, noteOn (integer (0, 127), integer (1, 127)) }); break;
                    case 8: case 9: case 10: events.push_back ({ at, noteOff (integer (0, 127)) }); break;
                    case 11: case 12: events.push_back ({ at, cc (64, integer (0, 127)) }); break;
                    case 13: case 14: events.push_back ({ at, bend (integer (0, 16383)) }); break;
                    case 15: events.push_back ({ at, cc (1, integer (0, 127)) }); break;
                    case 16: case 17: events.push_back ({ at, cc (11, loud ? integer (100, 127) : integer (0, 127)) }); break;
                    case 18: events.push_back ({ at, cc (123, 0) }); break;
                    default: events.push_back ({ at, cc (120, 0) }); break;
                }
            }
            auto out = rig.render (2048, events);
            out.insert (out.end(), rig.right.begin(), rig.right.end());
            expectSane (out, "chunk " + std::to_string (chunk));
            loudest = std::max (loudest, peakOf (out));
            limited = limited || rig.engine->limiterReduction.load() > 0.0f;
            if (HasFatalFailure())
                return;

            // A few settings move between chunks, as a player turning knobs would.
            for (int k = 0; k < 6; ++k)
            {
                const int row = integer (0, kNumParams - 1);
                const auto& info = rows[(size_t) row];
                rig.set (row, sanitise (info, uniform (info.minValue, info.maxValue)));
            }
        }
    }

    // The streams must have driven the output into the limiter, or the bound was never tested.
    EXPECT_TRUE (limited);
    EXPECT_GT (loudest, 0.9f);
}

INSTANTIATE_TEST_SUITE_P (EngineRates, EngineRobustness,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Bool()),
                          [] (const testing::TestParamInfo<std::tuple<double, bool>>& info)
                          {
                              return std::to_string ((int) std::get<0> (info.param))
                                     + (std::get<1> (info.param) ? "HighQuality" : "Normal");
                          });

} // namespace
} // namespace sv::test
