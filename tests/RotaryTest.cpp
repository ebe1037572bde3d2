// The rotary speaker: rotor inertia (exponential speed ramps with the time
// constants of the ramp setting), braking that coasts both rotors to rest,
// rotors that keep turning while the stage is off or the engine idles, the
// microphone placement and horn/drum balance, the horn's Doppler shift and
// swell at each microphone, and the fade to an exact bypass.

#include <cmath>
#include <complex>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "SoundPrint.h"
#include "dsp/effects/Rotary.h"

namespace sv::test
{
namespace
{

using namespace fx;
using dsp::Rotary;

constexpr double kHorn[3] { 0.83, 6.7, 0.0 }, kDrum[3] { 0.7, 5.9, 0.0 };

dsp::Rotary::Settings rotary (int speed, float ramp = 0.5f)
{
    dsp::Rotary::Settings fx;
    fx.on = true;
    fx.speed = speed;
    fx.ramp = ramp;
    fx.drive = 0.0f;
    fx.mix = 1.0f;
    return fx;
}

/** Spins for `seconds` in blocks of 250 samples (a whole number of blocks per 0.875 s). */
void spinFor (Rotary& r, const dsp::Rotary::Settings& fx, double seconds)
{
    const int blocks = (int) std::lround (seconds * kRate / 250.0);
    for (int b = 0; b < blocks; ++b)
        r.spin (250, fx);
}

/** Signed difference of two angles, in (-pi, pi]. */
double angleDifference (double a, double b)
{
    double d = std::fmod (a - b, kTwoPi);
    if (d > kPi)
        d -= kTwoPi;
    if (d <= -kPi)
        d += kTwoPi;
    return d;
}

struct RampCase
{
    const char* name;
    int from, to;
    float ramp;
    double hornTau, drumTau; // (0.5 + 1.5 ramp) x (0.7 | 1.6 s horn, 4.0 | 5.5 s drum)
};

void PrintTo (const RampCase& c, std::ostream* os) { *os << c.name; }

class RotaryRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P (RotaryRamp, ReachesSixtyThreePercentAfterOneTimeConstant)
{
    const RampCase& c = GetParam();
    Rotary r;
    r.prepare (kRate, kBlock);
    spinFor (r, rotary (c.from, 0.0f), 60.0); // settled at the first speed
    ASSERT_NEAR (r.hornSpeed(), kHorn[c.from], 1e-5);
    ASSERT_NEAR (r.drumSpeed(), kDrum[c.from], 1e-5);

    const auto fx = rotary (c.to, c.ramp);
    auto fraction = [&] (double now, const double* table) {
        return (now - table[c.from]) / (table[c.to] - table[c.from]);
    };
    const double oneMinusInvE = 1.0 - std::exp (-1.0);

    // The horn's time constant, through the audio path (process), then the
    // drum's through spin: both ramp alike.
    Stereo io ((int) std::lround (c.hornTau * kRate));
    render (r, io, fx, 0, -1, 250);
    EXPECT_NEAR (fraction (r.hornSpeed(), kHorn), oneMinusInvE, 0.002);
    EXPECT_EQ (r.effectiveSpeed(), c.to);

    spinFor (r, fx, c.drumTau - c.hornTau);
    EXPECT_NEAR (fraction (r.drumSpeed(), kDrum), oneMinusInvE, 0.002);
}

INSTANTIATE_TEST_SUITE_P (
    Rotary, RotaryRamp,
    ::testing::Values (RampCase { "SlowToFastMidRamp", Rotary::slow, Rotary::fast, 0.5f, 0.875, 5.0 },
                       RampCase { "FastToSlowShortRamp", Rotary::fast, Rotary::slow, 0.0f, 0.8, 2.75 },
                       RampCase { "SlowToFastLongRamp", Rotary::slow, Rotary::fast, 1.0f, 1.4, 8.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Rotary, BrakeCoastsBothRotorsToRestWhereTheyStop)
{
    Rotary r;
    r.prepare (kRate, kBlock);
    spinFor (r, rotary (Rotary::fast, 0.0f), 30.0);
    const double horn0 = r.hornAngle(), drum0 = r.drumAngle();
    const double hornSpeed0 = r.hornSpeed(), drumSpeed0 = r.drumSpeed();

    // Per block of n samples the speed falls by q = exp(-n / (sr tau)) and the
    // rotor then turns by 2 pi speed n / sr: the coasting adds up to a geometric series.
    const float ramp = 0.3f;
    const double scale = 0.5 + 1.5 * ramp;
    const int blocks = (int) (60.0 * kRate / 250.0);
    auto coast = [&] (double speed0, double tau) {
        const double q = std::exp (-250.0 / (kRate * tau));
        return kTwoPi * 250.0 / kRate * speed0 * q * (1.0 - std::pow (q, blocks)) / (1.0 - q);
    };
    spinFor (r, rotary (Rotary::brake, ramp), 60.0);
    EXPECT_EQ (r.effectiveSpeed(), (int) Rotary::brake);

    EXPECT_LT (r.hornSpeed(), 1e-6);
    EXPECT_LT (r.drumSpeed(), 1e-3);
    EXPECT_NEAR (angleDifference (r.hornAngle(), horn0 + coast (hornSpeed0, scale * 1.6)), 0.0, 1e-3);
    EXPECT_NEAR (angleDifference (r.drumAngle(), drum0 + coast (drumSpeed0, scale * 5.5)), 0.0, 1e-3);

    // At rest they stay where they stopped.
    const double hornStopped = r.hornAngle();
    spinFor (r, rotary (Rotary::brake, ramp), 60.0);
    EXPECT_NEAR (angleDifference (r.hornAngle(), hornStopped), 0.0, 1e-6);
}

TEST (Rotary, KeepsTurningWhenOffProcessingOrOnlySpun)
{
    // One second at a steady SLOW speed turns the horn by 2 pi x 0.83 and the
    // drum by 2 pi x 0.7, whether the stage is on, off (bypassing exactly) or
    // the engine is idle and only spins it.
    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        Rotary r;
        r.prepare (kRate, kBlock);
        auto fx = rotary (Rotary::slow, 0.0f);
        spinFor (r, fx, 60.0);
        const double horn0 = r.hornAngle(), drum0 = r.drumAngle();

        fx.on = mode == 1;
        const Stereo in = noise ((int) kRate, 0.5f);
        Stereo io = in;
        if (mode == 2)
            spinFor (r, fx, 1.0);
        else
            render (r, io, fx);

        EXPECT_NEAR (angleDifference (r.hornAngle(), horn0 + kTwoPi * 0.83), 0.0, 1e-4);
        EXPECT_NEAR (angleDifference (r.drumAngle(), drum0 + kTwoPi * 0.7), 0.0, 1e-4);
        if (mode == 0)
        {
            EXPECT_EQ (io.l, in.l);
            EXPECT_EQ (io.r, in.r);
        }
    }
}

// ---------------------------------------------------------------------------
// Microphones and balance, with the rotors standing still.

struct MicSetting
{
    float distance, balance;
};

double micAngle (float distance) { return (0.35 + 0.55 * (1.0 - distance)) * kPi / 2.0; }
double hornDepth (float distance) { return 0.5 * (0.22 + 0.45 * (1.0 - distance)); }
double drumDepth (float distance) { return 0.5 * (0.1 + 0.25 * (1.0 - distance)); }

/** Left and right level of a steady input through a stage whose rotors stand still. */
std::pair<double, double> stillLevels (Rotary& r, const MicSetting& m, double hz)
{
    auto fx = rotary (Rotary::brake);
    fx.distance = m.distance;
    fx.balance = m.balance;
    const int n = (int) (0.5 * kRate);
    Stereo io = sine (n, hz, 0.5);
    if (hz == 0.0)
    {
        io.l.assign ((size_t) n, 0.5f);
        io.r.assign ((size_t) n, 0.5f);
    }
    r.reset();
    render (r, io, fx);
    if (hz == 0.0)
        return { io.l.back() / 0.5, io.r.back() / 0.5 };
    const int window = 12000; // the last quarter second, whole cycles
    return { std::abs (amplitudeAt (io.l, n - window, window, hz, kRate)) / 0.5,
             std::abs (amplitudeAt (io.r, n - window, window, hz, kRate)) / 0.5 };
}

TEST (Rotary, DistanceAndBalanceSetTheDepthsAndGains)
{
    // Fresh rotors rest at angle 0, facing between the microphones at +-theta.
    // DC reaches only the drum: its gain is (1 - 0.5 balance)(1 - Ad (1 - cos theta)).
    // A 4 kHz tone is the horn's: relative to distance 1 and balance 0 its level
    // scales with (1 + 0.5 balance)(1 - Ah (1 - cos theta)).
    const double reference = [] {
        Rotary r;
        r.prepare (kRate, kBlock);
        return stillLevels (r, { 1.0f, 0.0f }, 4000.0).first / (1.0 - hornDepth (1.0f) * (1.0 - std::cos (micAngle (1.0f))));
    }();

    for (const float distance : { 0.0f, 0.5f, 1.0f })
        for (const float balance : { -1.0f, 0.0f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message() << "distance " << distance << ", balance " << balance);
            Rotary r;
            r.prepare (kRate, kBlock);
            const double theta = micAngle (distance);

            const auto [dcLeft, dcRight] = stillLevels (r, { distance, balance }, 0.0);
            const double drum = (1.0 - 0.5 * balance) * (1.0 - drumDepth (distance) * (1.0 - std::cos (theta)));
            EXPECT_NEAR (dcLeft, drum, 1e-4);
            EXPECT_NEAR (dcRight, drum, 1e-4);

            const auto [hornLeft, hornRight] = stillLevels (r, { distance, balance }, 4000.0);
            const double horn = (1.0 + 0.5 * balance) * (1.0 - hornDepth (distance) * (1.0 - std::cos (theta)));
            // The drum's crossover leaks about -56 dB at 4 kHz; the horn's fractional
            // delay read loses up to 0.2 %.
            EXPECT_NEAR (hornLeft / reference, horn, 0.015 * horn);
            EXPECT_NEAR (hornRight / reference, horn, 0.015 * horn);
        }
}

TEST (Rotary, MicrophonesSitEitherSideOfTheStoppedRotors)
{
    // Rotors braked to a stop at some angle: the two microphones hear each rotor
    // at its angle plus and minus theta.
    Rotary r;
    r.prepare (kRate, kBlock);
    spinFor (r, rotary (Rotary::fast, 0.0f), 7.3);
    spinFor (r, rotary (Rotary::brake, 0.0f), 60.0);
    const double horn = r.hornAngle(), drum = r.drumAngle();

    for (const float distance : { 0.0f, 0.7f })
    {
        SCOPED_TRACE (distance);
        const double theta = micAngle (distance);
        const double ah = hornDepth (distance), ad = drumDepth (distance);
        auto gain = [] (double depth, double angle) { return 1.0 - depth * (1.0 - std::cos (angle)); };

        const double drumRatio = gain (ad, drum + theta) / gain (ad, drum - theta);
        const double hornRatio = gain (ah, horn + theta) / gain (ah, horn - theta);
        ASSERT_GT (std::abs (std::log (drumRatio)), 0.01) << "the stopping angle should separate the sides";
        ASSERT_GT (std::abs (std::log (hornRatio)), 0.01) << "the stopping angle should separate the sides";

        const auto [dcLeft, dcRight] = stillLevels (r, { distance, 0.0f }, 0.0);
        EXPECT_NEAR (dcLeft / dcRight, drumRatio, 1e-4);
        const auto [hornLeft, hornRight] = stillLevels (r, { distance, 0.0f }, 4000.0);
        EXPECT_NEAR (hornLeft / hornRight, hornRatio, 0.01);
    }
}

TEST (Rotary, HornShiftsPitchAndSwellsAtEachMicrophone)
{
    // A steady 3 kHz tone with the horn at FAST speed: at each microphone the
    // phase follows the path length, -w (base + excursion sin(angle +- theta)),
    // and the level follows 1 - Ah (1 - cos(angle +- theta)).
    auto fx = rotary (Rotary::fast, 0.0f);
    fx.distance = 0.3f;
    auto spunUp = [fx] {
        auto r = std::make_unique<Rotary>();
        r->prepare (kRate, kBlock);
        spinFor (*r, fx, 30.0);
        return r;
    };
    const auto reference = spunUp();
    const double angle0 = reference->hornAngle(), step = kTwoPi * reference->hornSpeed() / kRate;
    const double hz = 3000.0, w = kTwoPi * hz;
    const double theta = micAngle (fx.distance), ah = hornDepth (fx.distance);
    const double excursion = 0.00032; // seconds

    const int n = (int) kRate;
    std::vector<std::complex<double>> left, right;
    complexGain (spunUp, fx, hz, n, left, right);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        const auto& gain = ch == 0 ? left : right;
        const double side = ch == 0 ? theta : -theta;
        // The horn turns before each sample is read.
        auto angle = [&] (int i) { return angle0 + step * (i + 1) + side; };

        // Constant offsets (base delay, crossover, smoothing) are taken from the
        // first sample after the fade-in and must hold for the whole second.
        const int first = 4800;
        const double phaseOffset = std::arg (gain[first]) + w * excursion * std::sin (angle (first));
        const double levelScale = std::abs (gain[first]) / (1.0 - ah * (1.0 - std::cos (angle (first))));
        double worstPhase = 0.0, worstLevel = 0.0;
        for (int i = first; i < n; i += 7)
        {
            const double expectedPhase = phaseOffset - w * excursion * std::sin (angle (i));
            const double expectedLevel = levelScale * (1.0 - ah * (1.0 - std::cos (angle (i))));
            worstPhase = std::max (worstPhase, std::abs (angleDifference (std::arg (gain[(size_t) i]), expectedPhase)));
            worstLevel = std::max (worstLevel, std::abs (std::abs (gain[(size_t) i]) / expectedLevel - 1.0));
        }
        // The drum's crossover leaks about -46 dB at 3 kHz.
        EXPECT_LT (worstPhase, 0.02);
        EXPECT_LT (worstLevel, 0.02);
    }
}

TEST (Rotary, FadesOutToAnExactBypassAndRestartsClean)
{
    Rotary r;
    r.prepare (kRate, kBlock);
    auto on = rotary (Rotary::fast);
    on.drive = 0.6f;
    on.mix = 0.9f;
    auto off = on;
    off.on = false;
    expectFadeOutThenCleanRestart (r, on, off, 0.9, 0.003);
}

TEST (Rotary, DriveMakesNoOffsetOfALopsidedWave)
{
    // A driven amplifier ahead of the cabinet leaves even harmonics: a wave
    // with no offset whose peaks differ. The cabinet's saturation squeezes
    // the taller peaks more, which leaves an offset that the drum's low-pass
    // would carry out as DC: a twentieth of full scale for this wave. What
    // remains is the rotors' modulation, not averaged out in one second.
    for (const float drive : { 0.35f, 1.0f })
    {
        Rotary r;
        r.prepare (kRate, kBlock);
        auto fx = rotary (Rotary::fast);
        fx.drive = drive;
        const int n = (int) kRate * 2;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * kPi * 110.0 * i / kRate;
            left[(size_t) i] = right[(size_t) i] = (float) (0.5 * std::sin (phase) + 0.3 * std::cos (2.0 * phase));
        }
        for (int at = 0; at < n; at += kBlock)
            r.process (left.data() + at, right.data() + at, std::min (kBlock, n - at), fx);

        // The second second: a whole number of rotor turns at neither
        // speed, so average over it; 110 Hz and its harmonics cancel in it.
        double sum = 0.0, peak = 0.0;
        for (int i = n / 2; i < n; ++i)
        {
            sum += 0.5 * (left[(size_t) i] + right[(size_t) i]);
            peak = std::max (peak, (double) std::abs (left[(size_t) i]));
        }
        const double offset = sum / (n / 2);
        EXPECT_LT (std::abs (offset), 1.0e-3 * peak) << "drive " << drive << ", offset " << offset;
    }
}

TEST (Rotary, StaysFiniteAndBoundedAtExtremeSettings)
{
    for (const float balance : { -1.0f, 1.0f })
        for (const float distance : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message() << "balance " << balance << ", distance " << distance);
            Rotary r;
            r.prepare (kRate, kBlock);
            auto fx = rotary (Rotary::fast, 0.0f);
            fx.balance = balance;
            fx.distance = distance;
            fx.drive = 1.0f;
            fx.speed = 7; // out of range: treated as BRAKE
            spinFor (r, rotary (Rotary::fast, 0.0f), 10.0);
            Stereo io = noise ((int) kRate, 1.0f);
            {
                AllocationScope allocations;
                render (r, io, fx);
                EXPECT_EQ (allocations.count(), 0u);
            }
            EXPECT_EQ (r.effectiveSpeed(), (int) Rotary::brake);
            bool finite = false;
            EXPECT_LT (peak (io, finite), 4.0f);
            EXPECT_TRUE (finite);
        }
}

// ---------------------------------------------------------------------------
// The sound as a whole, pinned: at each speed, with the rotors spun up to it,
// the octave-band spectra of an impulse response and of a sustained chord (see
// SoundPrint.h for how they are rendered and measured) must stay within 0.5 dB
// of those this stage had when the tables were taken, so a rework of its inner
// workings sounds the same.

struct SoundCase
{
    const char* name;
    int speed;
    SoundPrint reference; // dB per band, 63 Hz .. 16 kHz: impulse L, R, chord L, R
};

void PrintTo (const SoundCase& c, std::ostream* os) { *os << c.name; }

class RotarySound : public ::testing::TestWithParam<SoundCase> {};

TEST_P (RotarySound, KeepsItsOctaveBandSpectra)
{
    const SoundCase& c = GetParam();
    auto fx = rotary (c.speed);
    fx.drive = 0.3f;
    fx.mix = 0.8f;
    const SoundPrint measured = soundPrint ([&fx] {
        auto r = std::make_unique<Rotary>();
        r->prepare (kRate, kBlock);
        spinFor (*r, fx, 30.0); // spun up: six of the drum's time constants
        return r;
    }, fx);
    RecordProperty ("worstDeviationDb", std::to_string (expectSoundPrint (measured, c.reference, 0.5)));
    if (HasFailure())
        std::cout << "measured:\n" << toTableRows (measured);
}

// Taken from the rotary as first built, which turned its rotors and read their
// sines afresh at every sample, with drive 0.3 and mix 0.8: this test prints
// the measured rows of a failing case in the same form.
INSTANTIATE_TEST_SUITE_P (
    Rotary, RotarySound,
    ::testing::Values (SoundCase { "Slow", Rotary::slow,
                                   { { -72.37, -69.03, -64.67, -61.68, -63.36, -64.08, -61.73, -60.68, -60.83 },
                                     { -73.23, -69.05, -64.07, -62.45, -63.57, -60.79, -59.20, -58.44, -59.12 },
                                     { -55.37, -22.42, -19.83, -15.66, -24.45, -25.58, -25.69, -54.92, -89.41 },
                                     { -56.08, -23.13, -20.97, -18.21, -27.84, -29.24, -29.84, -58.62, -90.00 } } },
                       SoundCase { "Fast", Rotary::fast,
                                   { { -72.29, -68.19, -62.68, -58.73, -59.46, -59.50, -57.56, -56.75, -58.25 },
                                     { -72.20, -68.93, -64.56, -60.86, -62.74, -61.85, -60.57, -59.55, -59.85 },
                                     { -56.28, -22.80, -19.96, -16.91, -26.16, -26.98, -26.81, -55.70, -90.00 },
                                     { -56.42, -22.78, -19.94, -16.87, -26.13, -26.96, -26.79, -55.62, -90.00 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace sv::test
