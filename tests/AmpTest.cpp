// The amp stage: its small-signal response against the voicing, EQ, tone and
// level formulas, the wet path's delay against the reported latency, the
// driven sound of each voicing against measured reference spectra, aliasing,
// the fade out to an exact bypass with a clean restart, and extreme settings.

#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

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

// ---------------------------------------------------------------------------
// The driven sound of each voicing, pinned.

constexpr int kPeriod = 16384; // analysis length: every tone below is a whole number of cycles in it

/** Sines of the given amplitude on the given bins (whole cycles in kPeriod
    samples) through the amp with tone, EQ and level centred; the power
    spectrum of one period of the left output after 0.5 s. */
std::vector<double> spectrumThroughAmp (int type, float drive, std::initializer_list<int> bins, double amplitude)
{
    const int settle = 24000;
    Stereo io (settle + kPeriod);
    for (int i = 0; i < io.size(); ++i)
    {
        double x = 0.0;
        for (const int bin : bins)
            x += amplitude * std::sin (2.0 * kPi * bin * (i % kPeriod) / kPeriod);
        io.l[(size_t) i] = io.r[(size_t) i] = (float) x;
    }
    dsp::Amp amp;
    amp.prepare (kRate, kBlock);
    dsp::Amp::Settings fx;
    fx.on = true;
    fx.type = type;
    fx.drive = drive;
    render (amp, io, fx);
    return periodicPowerSpectrum (io.l, settle, kPeriod);
}

struct VoicingSound
{
    int type;
    std::array<double, kOctaveBands> bands; // dB, 63 Hz .. 16 kHz
    std::array<double, 5> lowestTone;       // dB, harmonics 1 to 5 of the chord's lowest tone
};

// A chord of 219.7, 278.3 and 331.1 Hz (close to A3, C#4 and E4), each tone
// at 0.25, at drive 0.5.
constexpr int kChordLowestBin = 75;

// Measured on the amp as it was when this test was written: 2x oversampling
// by JUCE's maximum-quality polyphase IIR half-band filters with integer
// latency, std::tanh in the TUBE and SUITCASE curves; the levels this test
// reads, printed to 0.01 dB. The even harmonics of the symmetric TWIN and GRIT curves
// and the highest bands of the darker cabinets are float rounding noise.
const VoicingSound kVoicingSounds[] {
    //             63      125     250    500     1k      2k      4k      8k       16k           H1      H2       H3      H4       H5
    { tube,     { -30.09, -20.47, -4.76, -19.36, -18.39, -30.43, -50.16, -86.41,  -149.89 }, { -9.65,  -40.82,  -39.63, -61.50,  -75.81 } },
    { suitcase, { -43.68, -23.24, -4.74, -24.54, -23.66, -40.98, -72.99, -131.99, -137.60 }, { -8.95,  -48.08,  -45.37, -79.60,  -80.18 } },
    { twin,     { -55.05, -30.34, -6.34, -31.36, -29.62, -51.15, -91.58, -140.39, -142.40 }, { -10.87, -144.60, -50.82, -144.77, -87.55 } },
    { grit,     { -36.49, -16.67, -2.17, -15.91, -15.01, -21.80, -31.44, -52.50,  -95.02 },  { -6.54,  -138.83, -31.25, -141.34, -66.89 } },
};

/** Within 0.5 dB of the reference; below -100 dB (rounding noise, far under
    everything else the amp plays) only staying there is asked. */
void expectLevel (double measured, double reference, const char* what, int index)
{
    constexpr double floorDb = -100.0;
    if (reference < floorDb)
        EXPECT_LT (measured, floorDb) << what << " " << index;
    else
        EXPECT_NEAR (measured, reference, 0.5) << what << " " << index;
}

TEST (Amp, EachVoicingSoundsAsMeasured)
{
    for (const auto& v : kVoicingSounds)
    {
        SCOPED_TRACE (v.type);
        const auto power = spectrumThroughAmp (v.type, 0.5f, { kChordLowestBin, 95, 113 }, 0.25);
        const auto bands = octaveBandLevels (power, kRate);
        for (int b = 0; b < kOctaveBands; ++b)
            expectLevel (bands[(size_t) b], v.bands[(size_t) b], "octave band", b);
        for (int h = 1; h <= 5; ++h)
            expectLevel (dB (std::sqrt (power[(size_t) (h * kChordLowestBin)]), 1.0e-15), v.lowestTone[(size_t) h - 1], "harmonic", h);
    }
}

TEST (Amp, AliasingOfAHighSineStaysAsLowAsMeasured)
{
    // A 5 kHz sine at full drive. Shaping at twice the rate keeps the
    // harmonics between 24 and 72 kHz from folding into the audio band; those
    // above still fold, so how much aliasing is left depends on the curve.
    // Whatever lands between 20 Hz and 20 kHz off the tone's harmonics is
    // aliasing: its power relative to the fundamental's, measured in dB as the
    // voicing sounds above were, may not grow.
    constexpr int bin = 1709; // 5006.8 Hz; odd, so no folded harmonic lands on a true one
    const struct { int type; double aliasingDb; } cases[] {
        { tube, -27.46 }, { suitcase, -43.75 }, { twin, -77.15 }, { grit, -20.58 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto power = spectrumThroughAmp (c.type, 1.0f, { bin }, 0.5);
        const double binHz = kRate / kPeriod;
        double aliasing = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
            if (k % bin != 0 && k * binHz >= 20.0 && k * binHz <= 20000.0)
                aliasing += power[k];
        EXPECT_LT (dB (std::sqrt (aliasing / power[bin])), c.aliasingDb + 0.5);
    }
}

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
