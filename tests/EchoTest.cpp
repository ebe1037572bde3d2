// The tape echo: each repeat is the send delayed by exactly the echo time and
// shaped by the two one-pole head filters of the tone setting; the repeats
// shrink by feedback x head response per pass and stay bounded whatever the
// input; the three modes put the repeats on their sides; the synced time at
// 120 bpm (or an unknown tempo) is a quarter second for an eighth note; a
// time change glides, bending the pitch as the formula says; and the fade to
// an exact bypass with a clean restart.

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "FxTestSupport.h"
#include "dsp/effects/Echo.h"

namespace sv::test
{
namespace
{

using namespace fx;
using dsp::Echo;

struct EchoOut
{
    std::vector<float> l, r, toReverb;
};

dsp::Echo::Settings echoSettings (int mode, float seconds, float feedback)
{
    dsp::Echo::Settings fx;
    fx.on = true;
    fx.mode = mode;
    fx.time = seconds;
    fx.feedback = feedback;
    fx.wow = 0.0f; // no wow, no flutter: the delay is exactly the time
    fx.tone = 0.5f;
    fx.mix = 1.0f;
    return fx;
}

/** Runs the echo over `send` in blocks; the outputs start from silence. */
EchoOut run (Echo& echo, const std::vector<float>& send, const dsp::Echo::Settings& fx, int block = kBlock)
{
    const int n = (int) send.size();
    EchoOut out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int pos = 0; pos < n; pos += block)
    {
        const int len = std::min (block, n - pos);
        echo.process (send.data() + pos, out.l.data() + pos, out.r.data() + pos, out.toReverb.data() + pos, len, fx);
    }
    return out;
}

/** A prepared echo that has run long enough for its mix and time to settle. */
std::unique_ptr<Echo> settledEcho (const dsp::Echo::Settings& fx, double rate = kRate)
{
    auto echo = std::make_unique<Echo>();
    echo->prepare (rate, kBlock);
    run (*echo, std::vector<float> ((size_t) (2.0 * rate)), fx);
    return echo;
}

double saturate (double x) { return x / std::sqrt (1.0 + x * x); }

/** The heads' one-pole coefficients for a tone setting: 1 - exp(-2 pi f / sr). */
std::pair<double, double> headCoefficients (double tone, double rate = kRate)
{
    auto onePole = [rate] (double hz) {
        hz = std::clamp (hz, 1.0, 0.49 * rate);
        return 1.0 - std::exp (-2.0 * kPi * hz / rate);
    };
    return { onePole (1500.0 * std::exp2 (3.6 * tone)), onePole (30.0 + 260.0 * tone) };
}

/** The heads' response: low-pass, minus a low-pass of that (a high-pass). */
std::complex<double> headResponse (double tone, double hz)
{
    const auto [cl, ch] = headCoefficients (tone);
    const auto z1 = std::polar (1.0, -2.0 * kPi * hz / kRate);
    const auto lowPass = cl / (1.0 - (1.0 - cl) * z1);
    const auto highPassOfIt = ch / (1.0 - (1.0 - ch) * z1);
    return lowPass * (1.0 - highPassOfIt);
}

/** Energy of x over [from, to). */
double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = std::max (0, from); i < std::min (to, (int) x.size()); ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

TEST (Echo, FeedbackZeroGivesOneRepeatAfterExactlyTheTimeShapedByTheHeads)
{
    // An impulse a into the send comes back once, D samples later, as the
    // heads' impulse response to sat(a); nothing follows.
    const double seconds = 0.1;
    const int delay = (int) std::lround (seconds * kRate);
    const float a = 0.5f;

    for (const float tone : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "tone " << tone);
        auto fx = echoSettings (Echo::mono, (float) seconds, 0.0f);
        fx.tone = tone;
        auto echo = settledEcho (fx);
        const auto out = run (*echo, impulse (5 * delay, a), fx);

        const auto [cl, ch] = headCoefficients (tone);
        double lp = 0.0, hp = 0.0, worst = 0.0, expectedPeak = 0.0;
        for (int i = 0; i < 5 * delay; ++i)
        {
            const double read = i == delay ? saturate (a) : 0.0;
            lp += cl * (read - lp);
            hp += ch * (lp - hp);
            const double expected = lp - hp;
            expectedPeak = std::max (expectedPeak, std::abs (expected));
            worst = std::max (worst, std::abs (out.l[(size_t) i] - expected));
            ASSERT_EQ (out.l[(size_t) i], out.r[(size_t) i]) << "MONO differs between sides at " << i;
            ASSERT_FLOAT_EQ (out.toReverb[(size_t) i], Echo::kReverbFeed * 2.0f * out.l[(size_t) i]) << i;
        }
        EXPECT_LT (worst, 1.0e-4 * expectedPeak) << "not one repeat of the expected shape";
        // (0.1f is a hair above 0.1 s: the interpolation may reach one sample early.)
        EXPECT_EQ (energy (out.l, 0, delay - 1), 0.0) << "sound before the echo time";
    }
}

TEST (Echo, RepeatsShrinkByFeedbackTimesHeadResponseAndStayAudibleLong)
{
    // A 1 kHz burst, 40 ms, well below saturation: repeat k has the level of
    // the first times (0.95 |H(1 kHz)|)^(k - 1).
    const double seconds = 0.1, hz = 1000.0;
    const int delay = (int) std::lround (seconds * kRate);
    const int burst = (int) (0.04 * kRate);
    const int repeats = 40;
    auto fx = echoSettings (Echo::mono, (float) seconds, 0.95f);
    auto echo = settledEcho (fx);

    std::vector<float> send ((size_t) ((repeats + 1) * delay));
    for (int i = 0; i < burst; ++i)
        send[(size_t) i] = (float) (0.02 * std::sin (kPi * i / burst) * std::sin (2.0 * kPi * hz * i / kRate));
    const auto out = run (*echo, send, fx);

    const double perRepeat = dB (0.95 * std::abs (headResponse (fx.tone, hz)));
    const double first = dB (std::abs (amplitudeAt (out.l, delay, delay / 2, hz, kRate)));
    for (int k = 2; k <= repeats; ++k)
    {
        const double level = dB (std::abs (amplitudeAt (out.l, k * delay, delay / 2, hz, kRate)));
        EXPECT_NEAR (level - first, (k - 1) * perRepeat, 0.3) << "repeat " << k;
    }
    EXPECT_GT (repeats * perRepeat, -40.0) << "the fortieth repeat should still be well audible";
}

TEST (Echo, FullFeedbackOnLoudInputStaysBoundedInEveryMode)
{
    for (const int mode : { Echo::mono, Echo::pingPong, Echo::wide })
        for (const float feedback : { 0.95f, 4.0f }) // above the range: clamped to 0.95
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", feedback " << feedback);
            auto fx = echoSettings (mode, 0.05f, feedback);
            fx.wow = 1.0f;
            fx.tone = 1.0f;
            Echo echo;
            echo.prepare (kRate, kBlock);
            const int n = (int) (3.0 * kRate);
            const Stereo loud = noise (n, 3.0f);
            Stereo out (n);
            {
                AllocationScope allocations;
                for (int pos = 0; pos < n; pos += kBlock)
                    echo.process (loud.l.data() + pos, out.l.data() + pos, out.r.data() + pos, nullptr,
                                  std::min (kBlock, n - pos), fx);
                EXPECT_EQ (allocations.count(), 0u) << "the audio path allocated";
            }
            bool finite = true;
            float top = 0.0f;
            for (size_t i = 0; i < out.l.size(); ++i)
            {
                finite = finite && std::isfinite (out.l[i]) && std::isfinite (out.r[i]);
                top = std::max ({ top, std::abs (out.l[i]), std::abs (out.r[i]) });
            }
            EXPECT_TRUE (finite);
            // The tape never holds more than 1; the heads' band-pass can overshoot a little.
            EXPECT_LT (top, 2.0f);
            EXPECT_GT (top, 0.3f);
        }
}

struct ModeCase
{
    const char* name;
    int mode;
    std::vector<double> left, right; // repeat onsets in echo times
};

void PrintTo (const ModeCase& c, std::ostream* os) { *os << c.name; }

class EchoModes : public testing::TestWithParam<ModeCase> {};

TEST_P (EchoModes, RepeatsSoundOnlyWhereTheModePutsThem)
{
    // One impulse, feedback 0.6, looked at over 3.5 echo times: every side has
    // sound right after each expected onset and nothing anywhere else.
    const auto& c = GetParam();
    const double seconds = 0.1;
    const int delay = (int) std::lround (seconds * kRate);
    const int length = (int) (3.5 * delay);
    const int window = delay / 5;
    auto fx = echoSettings (c.mode, (float) seconds, 0.6f);
    auto echo = settledEcho (fx);
    const auto out = run (*echo, impulse (length, 0.5f), fx);

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE (side == 0 ? "left" : "right");
        const auto& x = side == 0 ? out.l : out.r;
        const auto& onsets = side == 0 ? c.left : c.right;
        const double total = energy (x, 0, length);
        ASSERT_GT (total, 1.0e-4);
        double inside = 0.0;
        for (const double onset : onsets)
        {
            // Catmull-Rom reaches a sample ahead of a fractional onset.
            const int from = (int) std::floor (onset * delay) - 2;
            const double e = energy (x, from, from + window);
            EXPECT_GT (e, 1.0e-3 * total) << "no repeat at " << onset << " echo times";
            inside += e;
        }
        EXPECT_LT (total - inside, 1.0e-9 * total) << "sound outside the expected repeats";
    }
}

INSTANTIATE_TEST_SUITE_P (Echo, EchoModes,
                          testing::Values (ModeCase { "Mono", Echo::mono, { 1, 2, 3 }, { 1, 2, 3 } },
                                           ModeCase { "PingPongStartsLeftThenAlternates", Echo::pingPong, { 1, 3 }, { 2 } },
                                           ModeCase { "WideRightRunsAThirdLonger", Echo::wide, { 1, 2, 3 }, { 1.33, 2.66 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Echo, TimeGlideTakesTheSameMillisecondsAtEveryRate)
{
    // The heads glide with the time constant of a 0.00035 share per sample at
    // 48 kHz: 59.5 ms. After one time constant 1/e of the change is left, at
    // every rate; a per-sample step would leave 1/e^2 at 96 kHz.
    const double tau = -1.0 / (48000.0 * std::log1p (-0.00035));
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto fx = echoSettings (Echo::mono, 0.30f, 0.0f);
        auto echo = settledEcho (fx, rate);
        fx.time = 0.20f;
        run (*echo, std::vector<float> ((size_t) std::lround (tau * rate)), fx);
        EXPECT_NEAR (echo->currentTime(), 0.20 + 0.10 * std::exp (-1.0), 2.0e-4) << rate << " Hz";
    }
}

TEST (Echo, WideAtTheLongestTimeStillFitsItsLoop)
{
    // At 50 kHz the right head of WIDE reads 2.66 s back at the longest time;
    // the loop must hold that, or the repeat would come from the wrong place.
    const double rate = 50000.0;
    auto fx = echoSettings (Echo::wide, 2.0f, 0.0f);
    auto echo = settledEcho (fx, rate);
    const int length = (int) (2.8 * rate);
    std::vector<float> send ((size_t) length);
    send[0] = 0.5f;
    std::vector<float> l ((size_t) length), r ((size_t) length);
    for (int pos = 0; pos < length; pos += kBlock)
    {
        const int len = std::min (kBlock, length - pos);
        echo->process (send.data() + pos, l.data() + pos, r.data() + pos, nullptr, len, fx);
    }
    int firstRight = -1;
    for (int i = 0; i < length && firstRight < 0; ++i)
        if (std::abs (r[(size_t) i]) > 1.0e-6f)
            firstRight = i;
    EXPECT_NEAR (firstRight, 2.0 * 1.33 * rate, 2.0);
    int firstLeft = -1;
    for (int i = 0; i < length && firstLeft < 0; ++i)
        if (std::abs (l[(size_t) i]) > 1.0e-6f)
            firstLeft = i;
    EXPECT_EQ (firstLeft, (int) (2.0 * rate));
}

TEST (Echo, SyncedEighthNoteAt120BpmOrUnknownTempoRepeatsAfterAQuarterSecond)
{
    for (const double bpm : { 120.0, 0.0 })
    {
        SCOPED_TRACE (testing::Message() << "host tempo " << bpm);
        EngineRig rig;
        rig.set (row::ec_on, 1.0f);
        rig.set (row::ec_sync, 1.0f);
        rig.set (row::ec_div, 5.0f); // "1/8"
        rig.host.bpm = bpm;
        rig.render (64);
        auto fx = rig.engine->effectSettings().echo;
        EXPECT_FLOAT_EQ (fx.time, 0.25f);

        fx.wow = 0.0f;
        fx.feedback = 0.0f;
        fx.mix = 1.0f;
        auto echo = settledEcho (fx);
        const auto out = run (*echo, impulse ((int) (0.3 * kRate), 0.5f), fx);
        int onset = -1;
        for (int i = 0; i < (int) out.l.size() && onset < 0; ++i)
            if (out.l[(size_t) i] != 0.0f)
                onset = i;
        EXPECT_EQ (onset, 12000);
    }
}

TEST (Echo, TimeChangeGlidesAndBendsThePitchLikeATapeMachine)
{
    // A steady 1 kHz tone through a 0.30 s echo; the time is then set to
    // 0.29 s. The heads glide: D(i) = sr (T1 + (T0 - T1)(1 - 0.00035)^(i + 1)),
    // and the repeat is the tone read D(i) back, so each upward zero crossing
    // of the output falls where (i - D(i)) f / sr reaches the next whole
    // cycle. A jump would put crossings up to half a cycle off.
    const double hz = 1000.0, t0 = 0.30, t1 = 0.29;
    auto fx = echoSettings (Echo::mono, (float) t0, 0.0f);
    auto echo = settledEcho (fx);

    const int warm = (int) kRate, length = (int) kRate;
    std::vector<float> send ((size_t) (warm + length));
    for (size_t i = 0; i < send.size(); ++i)
        send[i] = (float) (0.3 * std::sin (2.0 * kPi * hz * (double) i / kRate));
    const std::vector<float> before (send.begin(), send.begin() + warm);
    const std::vector<float> after (send.begin() + warm, send.end());
    const auto steady = run (*echo, before, fx);
    fx.time = (float) t1;
    const auto gliding = run (*echo, after, fx);

    auto upwardCrossings = [] (const std::vector<float>& x, int from, int to) {
        std::vector<double> at;
        for (int i = std::max (from, 1); i < to; ++i)
            if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
                at.push_back (i - 1 + x[(size_t) i - 1] / (double) (x[(size_t) i - 1] - x[(size_t) i]));
        return at;
    };

    // The heads' phase shift, read from the steady repeat before the change:
    // output cycle count = (i - D) f / sr + offset at the crossings.
    const double d0 = t0 * kRate;
    const auto steadyCrossings = upwardCrossings (steady.l, warm / 2, warm);
    ASSERT_GT (steadyCrossings.size(), 100u);
    const double offset = -(steadyCrossings.front() - d0) * hz / kRate
                          + std::round ((steadyCrossings.front() - d0) * hz / kRate);

    auto cycles = [&] (double i) { // the output's phase in cycles at (fractional) sample i after the change
        const double timeNow = t1 + (t0 - t1) * std::pow (1.0 - 0.00035, i + 1.0);
        return (warm + i - kRate * timeNow) * hz / kRate + offset;
    };
    const auto crossings = upwardCrossings (gliding.l, 0, length);
    ASSERT_GT (crossings.size(), 900u);
    double worst = 0.0;
    for (const double at : crossings)
    {
        const double c = cycles (at);
        worst = std::max (worst, std::abs (c - std::round (c)));
    }
    // 0.02 cycle is a tenth of a sample at 1 kHz; the heads' phase moves a
    // little with the bent pitch.
    EXPECT_LT (worst, 0.02);
    // Every cycle is there: (D0 - D1) f / sr = ten more than the steady tone has.
    const auto expectedCount = (size_t) (std::floor (cycles (length - 1)) - std::floor (cycles (0)));
    EXPECT_EQ (crossings.size(), expectedCount);
    // The pitch at its highest: 1 + sr (T0 - T1) 0.00035 of the tone.
    EXPECT_NEAR (kRate / (crossings[1] - crossings[0]), hz * (1.0 + kRate * (t0 - t1) * 0.00035), 15.0);
}

/** The echo as an insert for the shared fade check: the send is the mono sum,
    and the echo is added into the two channels. */
struct EchoInsert
{
    Echo echo;
    std::vector<float> send = std::vector<float> ((size_t) kBlock);

    void process (float* left, float* right, int n, const dsp::Echo::Settings& fx)
    {
        for (int i = 0; i < n; ++i)
            send[(size_t) i] = 0.5f * (left[i] + right[i]);
        echo.process (send.data(), left, right, nullptr, n, fx);
    }
};

TEST (Echo, FadesOutToAnExactBypassAndRestartsWithAnEmptyTape)
{
    auto insert = std::make_unique<EchoInsert>();
    insert->echo.prepare (kRate, kBlock);
    auto on = echoSettings (Echo::wide, 0.2f, 0.9f);
    on.wow = 0.6f;
    on.mix = 0.7f;
    auto off = on;
    off.on = false;
    expectFadeOutThenCleanRestart (*insert, on, off, 0.7, 0.002);
    EXPECT_NEAR (insert->echo.currentTime(), 0.2, 1.0e-3) << "the time did not glide back from its rest value";
}

TEST (Echo, MonoKeepsRecordingTheRightLoopSoNoOldRepeatComesBack)
{
    // A sound recorded in WIDE, then three seconds of MONO (longer than the
    // loop): back in WIDE, the right head must not find that old sound when
    // the loop comes round, but it plays what MONO recorded last.
    auto fx = echoSettings (Echo::wide, 1.0f, 0.0f);
    auto echo = settledEcho (fx);
    run (*echo, impulse ((int) (0.5 * kRate), 0.5f), fx);
    auto mono = fx;
    mono.mode = Echo::mono;
    std::vector<float> monoSend ((size_t) (3.0 * kRate));
    monoSend[(size_t) (2.5 * kRate)] = 0.5f; // half a second before WIDE returns
    run (*echo, monoSend, mono);
    const auto back = run (*echo, std::vector<float> ((size_t) (3.0 * kRate)), fx);

    int first = -1;
    for (int i = 0; i < (int) back.r.size() && first < 0; ++i)
        if (std::abs (back.r[(size_t) i]) > 1.0e-6f)
            first = i;
    // The MONO impulse, 1.33 s after it was recorded.
    EXPECT_NEAR (first, (1.33 - 0.5) * kRate, 2.0);
    EXPECT_LT (energy (back.r, 0, first - 2), 1.0e-20);
    EXPECT_LT (energy (back.r, first + (int) (0.2 * kRate), (int) back.r.size()), 1.0e-12)
        << "an old repeat came back";
}

} // namespace
} // namespace sv::test
