// The amp stage: its small-signal response against the voicing, EQ, tone and
// level formulas, the wet path's delay against the reported latency, the fade
// out to an exact bypass with a clean restart, and extreme settings.

#include <cmath>
#include <complex>

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "dsp/effects/Amp.h"

namespace sv::test
{
namespace
{

using namespace fx;
using cd = std::complex<double>;

// ---------------------------------------------------------------------------
// The expected response, built from the cookbook formulas (R. Bristow-Johnson)
// independently of the stage's own filters.

struct Coeffs
{
    double b0, b1, b2, a0, a1, a2;
};

cd response (const Coeffs& c, double hz)
{
    const cd z1 = std::polar (1.0, -2.0 * kPi * hz / kRate);
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (c.a0 + c.a1 * z1 + c.a2 * z1 * z1);
}

Coeffs lowPass (double f0, double q)
{
    const double w = 2 * kPi * f0 / kRate, c = std::cos (w), al = std::sin (w) / (2 * q);
    return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al };
}

Coeffs highPass (double f0, double q)
{
    const double w = 2 * kPi * f0 / kRate, c = std::cos (w), al = std::sin (w) / (2 * q);
    return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al };
}

Coeffs peaking (double f0, double q, double gainDb)
{
    const double w = 2 * kPi * f0 / kRate, c = std::cos (w), al = std::sin (w) / (2 * q);
    const double a = std::pow (10.0, gainDb / 40);
    return { 1 + al * a, -2 * c, 1 - al * a, 1 + al / a, -2 * c, 1 - al / a };
}

Coeffs shelf (double f0, double gainDb, bool high)
{
    const double w = 2 * kPi * f0 / kRate, c = std::cos (w) * (high ? -1.0 : 1.0);
    const double a = std::pow (10.0, gainDb / 40), k = 2 * std::sqrt (a) * std::sin (w) / 2 * std::sqrt (2.0);
    const double s = high ? -1.0 : 1.0; // a high shelf is the low shelf mirrored in z
    return { a * ((a + 1) - (a - 1) * c + k), s * 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - k),
             (a + 1) + (a - 1) * c + k, s * -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k };
}

struct AmpCase
{
    const char* name;
    int type;
    float drive, tone, bass, mid, treble, level;
    double hz;
};

/** Small-signal gain of the shaper at x = 0: drive gain, curve slope, compensation. */
double shaperSlope (const AmpCase& a)
{
    const double range[4] { 1.5, 1.2, 0.9, 1.8 };
    const double g = std::pow (10.0, a.drive * range[a.type]);
    const double c = 1.0 / (1.0 + a.drive * (a.type > 2 ? 2.4 : 1.6));
    const double t25 = std::tanh (0.25), t10 = std::tanh (0.1);
    const double slope[4] { g * (1 - t25 * t25), 0.8 * g * (1 - t10 * t10), 0.84 * g, 2.0 * g };
    return slope[a.type] * c;
}

cd expectedGain (const AmpCase& a, double latency)
{
    const double lp[4] { 9000, 5000, 7000, 4500 }, hp[4] { 40, 80, 60, 90 };
    const double bump[4] { 150, 160, 120, 220 }, bumpDb[4] { 0, 3, 2, 4 };
    const double f = a.hz;

    cd h = shaperSlope (a);
    h *= response (shelf (120, a.bass, false), f) * response (peaking (700, 0.7, a.mid), f)
         * response (shelf (3000, a.treble, true), f);
    h *= response (lowPass (lp[a.type], 0.75), f) * response (highPass (hp[a.type], 0.7), f)
         * response (peaking (bump[a.type], 0.9, bumpDb[a.type]), f);

    // Tone: a one-pole low-pass at 900 Hz splits the signal; the tilt weights the halves.
    const double cl = 1 - std::exp (-2 * kPi * 900 / kRate);
    const cd lo = cl / (1.0 - (1 - cl) * std::polar (1.0, -2 * kPi * f / kRate));
    const double tilt = 1.2 * (0.5 - a.tone);
    h *= lo * (1 + tilt) + (1.0 - lo) * (1 - tilt);

    h *= std::pow (10.0, a.level / 20.0);
    return h * std::polar (1.0, -2 * kPi * f / kRate * latency);
}

constexpr int tube = 0, suitcase = 1, twin = 2, grit = 3;

void PrintTo (const AmpCase& c, std::ostream* os) { *os << c.name; }

class AmpResponse : public ::testing::TestWithParam<AmpCase> {};

TEST_P (AmpResponse, MatchesTheVoicingEqToneAndLevel)
{
    const AmpCase& a = GetParam();
    dsp::Amp amp;
    amp.prepare (kRate, kBlock);

    dsp::Amp::Settings fx;
    fx.on = true;
    fx.type = a.type;
    fx.drive = a.drive;
    fx.tone = a.tone;
    fx.bass = a.bass;
    fx.mid = a.mid;
    fx.treble = a.treble;
    fx.level = a.level;

    // Small enough that the curves are linear (the cubic term stays below 0.01 dB).
    const double amplitude = 1.0e-4;
    const int n = (int) (1.5 * kRate);
    const Stereo in = sine (n, a.hz, amplitude);
    Stereo out = in;
    render (amp, out, fx);

    const int from = n - 24000; // 0.5 s: whole cycles of every test frequency
    const cd x = amplitudeAt (in.l, from, 24000, a.hz, kRate);
    const cd measured = amplitudeAt (out.l, from, 24000, a.hz, kRate) / x;
    const cd expected = expectedGain (a, amp.latencySamples());

    EXPECT_NEAR (dB (std::abs (measured)), dB (std::abs (expected)), 0.05);
    // Phase as a delay in samples. The oversampler's allpass filters are not
    // linear-phase, so the comparison is made in the low band only.
    if (a.hz <= 1000.0)
    {
        const double w = 2 * kPi * a.hz / kRate;
        EXPECT_NEAR (std::arg (measured / expected) / w, 0.0, 0.1) << "wet path delay differs from the reported latency";
    }
    EXPECT_EQ (amplitudeAt (out.r, from, 24000, a.hz, kRate), amplitudeAt (out.l, from, 24000, a.hz, kRate));
}

INSTANTIATE_TEST_SUITE_P (
    Amp, AmpResponse,
    ::testing::Values (
        //       name             type      drive tone  bass  mid   treb  level  hz
        AmpCase { "TwinClean",     twin,     0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  1000 },
        AmpCase { "TwinCleanLow",  twin,     0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  200 },
        AmpCase { "TubeDriven",    tube,     0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  1000 },
        AmpCase { "SuitcaseFull",  suitcase, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  300 },
        AmpCase { "GritDriven",    grit,     0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  1000 },
        AmpCase { "GritFullHigh",  grit,     1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  4000 },
        AmpCase { "TubeCabinetTop", tube,    0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f,  8000 },
        AmpCase { "BassBoost",     twin,     0.0f, 0.5f, 12.f, 0.0f, 0.0f, 0.0f,  80 },
        AmpCase { "MidCut",        twin,     0.0f, 0.5f, 0.0f, -12.f, 0.0f, 0.0f, 700 },
        AmpCase { "TrebleBoost",   suitcase, 0.0f, 0.5f, 0.0f, 0.0f, 9.0f, 0.0f,  4000 },
        AmpCase { "ToneDark",      twin,     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  3000 },
        AmpCase { "ToneBright",    twin,     0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,  3000 },
        AmpCase { "LevelDown",     tube,     0.3f, 0.5f, 0.0f, 0.0f, 0.0f, -12.f, 500 },
        AmpCase { "LevelUp",       grit,     0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 12.f,  500 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Amp, ReportsTheOversamplersWholeSampleLatency)
{
    // Maximum-quality half-band IIR at 2x with integer latency: a few host samples,
    // the same at every rate (the filters are defined relative to the rate).
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        dsp::Amp amp;
        amp.prepare (rate, 512);
        EXPECT_GE (amp.latencySamples(), 1) << rate;
        EXPECT_LE (amp.latencySamples(), 8) << rate;
    }
    dsp::Amp a, b;
    a.prepare (44100.0, 64);
    b.prepare (96000.0, 2048);
    EXPECT_EQ (a.latencySamples(), b.latencySamples());
}

TEST (Amp, FadesOutToAnExactBypassAndRestartsClean)
{
    for (const int type : { tube, suitcase, twin, grit })
    {
        SCOPED_TRACE (type);
        dsp::Amp amp;
        amp.prepare (kRate, kBlock);
        dsp::Amp::Settings on;
        on.on = true;
        on.type = type;
        on.drive = 0.8f;
        on.bass = 6.0f;
        auto off = on;
        off.on = false;
        expectFadeOutThenCleanRestart (amp, on, off, 1.0, 0.003);
    }
}

TEST (Amp, OffFromTheStartChangesNothing)
{
    dsp::Amp amp;
    amp.prepare (kRate, kBlock);
    const Stereo in = noise (4096, 0.9f);
    Stereo out = in;
    render (amp, out, dsp::Amp::Settings {});
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
    EXPECT_FALSE (amp.isActive());
}

TEST (Amp, StaysFiniteAndBoundedAtExtremeSettings)
{
    // Full scale noise with DC steps, maximum drive, every band and the level
    // at +12 dB; also an out-of-range type and blocks longer than prepared.
    for (const int type : { tube, suitcase, twin, grit, 7, -3 })
    {
        SCOPED_TRACE (type);
        dsp::Amp amp;
        amp.prepare (kRate, 128);
        dsp::Amp::Settings fx;
        fx.on = true;
        fx.type = type;
        fx.drive = 1.0f;
        fx.bass = fx.mid = fx.treble = fx.level = 12.0f;
        fx.tone = type % 2 == 0 ? 0.0f : 1.0f;
        Stereo io = noise ((int) kRate, 1.0f);
        for (int i = 0; i < io.size(); i += 4000)
            io.l[(size_t) i] = io.r[(size_t) i] = 1.0f;
        {
            AllocationScope allocations;
            render (amp, io, fx, 0, -1, 500);
            EXPECT_EQ (allocations.count(), 0u);
        }
        bool finite = false;
        // Shaped output is at most about 1.3; the boosts add at most 12 + 12 + 4 + 12 dB.
        EXPECT_LT (peak (io, finite), 80.0f);
        EXPECT_TRUE (finite);
    }
}

} // namespace
} // namespace sv::test
