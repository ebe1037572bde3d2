// The phaser: with the sweep frozen it is a fixed filter whose notches sit
// where the allpass cascade turns the phase by an odd multiple of 180 degrees,
// one notch per two stages; the right channel's sweep is offset by the stereo
// setting. Then the fade to an exact bypass, and bounded feedback.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "dsp/effects/Phaser.h"

namespace sv::test
{
namespace
{

using namespace fx;

/** Magnitude of the spectrum of ir at hz. */
double magnitude (const std::vector<float>& ir, double hz)
{
    std::complex<double> sum = 0.0, z = 1.0;
    const auto step = std::polar (1.0, -2.0 * kPi * hz / kRate);
    for (const float x : ir)
    {
        sum += (double) x * z;
        z *= step;
    }
    return std::abs (sum);
}

/** Corner of the frozen sweep at LFO position l (0..1): 160 Hz x 2^(4.6 depth l). */
double corner (double depth, double l) { return 160.0 * std::exp2 (4.6 * depth * l); }

/** Notches of `stages` equal first-order allpasses with corner fc mixed 1:1 with
    their input: each turns the phase by 2 atan(tan(w/2) / tan(pi fc / sr)), and
    the sum cancels where the total is an odd multiple of pi. */
std::vector<double> notches (int stages, double fc)
{
    std::vector<double> hz;
    const double t = std::tan (kPi * fc / kRate);
    for (int k = 0; 2 * k + 1 < stages; ++k)
        hz.push_back (kRate / kPi * std::atan (t * std::tan ((2 * k + 1) * kPi / (2.0 * stages))));
    return hz;
}

/** Between the notches, where the total turn is a whole multiple of 2 pi, the sum passes at full level. */
std::vector<double> peaks (int stages, double fc)
{
    std::vector<double> hz;
    const double t = std::tan (kPi * fc / kRate);
    for (int k = 1; 2 * k < stages; ++k)
        hz.push_back (kRate / kPi * std::atan (t * std::tan (2 * k * kPi / (2.0 * stages))));
    return hz;
}

class PhaserNotches : public ::testing::TestWithParam<int> {};

TEST_P (PhaserNotches, OneNotchPerTwoStagesWhereTheFormulaPutsThem)
{
    const int stages = GetParam();
    dsp::Phaser phaser;
    phaser.prepare (kRate, kBlock);

    dsp::Phaser::Settings fx;
    fx.on = true;
    fx.rate = 0.0f;     // frozen sweep: the LFO stays at phase 0
    fx.depth = 0.6f;
    fx.feedback = 0.0f; // no feedback: a linear filter
    fx.stages = stages;
    fx.stereo = 0.5f;   // right channel a quarter turn on: top of the sweep
    fx.mix = 1.0f;

    Stereo warmUp ((int) (0.5 * kRate)); // silence while the mix settles
    render (phaser, warmUp, fx);
    Stereo ir (4096); // the slowest pole (a = -0.95) has died away long before
    ir.l[0] = ir.r[0] = 1.0f;
    render (phaser, ir, fx);

    const double cornerLeft = corner (fx.depth, 0.5), cornerRight = corner (fx.depth, 1.0);
    for (const auto& [channel, fc] : { std::pair { &ir.l, cornerLeft }, std::pair { &ir.r, cornerRight } })
    {
        SCOPED_TRACE (fc);
        const auto expected = notches (stages, fc);
        ASSERT_EQ ((int) expected.size(), stages / 2);
        for (const double hz : expected)
            EXPECT_LT (dB (magnitude (*channel, hz)), -40.0) << "no notch at " << hz << " Hz";

        // Count the dips over the audio band on a fine logarithmic grid.
        int dips = 0;
        double before = 1.0, here = magnitude (*channel, 20.0);
        for (double hz = 20.0 * 1.003; hz < 20000.0; hz *= 1.003)
        {
            const double next = magnitude (*channel, hz);
            if (here < before && here < next && dB (here) < -20.0)
                ++dips;
            before = here;
            here = next;
        }
        EXPECT_EQ (dips, stages / 2);
        for (const double hz : peaks (stages, fc))
            EXPECT_NEAR (dB (magnitude (*channel, hz)), 0.0, 0.01) << "no full-level peak at " << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Phaser, PhaserNotches, ::testing::Values (4, 6, 8, 12));

TEST (Phaser, SweepsAtTheRate)
{
    // A 4-stage phaser whose first notch reaches 100 Hz at the top of a 1 Hz
    // sweep (the LFO's sine peaks at phase 0.25): a 100 Hz tone is quietest a
    // quarter of a second into every second.
    const double top = kRate / kPi * std::atan (std::tan (kPi * 100.0 / kRate) / std::tan (kPi / 8.0));
    dsp::Phaser phaser;
    phaser.prepare (kRate, kBlock);
    dsp::Phaser::Settings fx;
    fx.on = true;
    fx.rate = 1.0f;
    fx.depth = (float) (std::log2 (top / 160.0) / 4.6);
    fx.feedback = 0.0f;
    fx.stages = 4;
    fx.stereo = 0.0f;
    fx.mix = 1.0f;
    ASSERT_NEAR (notches (4, corner (fx.depth, 1.0))[0], 100.0, 0.01);

    const int n = (int) (3.0 * kRate);
    Stereo io = sine (n, 100.0, 0.5);
    render (phaser, io, fx);

    // Level per 10 ms window (one cycle of the tone).
    const int window = 480;
    for (int second = 1; second < 3; ++second)
    {
        double quietest = 1e9;
        int at = 0;
        for (int w = second * 100; w < (second + 1) * 100; ++w)
        {
            double e = 0.0;
            for (int i = w * window; i < (w + 1) * window; ++i)
                e += (double) io.l[(size_t) i] * io.l[(size_t) i];
            if (e < quietest)
            {
                quietest = e;
                at = w;
            }
        }
        EXPECT_NEAR ((at + 0.5) * window / kRate, second + 0.25, 0.015);
        EXPECT_LT (dB (std::sqrt (2.0 * quietest / window) / 0.5), -30.0);
    }
}

TEST (Phaser, FadesOutToAnExactBypassAndRestartsClean)
{
    dsp::Phaser phaser;
    phaser.prepare (kRate, kBlock);
    dsp::Phaser::Settings on;
    on.on = true;
    on.stages = 12;
    on.feedback = 0.9f;
    on.mix = 0.8f;
    auto off = on;
    off.on = false;
    expectFadeOutThenCleanRestart (phaser, on, off, 0.8, 0.002);
}

TEST (Phaser, MixZeroOrOffChangesNothing)
{
    for (const bool onButSilent : { false, true })
    {
        dsp::Phaser phaser;
        phaser.prepare (kRate, kBlock);
        dsp::Phaser::Settings fx;
        fx.on = onButSilent;
        fx.mix = 0.0f;
        const Stereo in = noise (4096, 0.9f);
        Stereo out = in;
        render (phaser, out, fx);
        EXPECT_EQ (out.l, in.l);
        EXPECT_EQ (out.r, in.r);
    }
}

TEST (Phaser, TwelveStagesWithFullFeedbackStayBounded)
{
    for (const float rate : { 0.05f, 8.0f })
        for (const float depth : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, depth " << depth);
            dsp::Phaser phaser;
            phaser.prepare (kRate, kBlock);
            dsp::Phaser::Settings fx;
            fx.on = true;
            fx.rate = rate;
            fx.depth = depth;
            fx.feedback = 0.95f;
            fx.stages = 12;
            fx.stereo = 1.0f;
            fx.mix = 1.0f;
            Stereo io = noise ((int) (2 * kRate), 1.0f);
            for (int i = 0; i < io.size(); i += 3000) // full-scale steps excite the resonances
                io.l[(size_t) i] = io.r[(size_t) i] = 1.0f;
            {
                AllocationScope allocations;
                render (phaser, io, fx);
                EXPECT_EQ (allocations.count(), 0u);
            }
            bool finite = false;
            // The soft-limited feedback adds at most 1 to the input of an allpass cascade.
            EXPECT_LT (peak (io, finite), 6.0f);
            EXPECT_TRUE (finite);
        }
}

} // namespace
} // namespace sv::test
