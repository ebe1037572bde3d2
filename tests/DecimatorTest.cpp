// The half-band decimator that brings the double-rate voice mix back to the
// host rate: its taps, its gain in the pass band, its rejection above the
// host's Nyquist frequency and its delay.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SignalAnalysis.h"
#include "dsp/engine/Decimator.h"

namespace sv::test
{
namespace
{

using dsp::Decimator;

/** Gain in dB of a sine at hz (input rate inputRate) after decimation, measured after the filter has filled. */
double gainDb (double hz, double inputRate)
{
    Decimator d;
    d.prepare();
    constexpr int kOut = 8192;
    std::vector<float> in (2 * kOut), out (kOut);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (kTwoPi * hz * (double) i / inputRate);
    d.process (in.data(), out.data(), kOut);

    double sumIn = 0.0, sumOut = 0.0;
    for (int j = 1024; j < kOut; ++j)
    {
        sumOut += (double) out[(size_t) j] * out[(size_t) j];
        // The input sample the output is centred on, so partial cycles cancel out.
        const double x = in[(size_t) (2 * j + 1 - Decimator::kDelayInputSamples)];
        sumIn += x * x;
    }
    return 10.0 * std::log10 (std::max (sumOut, 1e-30) / sumIn);
}

TEST (Decimator, TapsFormAHalfBandWithUnityGainAtDc)
{
    Decimator d;
    d.prepare();

    double sum = 0.0;
    for (int i = 0; i < Decimator::kTaps; ++i)
    {
        sum += d.tap (i);
        EXPECT_FLOAT_EQ (d.tap (i), d.tap (Decimator::kTaps - 1 - i)) << "linear phase needs symmetric taps";
        const int distance = std::abs (i - Decimator::kCentre);
        if (distance != 0 && distance % 2 == 0)
            EXPECT_EQ (d.tap (i), 0.0f) << "tap " << i;
        else
            EXPECT_NE (d.tap (i), 0.0f) << "tap " << i;
    }
    EXPECT_NEAR (sum, 1.0, 1e-6);
    EXPECT_NEAR (d.tap (Decimator::kCentre), 0.5f, 0.01f);

    std::vector<float> in (400, 1.0f), out (200);
    d.process (in.data(), out.data(), 200);
    for (int j = 40; j < 200; ++j)
        ASSERT_NEAR (out[(size_t) j], 1.0f, 1e-6f) << "output " << j;
}

TEST (Decimator, PassesTheAudioBand)
{
    for (const double hz : { 100.0, 1000.0, 10000.0, 18000.0, 20000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR (gainDb (hz, 96000.0), 0.0, 0.01);
    }
}

TEST (Decimator, RejectsSinesAboveTheHostNyquist)
{
    // 96 kHz in, 48 kHz out: anything above 24 kHz would fold back into the
    // audio band. Measured: -81.6 dB at 28 kHz, -87.8 dB at 30 kHz, below
    // -109 dB from 36 kHz up (Kaiser beta 8); a wrong tap or window loses tens of dB.
    for (const double hz : { 28000.0, 31000.0, 36000.0, 42000.0, 47000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_LT (gainDb (hz, 96000.0), -78.0);
    }
    // Inside the transition band (measured -43.5 dB) and exactly at the host Nyquist (half-band: -6 dB).
    EXPECT_LT (gainDb (26500.0, 96000.0), -40.0);
    EXPECT_NEAR (gainDb (24000.0, 96000.0), -6.02, 0.1);
}

TEST (Decimator, DelaysByThirtyNineInputSamples)
{
    EXPECT_EQ (Decimator::kDelayInputSamples, 39);
    EXPECT_EQ (Decimator::kDelayOutputSamples, 19);

    // An impulse at input 2m comes out centred on output m + 19; its shape is
    // the filter itself, every second tap. At an odd input the other taps show.
    for (const int at : { 20, 21 })
    {
        SCOPED_TRACE (at);
        Decimator d;
        d.prepare();
        std::vector<float> in (400, 0.0f), out (200, 0.0f);
        in[(size_t) at] = 1.0f;
        d.process (in.data(), out.data(), 200);

        for (int j = 0; j < 200; ++j)
        {
            // Output j sees inputs 2j - 77 .. 2j + 1 against taps 0 .. 78.
            const int t = at - (2 * j - 77);
            const float expected = (t >= 0 && t < Decimator::kTaps) ? d.tap (t) : 0.0f;
            ASSERT_FLOAT_EQ (out[(size_t) j], expected) << "output " << j;
        }
        if (at % 2 == 0)
        {
            EXPECT_EQ (out[(size_t) (at / 2 + 19)], d.tap (Decimator::kCentre));
        }
    }
}

TEST (Decimator, ResetClearsTheHistory)
{
    Decimator d;
    d.prepare();
    std::vector<float> loud (100, 1.0f), silent (100, 0.0f), out (50);
    d.process (loud.data(), out.data(), 50);
    d.reset();
    d.process (silent.data(), out.data(), 50);
    for (const float x : out)
        EXPECT_EQ (x, 0.0f);
}

} // namespace
} // namespace sv::test
