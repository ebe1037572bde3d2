// Voice: velocity, pitch, envelopes, the TINE and REED piano models and the
// silence rule, tested on rendered signals against their formulas.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"
#include "dsp/engine/Voice.h"
#include "model/Params.h"

namespace sv::dsp
{
namespace
{

using test::cents;
using test::dB;
using test::peakIn;
using test::toneMagnitude;
using test::VoiceRig;
using test::zeroCrossingHzIn;

/** A TINE setup whose output crosses zero exactly with the fundamental's velocity:
    no bell, no beat depth, a small swing around a positive pickup offset. */
void plainTine (VoiceRig& rig)
{
    rig.set (local::tn_bell, 0.0f);
    rig.set (local::tn_beat, 0.0f);
    rig.set (local::tn_bark, 0.0f);
    rig.set (local::tn_keyoff, 0.0f);
}

//==============================================================================
struct VelocityCase
{
    int curve;
    float amount, velocity, expected;
};

TEST (VoiceVelocity, CurvesAndAmountGiveTheVelocityGain)
{
    const VelocityCase cases[] = {
        { 1, 0.0f, 0.1f, 1.0f },                                 // amount 0: full strength
        { 0, 0.0f, 0.0f, 1.0f },
        { 3, 1.0f, 0.2f, 0.85f },                                // FIXED, full amount
        { 3, 1.0f, 1.0f, 0.85f },
        { 1, 1.0f, 0.5f, 0.5f },                                 // NORMAL
        { 0, 1.0f, 0.5f, std::pow (0.5f, 0.6f) },                // SOFT
        { 2, 1.0f, 0.5f, std::pow (0.5f, 1.6f) },                // HARD
        { 1, 0.7f, 0.5f, 1.0f - 0.7f * 0.5f },                   // partial amount
        { 2, 0.5f, 0.25f, 1.0f - 0.5f * (1.0f - std::pow (0.25f, 1.6f)) },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.context.velocityCurve = c.curve;
        rig.set (local::velocity, c.amount);
        rig.start (kTine, 60, c.velocity);
        EXPECT_NEAR (rig.voice.velGain, c.expected, 1e-5f)
            << "curve " << c.curve << " amount " << c.amount << " velocity " << c.velocity;
    }
}

TEST (VoiceVelocity, AmountZeroRendersEveryVelocityAlike)
{
    VoiceRig soft, hard;
    soft.set (local::velocity, 0.0f);
    hard.set (local::velocity, 0.0f);
    soft.start (kTine, 60, 0.1f);
    hard.start (kTine, 60, 1.0f);
    EXPECT_EQ (soft.render (0.05), hard.render (0.05));

    VoiceRig quiet; // with the default amount, velocity does change the sound
    quiet.start (kTine, 60, 0.1f);
    VoiceRig loud;
    loud.start (kTine, 60, 1.0f);
    EXPECT_LT (peakIn (quiet.render (0.1), 48000, 0.02, 0.1) * 2.0f, peakIn (loud.render (0.1), 48000, 0.02, 0.1));
}

//==============================================================================
TEST (VoiceAttack, NaturalStartsAtFullLevelAndLongerAttacksRampLinearly)
{
    // Identical noise seeds make the voices identical except for the attack gain.
    VoiceRig natural, naturalEdge, ramped;
    natural.set (local::attack, 0.001f);
    naturalEdge.set (local::attack, 0.0015f);
    ramped.set (local::attack, 0.002f);
    natural.start (kTine, 64);
    naturalEdge.start (kTine, 64);
    ramped.start (kTine, 64);

    const auto a = natural.render (0.01);
    EXPECT_EQ (a, naturalEdge.render (0.01));
    const auto b = ramped.render (0.01);

    const int rampSamples = 96; // 2 ms at 48 kHz
    int checked = 0;
    for (int i = 0; i < (int) a.size(); ++i)
    {
        if (std::abs (a[(size_t) i]) < 1e-4f)
            continue;
        const float expected = std::min ((float) (i + 1) / rampSamples, 1.0f);
        EXPECT_NEAR (b[(size_t) i] / a[(size_t) i], expected, 2e-3f) << "sample " << i;
        ++checked;
    }
    EXPECT_GT (checked, 300);
}

//==============================================================================
struct PitchCase
{
    int note;
    float tuneCents, masterTune, rate;
};

TEST (VoiceTine, FundamentalFollowsTheTuningFormula)
{
    const PitchCase cases[] = {
        { 69, 0.0f, 440.0f, 48000.0f },
        { 36, 0.0f, 440.0f, 44100.0f },
        { 60, 50.0f, 440.0f, 48000.0f },
        { 60, -50.0f, 430.0f, 96000.0f },
        { 84, 17.0f, 450.0f, 48000.0f },
        { 96, 0.0f, 440.0f, 44100.0f },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig (c.rate);
        plainTine (rig);
        rig.set (local::tune, c.tuneCents);
        rig.context.tuneRatio = c.masterTune / 440.0f;
        rig.start (kTine, c.note);
        const auto x = rig.render (1.1);
        const double expected = c.masterTune * std::pow (2.0, (c.note - 69 + c.tuneCents / 100.0) / 12.0);
        EXPECT_NEAR (cents (zeroCrossingHzIn (x, c.rate, 0.05, 1.05), expected), 0.0, 2.0)
            << "note " << c.note << " tune " << c.tuneCents << " master " << c.masterTune;
    }
}

TEST (VoiceTine, BellPartialIsMutedWhenItWouldPassTheAliasLimit)
{
    // MIDI 108: the bell sits at 4.6 x 4186 Hz = 19.26 kHz, above 0.42 x 44.1 kHz
    // but below 0.42 x 48 kHz.
    const double bellHz = 4.6 * 440.0 * std::pow (2.0, 39.0 / 12.0);
    double magnitude[2] {};
    const float rates[2] { 44100.0f, 48000.0f };
    for (int i = 0; i < 2; ++i)
    {
        VoiceRig rig (rates[i]);
        rig.set (local::tn_bell, 1.0f);
        rig.start (kTine, 108);
        magnitude[i] = toneMagnitude (rig.render (0.1), rates[i], bellHz, 0.02, 0.07);
    }
    EXPECT_GT (magnitude[1], 1e-3);
    EXPECT_LT (magnitude[0], magnitude[1] * 1e-3);
}

TEST (VoiceTine, BendMovesAHeldNoteWithoutRestartingIt)
{
    VoiceRig rig;
    plainTine (rig);
    rig.start (kTine, 69);
    // Stop a quarter cycle past a whole number of cycles: the tine is at full
    // displacement and the pickup output (its velocity) is near zero, where a
    // restarted phasor (displacement 0, full velocity) would jump to full level.
    const auto before = rig.renderSamples (24000 + 27);

    rig.context.bendSemitones[0] = 2.0f;
    const auto after = rig.render (0.5);

    EXPECT_NEAR (cents (zeroCrossingHzIn (before, 48000, 0.1, 0.5), 440.0), 0.0, 2.0);
    EXPECT_NEAR (cents (zeroCrossingHzIn (after, 48000, 0.0, 0.5), 440.0 * std::pow (2.0, 2.0 / 12.0)), 0.0, 2.0);

    const float levelBefore = peakIn (before, 48000, 0.45, 0.5);
    const float levelAfter = peakIn (after, 48000, 0.0, 0.05);
    EXPECT_LT (std::abs (before.back()), 0.1f * levelBefore);
    EXPECT_LT (std::abs (after[0] - before.back()), 0.1f * levelBefore);
    // The level carries on; the pickup reads velocity, so a higher pitch reads
    // slightly louder (x 2^(2/12)), but a fresh strike would be far louder.
    EXPECT_GT (levelAfter, levelBefore * 0.95f);
    EXPECT_LT (levelAfter, levelBefore * 1.25f);
}

TEST (VoiceTine, TuningChangesReachAHeldNoteOnlyWhenTheBendMoves)
{
    VoiceRig rig;
    plainTine (rig);
    rig.start (kTine, 69);
    rig.render (0.05);

    rig.set (local::tune, 50.0f);
    rig.context.tuneRatio = 450.0f / 440.0f;
    const auto unchanged = rig.render (0.5);
    EXPECT_NEAR (cents (zeroCrossingHzIn (unchanged, 48000, 0.0, 0.5), 440.0), 0.0, 2.0);

    rig.context.bendSemitones[0] = 0.01f;
    const auto retuned = rig.render (0.5);
    const double expected = 450.0 * std::pow (2.0, (0.5 + 0.01) / 12.0);
    EXPECT_NEAR (cents (zeroCrossingHzIn (retuned, 48000, 0.0, 0.5), expected), 0.0, 2.0);
}

struct ReleaseCase
{
    float release, dampTime;
};

TEST (VoiceTine, ReleaseDampsWithTheReleaseScaledDamperTime)
{
    // tn_damper 0: 50 ms for 60 dB, scaled x8 / /8 by the release setting.
    const ReleaseCase cases[] = { { 0.0f, 0.05f }, { 1.0f, 0.4f }, { -1.0f, 0.00625f } };
    for (const auto& c : cases)
    {
        VoiceRig rig (96000.0f);
        plainTine (rig);
        rig.set (local::velocity, 1.0f); // quiet note: the pickup stays close to linear
        rig.set (local::tn_damper, 0.0f);
        rig.set (local::release, c.release);
        rig.start (kTine, 81, 0.2f);
        rig.render (0.1);
        rig.voice.release (rig.snapshot);
        const auto x = rig.render (3.0 * c.dampTime);

        // Peaks over windows of 1.5 periods, 0.4 x the damper time apart: 24 dB.
        const double window = 1.5 / 880.0, gap = 0.4 * c.dampTime, first = 0.1 * c.dampTime;
        const double drop = dB (peakIn (x, 96000, first, first + window)
                                / peakIn (x, 96000, first + gap, first + gap + window));
        EXPECT_NEAR (drop, 24.0, 2.5) << "release " << c.release;
    }
}

TEST (VoiceTine, NotesStartedInTheSameSlotBeatDifferently)
{
    VoiceRig rig;
    rig.set (local::tn_beat, 1.0f);
    rig.start (kTine, 60);
    const float first = rig.voice.bank.ratio[1];
    rig.start (kTine, 60);
    const float second = rig.voice.bank.ratio[1];
    EXPECT_NE (first, second);
    for (float r : { first, second })
    {
        EXPECT_GE (r, 1.0007f + 0.0035f * 0.8f - 1e-6f);
        EXPECT_LE (r, 1.0007f + 0.0035f * 1.2f + 1e-6f);
    }
}

//==============================================================================
TEST (VoiceReed, HardNotesStayFiniteAndBounded)
{
    for (float rate : { 44100.0f, 192000.0f })
    {
        for (int note : { 21, 60, 108 })
        {
            VoiceRig rig (rate);
            rig.set (local::rd_bite, 1.0f);
            rig.set (local::rd_buzz, 1.0f);
            rig.set (local::rd_reed, 1.0f);
            rig.set (local::rd_hammer, 1.0f);
            rig.set (local::rd_keyoff, 1.0f);
            rig.start (kReed, note, 1.0f);
            auto x = rig.render (0.3);
            rig.voice.release (rig.snapshot);
            const auto tail = rig.render (0.3);
            x.insert (x.end(), tail.begin(), tail.end());
            float peak = 0.0f;
            for (float s : x)
            {
                ASSERT_TRUE (std::isfinite (s));
                peak = std::max (peak, std::abs (s));
            }
            EXPECT_LT (peak, 1.0f) << "note " << note << " rate " << rate;
            EXPECT_GT (peak, 0.05f) << "note " << note << " rate " << rate;
        }
    }
}

TEST (VoiceReed, AttackTransientDiesWithinItsShortDecay)
{
    // Two voices alike except for the transient partial: their difference is the
    // transient's contribution, loud at the strike and gone after 0.3 s.
    VoiceRig with, without;
    with.set (local::rd_reed, 1.0f);
    without.set (local::rd_reed, 0.0f);
    with.start (kReed, 60);
    without.start (kReed, 60);
    const auto a = with.render (0.4), b = without.render (0.4);
    std::vector<float> diff (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        diff[i] = a[i] - b[i];
    const float early = peakIn (diff, 48000, 0.0, 0.02);
    EXPECT_GT (early, 0.01f);
    EXPECT_LT (peakIn (diff, 48000, 0.3, 0.4), early * 1e-3f);
    // The fundamental itself is still ringing.
    EXPECT_GT (peakIn (b, 48000, 0.3, 0.4), 0.05f);
}

//==============================================================================
TEST (VoiceLifecycle, KillFadesToZeroWithinFourMilliseconds)
{
    for (float rate : { 44100.0f, 96000.0f, 192000.0f })
    {
        VoiceRig rig (rate);
        rig.start (kTine, 60);
        const auto before = rig.render (0.05);
        rig.voice.kill();
        EXPECT_TRUE (rig.voice.released && rig.voice.killed);
        const auto x = rig.render (0.01);
        const size_t fade = (size_t) std::ceil (0.004 * rate);
        EXPECT_FALSE (rig.voice.active);
        EXPECT_LT (std::abs (x[0]), peakIn (before, rate, 0.04, 0.05) * 1.05f);
        for (size_t i = fade; i < x.size(); ++i)
            ASSERT_EQ (x[i], 0.0f) << "rate " << rate << " sample " << i;
        // Linear fade: halfway through, at most about half the level remains.
        EXPECT_LT (peakIn (x, rate, 0.002, 0.004), peakIn (before, rate, 0.04, 0.05) * 0.55f);
    }
}

TEST (VoiceLifecycle, SilenceRuleFreesADecayedVoice)
{
    VoiceRig rig;
    rig.set (local::tn_damper, 0.0f);
    rig.start (kTine, 60);
    rig.render (0.2);
    EXPECT_TRUE (rig.voice.active);
    rig.voice.release (rig.snapshot);

    // 50 ms damper: from about -6 dBFS to the 2e-5 floor in ~70 ms, then 50 ms of quiet.
    int runs = 0;
    float lastLevel = 1.0f;
    std::vector<float> out (kMaxRunLength);
    while (rig.voice.active && runs < 48000)
    {
        lastLevel = rig.voice.level;
        rig.voice.render (out.data(), kMaxRunLength, rig.snapshot, rig.context);
        ++runs;
    }
    const double seconds = runs * kMaxRunLength / 48000.0;
    EXPECT_FALSE (rig.voice.active);
    EXPECT_GT (seconds, 0.1);
    EXPECT_LT (seconds, 0.25);
    EXPECT_LT (lastLevel, 2e-5f);

    // Released again and rendered: stays off and adds nothing.
    rig.voice.release (rig.snapshot);
    std::fill (out.begin(), out.end(), 0.0f);
    rig.voice.render (out.data(), kMaxRunLength, rig.snapshot, rig.context);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f);
}

TEST (VoiceLifecycle, HeldNotesOfSustainingEnginesWaitForTheirRelease)
{
    // Held TINE, REED, MALLET and CLAV notes ring for a second at least; the
    // organ and string voices sound until released.
    struct Case
    {
        int engine;
        bool activeAfterOneSecond;
    };
    const Case cases[] = { { kTine, true }, { kReed, true }, { kDrawbar, true }, { kStrings, true },
                           { kMallet, true }, { kClav, true } };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.start (c.engine, 60);
        rig.render (1.0);
        EXPECT_EQ (rig.voice.active, c.activeAfterOneSecond) << "engine " << c.engine;
        if (c.engine == kDrawbar || c.engine == kStrings)
        {
            rig.voice.release (rig.snapshot);
            rig.render (1.5); // the organ fades in ms, the strings over their 0.8 s fade
            EXPECT_FALSE (rig.voice.active) << "engine " << c.engine;
        }
    }
}

//==============================================================================
TEST (VoiceExtremes, AllSettingsAtTheirLimitsStayFinite)
{
    const auto& table = params();
    for (bool atMax : { false, true })
    {
        for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        {
            for (int engine = 0; engine < kNumEngineTypes; ++engine)
            {
                for (int note : { 0, 127 })
                {
                    // A 4096-sample string line at every rate, as this sweep was
                    // settled with (twice the engine's at 44.1 and 48 kHz).
                    VoiceRig rig (rate, test::kVoiceSeed, 4096);
                    for (int i = 0; i < kNumParams; ++i)
                        rig.snapshot.values[(size_t) i] = atMax ? table[(size_t) i].maxValue : table[(size_t) i].minValue;
                    rig.snapshot.values[(size_t) local::engine] = (float) engine;
                    rig.context.tuneRatio = rig.snapshot[row::kb_tune] / 440.0f;
                    rig.context.velocityCurve = (int) rig.snapshot[row::kb_velcurve];
                    rig.context.bendSemitones[0] = atMax ? 12.0f : -12.0f;

                    for (float velocity : { 0.0f, 1.0f / 127.0f, 1.0f })
                    {
                        rig.start (engine, note, velocity);
                        auto x = rig.render (0.05);
                        rig.context.bendSemitones[0] = -rig.context.bendSemitones[0];
                        const auto held = rig.render (0.05);
                        rig.voice.release (rig.snapshot);
                        const auto tail = rig.render (0.1);
                        x.insert (x.end(), held.begin(), held.end());
                        x.insert (x.end(), tail.begin(), tail.end());
                        for (float s : x)
                        {
                            ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 4.0f)
                                << "engine " << engine << " note " << note << " rate " << rate
                                << (atMax ? " max" : " min") << " velocity " << velocity;
                        }
                        ASSERT_TRUE (std::isfinite (rig.voice.level));
                    }
                }
            }
        }
    }
}

//==============================================================================
TEST (VoiceHelpers, BurstWindowTracksTheHalfSineOverLongBursts)
{
    for (int length : { 1, 7, 96, 2304 })
    {
        HalfSineWindow w;
        w.start (length);
        for (int j = 0; j < length; ++j)
            ASSERT_NEAR (w.next(), std::sin (j * M_PI / length), 1e-4) << "length " << length << " j " << j;
    }
}

} // namespace
} // namespace sv::dsp

namespace sv::dsp
{
namespace
{
// The partial bank runs four samples per step; runs of every length, in a
// ragged order, must follow z(t) = a exp((-lambda + i omega) t) where one run
// hands over to the next, and over seconds without drifting (a sample taken
// from the wrong lane is off by ~1e-3 here).
TEST (VoiceHelpers, PartialBankFollowsTheDecayingPhasorAcrossRunsOfEveryLength)
{
    Voice voice;
    voice.prepare (96000.0f, 1u, 16);
    voice.frequency = 65.4f;
    voice.bank.count = 3;
    const float ratios[] = { 1.0f, 1.0021f, 31.7f };
    const float decays[] = { 20.0f, 3.0f, 0.4f };
    const float amps[] = { 0.6f, 0.2f, 0.05f };
    for (int k = 0; k < 3; ++k)
    {
        voice.bank.ratio[k] = ratios[k];
        voice.bank.decayTime[k] = decays[k];
        voice.bank.amplitude[k] = amps[k];
    }
    voice.setupPartials();

    // Reference in double, from the float coefficients the bank was given.
    std::complex<double> z[3], w[3];
    for (int k = 0; k < 3; ++k)
    {
        const Partial& p = voice.bank.partials[(size_t) k];
        z[k] = { p.re, p.im };
        w[k] = std::complex<double> (p.cos, p.sin) * (double) p.decay;
    }

    float displacement[kMaxRunLength], speed[kMaxRunLength];
    long t = 0;
    for (int run = 0; t < 96000 * 2; ++run)
    {
        const int n = 1 + (run * 7) % kMaxRunLength; // 1, 8, 15, ... 32, 7, ...
        voice.renderPartials (displacement, speed, n);
        for (int i = 0; i < n; ++i, ++t)
        {
            double d = 0.0, v = 0.0;
            for (int k = 0; k < 3; ++k)
            {
                z[k] *= w[k];
                d += z[k].imag();
                v += voice.bank.partials[(size_t) k].step * z[k].real();
            }
            ASSERT_NEAR (displacement[i], d, 1e-5) << "sample " << t << " run length " << n;
            ASSERT_NEAR (speed[i], v, 1e-5) << "sample " << t << " run length " << n;
        }
    }
}
} // namespace
} // namespace sv::dsp
