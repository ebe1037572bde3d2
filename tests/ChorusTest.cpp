// The chorus: a tone through each character must follow, sample by sample,
// the sum of its taps at the delays the sweep formulas give for that moment (which checks rate, depth, centre delay, width and tap gains at
// once). Then the fade to an exact bypass, the type change that clears the
// lines, and extreme settings.

#include <cmath>
#include <complex>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "SoundPrint.h"
#include "dsp/effects/Chorus.h"

namespace sv::test
{
namespace
{

using namespace fx;
using cd = std::complex<double>;

constexpr int chorusType = 0, ensembleType = 1, dimensionType = 2;

struct SweepCase
{
    const char* name;
    int type;
    float rate, depth, width;
    double toneHz;
};

double sinTurns (double phase) { return std::sin (2.0 * kPi * phase); }

/** The expected complex gain (output over input) of channel ch for a tone at
    hz, with the LFO phases p1 and p2 of that moment and the wet mix at 1. */
cd expectedGain (const SweepCase& c, int ch, double p1, double p2)
{
    const double d = c.depth, w = c.width;
    auto tap = [&] (double ms) { return std::polar (1.0, -2.0 * kPi * c.toneHz * ms * 0.001); };

    if (c.type == dimensionType)
    {
        // The line holds the mono sum; each side keeps its dry signal.
        const double tri = 1.0 - 4.0 * std::abs (p1 - 0.5);
        const cd y1 = tap (3.5 + 1.6 * d * tri), y2 = tap (3.5 - 1.6 * d * tri);
        return ch == 0 ? 1.0 + 0.62 * y1 - 0.3 * w * y2 : 1.0 + 0.62 * y2 - 0.3 * w * y1;
    }
    const double o = ch == 0 ? 0.0 : 0.25 * w;
    if (c.type == chorusType)
        return 0.5 * (tap (7.0 + 4.5 * d * sinTurns (p1 + o)) + tap (7.0 + 4.5 * d * sinTurns (p1 + o + 0.5)));
    cd sum = 0.0;
    for (int j = 0; j < 3; ++j)
        sum += tap (9.0 + 3.5 * d * sinTurns (p1 + o + j / 3.0) + 0.45 * d * sinTurns (p2 + j / 3.0));
    return 0.45 * sum;
}

/** A chorus switched on with these settings. */
dsp::Chorus::Settings chorusOn (int type, float rate, float depth, float width, float mix)
{
    dsp::Chorus::Settings fx;
    fx.on = true;
    fx.type = type;
    fx.rate = rate;
    fx.depth = depth;
    fx.width = width;
    fx.mix = mix;
    return fx;
}

void PrintTo (const SweepCase& c, std::ostream* os) { *os << c.name; }

class ChorusSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P (ChorusSweep, FollowsItsTapsAtTheSweptDelays)
{
    const SweepCase& c = GetParam();
    const auto fx = chorusOn (c.type, c.rate, c.depth, c.width, 1.0f);

    const int n = (int) (2.5 * kRate);
    std::vector<cd> left, right;
    complexGain ([] {
        auto chorus = std::make_unique<dsp::Chorus>();
        chorus->prepare (kRate, kBlock);
        return chorus;
    }, fx, c.toneHz, n, left, right);

    // Both LFOs start at phase 0 and advance by their rate / sr after every sample.
    double worst = 0.0;
    for (int i = (int) (0.3 * kRate); i < n; i += 97)
    {
        const double p1 = i * (double) c.rate / kRate, p2 = 6.3 * p1;
        const double f1 = p1 - std::floor (p1), f2 = p2 - std::floor (p2);
        worst = std::max (worst, std::abs (left[(size_t) i] - expectedGain (c, 0, f1, f2)));
        worst = std::max (worst, std::abs (right[(size_t) i] - expectedGain (c, 1, f1, f2)));
    }
    EXPECT_LT (worst, 0.005);
}

INSTANTIATE_TEST_SUITE_P (
    Chorus, ChorusSweep,
    ::testing::Values (
        SweepCase { "ChorusSlowDeep", chorusType, 0.7f, 1.0f, 1.0f, 400.0 },
        SweepCase { "ChorusFastHalfWidth", chorusType, 3.0f, 0.5f, 0.5f, 1000.0 },
        SweepCase { "EnsembleDefault", ensembleType, 0.6f, 0.5f, 1.0f, 600.0 },
        SweepCase { "EnsembleFastNoWidth", ensembleType, 2.0f, 1.0f, 0.0f, 800.0 },
        SweepCase { "DimensionWide", dimensionType, 1.0f, 1.0f, 1.0f, 1000.0 },
        // Width 0: only the two 0.62-scaled taps are added.
        SweepCase { "DimensionNoWidth", dimensionType, 0.4f, 0.8f, 0.0f, 1500.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Chorus, FadesOutToAnExactBypassAndRestartsClean)
{
    for (const int type : { chorusType, ensembleType, dimensionType })
    {
        SCOPED_TRACE (type);
        dsp::Chorus chorus;
        chorus.prepare (kRate, kBlock);
        dsp::Chorus::Settings on;
        on.on = true;
        on.type = type;
        on.mix = 0.7f;
        auto off = on;
        off.on = false;
        expectFadeOutThenCleanRestart (chorus, on, off, 0.7, 0.002);
    }
}

TEST (Chorus, SoundsTheSameWhateverTheBlockSizes)
{
    // The sweep is exact at every block's start and glides between, so blocks
    // of any size give the same output to well within 0.1 % of a loud tone.
    Stereo tones = sine ((int) kRate, 1000.0, 0.5);
    const Stereo high = sine ((int) kRate, 3100.0, 0.3);
    for (int i = 0; i < tones.size(); ++i)
        tones.r[(size_t) i] = high.r[(size_t) i];
    for (const int type : { chorusType, ensembleType, dimensionType })
    {
        const auto fx = chorusOn (type, 5.0f, 1.0f, dsp::Chorus::Settings {}.width, 0.8f);
        const double difference = blockSizeDifference ([] {
            auto chorus = std::make_unique<dsp::Chorus>();
            chorus->prepare (kRate, kBlock);
            return chorus;
        }, fx, tones);
        EXPECT_LT (difference, 5e-4) << "type " << type;
    }
}

TEST (Chorus, TypeChangeClearsTheDelayLines)
{
    dsp::Chorus chorus;
    chorus.prepare (kRate, kBlock);
    dsp::Chorus::Settings fx;
    fx.on = true;
    fx.type = chorusType;
    fx.mix = 1.0f;
    Stereo loud = noise ((int) (0.5 * kRate), 0.8f);
    render (chorus, loud, fx);

    for (const int type : { ensembleType, dimensionType, chorusType })
    {
        fx.type = type;
        Stereo silence (kBlock * 4);
        render (chorus, silence, fx);
        bool finite = false;
        EXPECT_EQ (peak (silence, finite), 0.0f) << "stale echo after switching to type " << type;
        Stereo more = noise (kBlock * 8, 0.8f, 99u + (uint32_t) type);
        render (chorus, more, fx);
    }
}

TEST (Chorus, StaysFiniteAndBoundedAtExtremeSettings)
{
    for (const int type : { chorusType, ensembleType, dimensionType, 9 })
        for (const float rate : { 0.05f, 6.0f })
        {
            SCOPED_TRACE (::testing::Message() << "type " << type << ", " << rate << " Hz");
            dsp::Chorus chorus;
            chorus.prepare (kRate, kBlock);
            const auto fx = chorusOn (type, rate, 1.0f, 1.0f, 1.0f);
            Stereo io = noise ((int) kRate, 1.0f);
            {
                AllocationScope allocations;
                render (chorus, io, fx);
                EXPECT_EQ (allocations.count(), 0u);
            }
            bool finite = false;
            // At most the dry signal plus three taps of a Catmull-Rom read (overshoot up to 1.25).
            EXPECT_LT (peak (io, finite), 4.0f);
            EXPECT_TRUE (finite);
        }
}

// ---------------------------------------------------------------------------
// The sound as a whole, pinned: each character's octave-band spectra of an
// impulse response and of a sustained chord (see SoundPrint.h for how they are
// rendered and measured) must stay within 0.5 dB of those this stage had when
// the tables were taken, so a rework of its inner workings sounds the same.

struct SoundCase
{
    const char* name;
    int type;
    float rate, depth, width;
    SoundPrint reference; // dB per band, 63 Hz .. 16 kHz: impulse L, R, chord L, R
};

void PrintTo (const SoundCase& c, std::ostream* os) { *os << c.name; }

class ChorusSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P (ChorusSound, KeepsItsOctaveBandSpectra)
{
    const SoundCase& c = GetParam();
    const auto fx = chorusOn (c.type, c.rate, c.depth, c.width, 0.5f);
    const SoundPrint measured = soundPrint ([] {
        auto chorus = std::make_unique<dsp::Chorus>();
        chorus->prepare (kRate, kBlock);
        return chorus;
    }, fx);
    RecordProperty ("worstDeviationDb", std::to_string (expectSoundPrint (measured, c.reference, 0.5)));
    if (HasFailure())
        std::cout << "measured:\n" << toTableRows (measured);
}

// Taken from the chorus as first built, which computed its sweep afresh at
// every sample, with mix 0.5 (dry and wet both at full gain): this test
// prints the measured rows of a failing case in the same form.
INSTANTIATE_TEST_SUITE_P (
    Chorus, ChorusSound,
    ::testing::Values (
        SoundCase { "Chorus", chorusType, 0.9f, 0.7f, 1.0f,
                    { { -73.35, -70.67, -63.63, -62.21, -58.58, -55.78, -52.64, -49.77, -47.25 },
                      { -76.75, -65.11, -64.87, -62.97, -58.39, -55.79, -52.61, -49.74, -47.16 },
                      { -90.00, -22.55, -23.19, -20.15, -23.19, -23.19, -23.19, -90.00, -90.00 },
                      { -90.00, -24.49, -22.27, -22.41, -22.74, -24.45, -23.96, -90.00, -90.00 } } },
        SoundCase { "Ensemble", ensembleType, 0.6f, 0.6f, 0.8f,
                    { { -72.90, -67.52, -64.91, -62.33, -58.13, -55.45, -52.33, -49.37, -46.71 },
                      { -72.59, -67.00, -66.18, -60.53, -58.68, -55.42, -52.42, -49.40, -46.64 },
                      { -90.00, -20.39, -20.52, -19.83, -22.78, -21.90, -23.59, -90.00, -90.00 },
                      { -90.00, -20.11, -20.40, -19.60, -22.49, -22.72, -23.75, -90.00, -90.00 } } },
        SoundCase { "Dimension", dimensionType, 0.5f, 0.8f, 1.0f,
                    { { -71.11, -70.09, -66.02, -62.78, -59.88, -56.96, -53.98, -50.97, -48.16 },
                      { -73.04, -70.40, -65.33, -63.09, -60.00, -57.01, -53.93, -50.99, -48.06 },
                      { -90.00, -26.49, -23.47, -23.06, -23.69, -24.48, -24.46, -90.00, -90.00 },
                      { -90.00, -25.43, -23.89, -21.18, -25.13, -24.45, -24.46, -90.00, -90.00 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace sv::test
