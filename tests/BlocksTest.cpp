// The DSP building blocks every stage is made of: the power-of-two delay line
// and its interpolated reads, the one-pole filter and its coefficients, the
// state-variable filter, the time-defined gain smoother, the noise burst, the
// shaping curves and their lane forms, the twice-rate shaper's half-band
// filters, and the shared conversions. Each is driven with rendered signals and held to
// the formula it promises.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/engine/Voice.h"
#include "dsp/blocks/ControlRamp.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/TwiceRateShaper.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/Shapers.h"
#include "dsp/blocks/SmoothedGain.h"
#include "dsp/blocks/StateVariableFilter.h"
#include "dsp/blocks/TapLine.h"

namespace sv::dsp
{
namespace
{

//==============================================================================
// Delay line

TEST (DelayLine, SizeIsThePowerOfTwoAtOrAboveTheLengthAsked)
{
    const struct { int asked, size; } cases[] = { { 0, 1 }, { 1, 1 }, { 3, 4 }, { 1024, 1024 }, { 1025, 2048 }, { 96004, 131072 } };
    for (const auto& c : cases)
    {
        DelayLine line;
        line.prepare (c.asked);
        EXPECT_EQ (line.size(), c.size) << c.asked;
        EXPECT_EQ (nextPowerOfTwo (c.asked), c.size) << c.asked;
    }
}

/** Pushes x[0..count) where x[i] = f(i); the line wraps several times. */
template <class Signal>
void fill (DelayLine& line, int count, Signal f)
{
    for (int i = 0; i < count; ++i)
        line.push ((float) f (i));
}

TEST (DelayLine, WholeSampleReadsCountBackFromTheNewestAcrossTheWrap)
{
    DelayLine line;
    line.prepare (64);
    const int count = 64 * 3 + 17;
    fill (line, count, [] (int i) { return i; });
    for (int delay = 0; delay < 64; ++delay)
        ASSERT_EQ (line.at (delay), (float) (count - 1 - delay)) << delay;

    line.set (5, -1.0f);
    EXPECT_EQ (line.at (5), -1.0f);
    EXPECT_EQ (line.at (4), (float) (count - 5));

    line.clear();
    for (int delay = 0; delay < 64; ++delay)
        ASSERT_EQ (line.at (delay), 0.0f);
}

// Catmull-Rom is exact for quadratics: both reads must land on the parabola at
// the fractional position, wherever the read straddles the wrap.
TEST (DelayLine, CatmullRomReadsAreExactOnAQuadraticAtAnyFraction)
{
    auto parabola = [] (double t) { return 0.002 * (t - 40.0) * (t - 40.0) - 3.0; };
    for (int count : { 50, 64 + 3, 64 * 5 + 62 })
    {
        DelayLine line;
        line.prepare (64);
        // Only the newest 64 samples are in the line; the shape is measured from them.
        const int first = count - 64;
        fill (line, count, [&] (int i) { return i < first ? 0.0 : parabola (i - first); });
        // The read needs one written sample beyond each side of the fraction.
        for (double delay = 1.0; delay <= std::min (60.0, count - 3.0); delay += 0.37)
        {
            const double expected = parabola (count - 1 - delay - first);
            ASSERT_NEAR (line.readCatmullRom ((float) delay), expected, 2e-5) << count << " " << delay;
            ASSERT_NEAR (line.readCatmullRomLong (delay), expected, 2e-5) << count << " " << delay;
        }
    }
}

// Seconds of tape: a slow sine read back 2.6 s late must come back at its own
// phase, to a fraction of a sample.
TEST (DelayLine, LongReadKeepsSubSamplePrecisionOnALongLine)
{
    constexpr double rate = 96000.0, hz = 40.0;
    DelayLine line;
    line.prepare ((int) (2.7 * rate));
    const int count = (int) (3.5 * rate);
    auto signal = [&] (double t) { return std::sin (kTwoPiD * hz * t / rate); };
    fill (line, count, signal);
    for (double delay = 2.6 * rate; delay < 2.6 * rate + 3.0; delay += 0.125)
        ASSERT_NEAR (line.readCatmullRomLong (delay), signal (count - 1 - delay), 1e-5) << delay;
}

// The lane reads of the tap line: written in runs of awkward lengths that
// straddle the wrap, each lane at its own delay (whole and fractional, short
// and nearly the line's length) must land on the parabola, as the scalar reads do.
TEST (TapLine, LaneReadsAreExactOnAQuadraticAcrossTheWrap)
{
    auto parabola = [] (double t) { return 0.0001 * (t - 150.0) * (t - 150.0) - 1.0; };
    TapLine line;
    line.prepare (64);
    ASSERT_EQ (line.size(), 64);
    int written = 0;
    for (const int run : { 5, 16, 29, 3, 64, 11, 32, 17, 1, 40 })
    {
        std::vector<float> x ((size_t) run);
        for (int i = 0; i < run; ++i)
            x[(size_t) i] = (float) parabola (written + i);
        line.write (x.data(), run);
        for (int from = 0; from < run; from += 4)
            for (const float base : { 1.0f, 2.5f, 17.25f, 57.0f - (float) (run - from) })
            {
                const Lanes delays { base, base + 0.125f, base + 3.0f, base + 0.875f };
                const Lanes y = line.read (from, delays);
                for (int k = 0; k < 4 && from + k < run; ++k)
                {
                    // Reads whose neighbours were written over, or never written, are left out.
                    const double t = written + from + k - (double) delays[k];
                    const double back = delays[k] + (run - 1 - from - k);
                    if (delays[k] >= 1.0f && back < 62.0 && t >= 1.0)
                    {
                        ASSERT_NEAR (y[k], parabola (t), 2e-5) << "run " << run << ", from " << from << ", lane " << k;
                    }
                }
            }
        written += run;
    }
}

//==============================================================================
// Control ramp

// Between control points a sine must follow its arc to third order: the bowed
// ramp stays within A (wT)^3 / 100 where a straight chord strays by A (wT)^2 / 8
// (and a bow of the wrong sign by twice that).
TEST (ControlRamp, FollowsASineBetweenItsControlPointsToThirdOrder)
{
    const struct { int length; double turnsPerSample, amplitude, offset; } cases[] = {
        { 32, 6.7 / 48000.0, 15.36, 38.4 }, // a rotary horn's path, samples
        { 16, 37.8 / 48000.0, 21.6, 432.0 }, // the chorus's fastest shimmer, samples
        { 32, 37.8 / 48000.0, 0.5, 0.5 },   // a gain
        { 13, 0.002, 1.0, 0.0 },            // a run cut short by the end of a block
    };
    for (const auto& c : cases)
        for (double phase = 0.0; phase < 1.0; phase += 0.0625)
        {
            const double w = kTwoPiD * c.turnsPerSample;
            auto exact = [&] (double t) { return c.offset + c.amplitude * std::sin (kTwoPiD * phase + w * t); };
            auto point = [&] (double t) {
                ControlPoint<2> p;
                p.value = { (float) exact (t), 1.0f };
                p.bend = { (float) (-w * w * (exact (t) - c.offset)), 0.0f };
                return p;
            };
            const ControlRamp<2> ramp (point (0.0), point (c.length), c.length);
            const double bound = c.amplitude * std::pow (w * c.length, 3.0) / 100.0;
            for (int i = 0; i < c.length; i += kLanes)
            {
                const Lanes at = (float) i + Lanes { 0.0f, 1.0f, 2.0f, 3.0f };
                const Lanes bow = ramp.bowAt (at);
                const Lanes values = ramp.valueAt (0, at, bow), constant = ramp.valueAt (1, at, bow);
                for (int k = 0; k < kLanes && i + k < c.length; ++k)
                {
                    // Float rounding of the offset adds a few ulps.
                    ASSERT_NEAR (values[k], exact (i + k), bound + 4e-7 * std::abs (c.offset) + 1e-7)
                        << c.length << " samples, phase " << phase << ", sample " << i + k;
                    ASSERT_EQ (constant[k], 1.0f);
                }
            }
        }
}

//==============================================================================
// One-pole

TEST (OnePole, GlideCoversOneMinusOneOverEInItsTimeConstantAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double seconds : { 0.001, 0.08 })
        {
            const float c = onePoleCoefficientForTime (seconds, rate);
            OnePole p;
            const int n = (int) std::lround (seconds * rate);
            for (int i = 0; i < n; ++i)
                p.lowPass (1.0f, c);
            const double expected = 1.0 - std::exp (-n / (seconds * rate));
            EXPECT_NEAR (p.state, expected, 2e-5) << rate << " " << seconds;
            EXPECT_NEAR (expected, 1.0 - std::exp (-1.0), 1e-3);
        }
}

// The low-pass with corner hz is the sampled RC: its impulse response decays
// as (1 - c)^n with 1 - c = exp(-2 pi hz / sr); the high-pass is the rest.
TEST (OnePole, CornerCoefficientGivesTheRcDecayAndHighPassIsTheRemainder)
{
    constexpr double rate = 48000.0, hz = 900.0;
    const float c = onePoleCoefficient (hz, rate);
    EXPECT_NEAR (1.0 - c, std::exp (-kTwoPiD * hz / rate), 1e-7);

    OnePole low, high;
    for (int i = 0; i < 200; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        const float y = low.lowPass (x, c);
        ASSERT_NEAR (y, c * std::pow (1.0 - c, i), 1e-6) << i;
        ASSERT_FLOAT_EQ (high.highPass (x, c), x - y) << i;
    }
}

//==============================================================================
// Smoothed gain

TEST (SmoothedGain, At48kHzEachGlideMovesByItsFormerSharePerSample)
{
    for (float step : { 0.002f, 0.003f, 0.004f })
    {
        SmoothedGain g;
        g.prepare (48000.0, timeConstantOfStep (step));
        EXPECT_EQ (g.coefficient, step);
    }
}

/** Milliseconds a fade from 0 to 1 takes to pass 90 %, interpolated between samples. */
double msToNinetyPercent (double rate, double stepAt48k)
{
    SmoothedGain g;
    g.prepare (rate, timeConstantOfStep (stepAt48k));
    float before = 0.0f;
    for (int i = 1; i < (int) rate; ++i)
    {
        const float now = g.next (1.0f);
        if (now >= 0.9f)
            return 1000.0 * ((double) (i - 1) + (0.9 - before) / (now - before)) / rate;
        before = now;
    }
    return -1.0;
}

TEST (SmoothedGain, AFadeTakesTheSameTimeAt441And48And96kHz)
{
    for (double step : { 0.002, 0.004 })
    {
        const double tau = timeConstantOfStep (step);
        const double expectedMs = 1000.0 * tau * std::log (10.0); // 24.0 ms for 0.002
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            EXPECT_NEAR (msToNinetyPercent (rate, step), expectedMs, 0.02) << rate << " " << step;
    }
}

TEST (SmoothedGain, SnapsWhenCloseAndRestartsFromTheTargetWhenNotFinite)
{
    const struct { float value, target, after; } snaps[] = {
        { 0.99995f, 1.0f, 1.0f },  // closer than 1e-4: takes the target
        { 0.9995f, 1.0f, 0.9995f }, // farther: stays
        { INFINITY, 0.5f, 0.5f },
        { NAN, 0.25f, 0.25f },
    };
    for (const auto& c : snaps)
    {
        SmoothedGain g { c.value };
        g.snapWhenClose (c.target);
        EXPECT_EQ (g.value, c.after) << c.value;
    }

    SmoothedGain g { NAN };
    g.prepare (48000.0, 0.01);
    g.restartIfNotFinite (0.7f);
    EXPECT_EQ (g.value, 0.7f);
    g.value = 0.2f;
    g.restartIfNotFinite (0.7f);
    EXPECT_EQ (g.value, 0.2f);
}

// A block may take a settled glide as a constant: settled means the value
// never moves again, and a glide settles within a few ten-thousandths of its
// target. A run of the glide gives exactly what as many single steps give,
// before, across and after the moment it settles.
TEST (SmoothedGain, SettlesOnceStepsNoLongerMoveTheValueAndRunsMatchSingleSteps)
{
    for (const float target : { 0.0f, 0.37f, 1.0f })
    {
        SmoothedGain g { 0.8f };
        g.prepare (48000.0, timeConstantOfStep (0.002));
        SmoothedGain inRuns = g;
        int samples = 0;
        for (; ! g.isSettled (target) && samples < 96000; ++samples)
        {
            const float before = g.value;
            ASSERT_NE (g.next (target), before) << "not settled, yet the step left the value as it was";
        }
        ASSERT_LT (samples, 96000) << target;
        EXPECT_NEAR (g.value, target, 1e-4) << target;
        const float settled = g.value;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (g.next (target), settled) << target;

        SmoothedGain single { 0.8f, g.coefficient };
        float run[23];
        for (int done = 0; done < samples + 1000; done += 23)
        {
            inRuns.nextRun (target, run, 23);
            for (const float value : run)
                ASSERT_EQ (value, single.next (target)) << target << ", run from " << done;
        }
    }
}

//==============================================================================
// State-variable filter

/** Steady-state gain of the filter output for a sine at hz (after 0.2 s to settle). */
double svfGain (double hz, double cutoff, float damping, bool bandPass)
{
    constexpr double rate = 48000.0;
    SvfCoefficients c;
    c.set ((float) cutoff, damping, (float) rate);
    SvfState s;
    const int settle = (int) (0.2 * rate), measure = (int) (0.5 * rate);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double phase = kTwoPiD * hz * i / rate;
        const float x = (float) std::sin (phase);
        const float y = bandPass ? s.bandPass (x, c) : s.lowPass (x, c);
        if (i >= settle)
        {
            re += y * std::sin (phase);
            im += y * std::cos (phase);
        }
    }
    return 2.0 * std::hypot (re, im) / measure;
}

// The trapezoidal SVF is the analogue two-pole with its corner pre-warped:
// at r = tan(pi f / sr) / tan(pi fc / sr), |LP| = 1 / D and |BP| = r / D with
// D = sqrt((1 - r^2)^2 + (k r)^2).
TEST (StateVariableFilter, LowPassAndBandPassFollowThePrewarpedTwoPole)
{
    constexpr double rate = 48000.0;
    const struct { double cutoff; float damping; } filters[] = { { 700.0, 1.6129032f }, { 2500.0, 0.2777778f }, { 9000.0, 1.25f } };
    for (const auto& f : filters)
        for (double ratio : { 0.25, 1.0, 1.7, 4.0 })
        {
            const double hz = f.cutoff * ratio;
            if (hz > 0.45 * rate)
                continue;
            const double r = std::tan (kTwoPiD * 0.5 * hz / rate) / std::tan (kTwoPiD * 0.5 * f.cutoff / rate);
            const double d = std::hypot (1.0 - r * r, f.damping * r);
            EXPECT_NEAR (svfGain (hz, f.cutoff, f.damping, false), 1.0 / d, 2e-3 / d) << f.cutoff << " x" << ratio;
            EXPECT_NEAR (svfGain (hz, f.cutoff, f.damping, true), r / d, 2e-3 * r / d) << f.cutoff << " x" << ratio;
        }
}

//==============================================================================
// Noise burst

TEST (NoiseBurst, SoundsForItsLengthUnderTheWindowThenStops)
{
    NoiseBurst burst;
    uint32_t noise = 0x12345678u;
    burst.fire (480, 0.5f, 2000.0f, 1.25f, 48000.0f);
    double energy = 0.0;
    for (int i = 0; i < 480; ++i)
    {
        ASSERT_TRUE (burst.sounding()) << i;
        const float y = burst.next (noise);
        ASSERT_LE (std::abs (y), 0.5f / 1.25f * 4.0f) << i;
        energy += (double) y * y;
    }
    EXPECT_GT (energy, 1.0e-3);
    EXPECT_FALSE (burst.sounding());
    const uint32_t before = noise;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (burst.next (noise), 0.0f);
    EXPECT_EQ (noise, before); // a finished burst draws no noise
}

//==============================================================================
// Shaping curves

TEST (Shapers, FastTanhStaysWithinHalfAMillionthOfTanh)
{
    // Every 1/1000 over +-20: the fitted range, the clamp's knee at 8.18 and
    // the flat ends. Odd, and rising everywhere, as a shaper must be, up to
    // the float rounding (a few ulps) of the values next to +-1.
    float previous = -2.0f;
    double worst = 0.0;
    for (int i = -20000; i <= 20000; ++i)
    {
        const float x = (float) i * 1.0e-3f;
        const float y = fastTanh (x);
        worst = std::max (worst, std::abs ((double) y - std::tanh ((double) x)));
        ASSERT_GE (y, previous - 4.0e-7f) << x;
        ASSERT_EQ (fastTanh (-x), -y) << x;
        previous = y;
    }
    EXPECT_LT (worst, 5.0e-7);
    // The small-signal gain of a curve is its slope at 0.
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_NEAR (fastTanh (1.0e-4f) / 1.0e-4f, 1.0, 2.0e-6);
}

TEST (Shapers, LaneFormsGiveTheScalarCurvesInEveryLane)
{
    for (int i = -1000; i < 1000; i += kLanes)
    {
        const Lanes x { (float) i * 0.01f, (float) (i + 1) * 0.01f, (float) (i + 2) * 0.01f, (float) (i + 3) * 0.01f };
        const Lanes tanhs = fastTanh (x), clips = softClip (x), roots = squareRoot (x * x);
        for (int lane = 0; lane < kLanes; ++lane)
        {
            ASSERT_NEAR (tanhs[lane], fastTanh (x[lane]), 1.0e-7f) << x[lane];
            ASSERT_NEAR (clips[lane], softClip (x[lane]), 1.0e-7f) << x[lane];
            ASSERT_NEAR (roots[lane], std::abs (x[lane]), 1.0e-6f * std::abs (x[lane])) << x[lane];
        }
    }
    EXPECT_EQ (clamped (Lanes { -5.0f, -1.0f, 2.0f, 7.0f }, -3.0f, 3.0f)[0], -3.0f);
    EXPECT_EQ (clamped (Lanes { -5.0f, -1.0f, 2.0f, 7.0f }, -3.0f, 3.0f)[3], 3.0f);
}

//==============================================================================
// Twice-rate shaper

/** Complex gain of the shaper at hz with the given curve: the tone on the
    left, silence on the right, in blocks of 100 (the stages carry their state
    from block to block), 0.5 s settled and 0.5 s measured. The right
    channel's level relative to the left's goes to crosstalk. */
template <class Curve>
std::complex<double> twiceRateGain (double hz, Curve curve, double* crosstalk = nullptr)
{
    constexpr double rate = 48000.0;
    constexpr int settle = 24000, measure = 24000, block = 100;
    std::vector<Lanes> x (settle + measure);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float left = (float) std::sin (kTwoPiD * hz * (double) i / rate);
        x[i] = Lanes { left, left, 0.0f, 0.0f };
    }
    TwiceRateShaper shaper;
    for (int i = 0; i < (int) x.size(); i += block)
        shaper.process (x.data() + i, block, curve);

    std::complex<double> left, right;
    for (int i = settle; i < settle + measure; ++i)
    {
        const auto rotation = std::polar (1.0, -kTwoPiD * hz * i / rate);
        left += (double) x[(size_t) i][0] * rotation;
        right += (double) x[(size_t) i][2] * rotation;
    }
    if (crosstalk != nullptr)
        *crosstalk = std::abs (right) / std::abs (left);
    // sin = (e^jw - e^-jw) / 2j: the correlation with e^-jw over the window is
    // measure / 2j times the gain.
    return left * std::complex<double> (0.0, 2.0) / (double) measure;
}

TEST (TwiceRateShaper, PassesTheAudioBandFlatDelayedByItsLatencyAndKeepsChannelsApart)
{
    const auto through = [] (Lanes x) { return x; };
    for (const double hz : { 100.0, 1000.0, 5000.0, 12000.0, 20000.0 })
    {
        double crosstalk = 1.0;
        const auto gain = twiceRateGain (hz, through, &crosstalk);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (gain)), 0.0, 0.001) << hz;
        EXPECT_LT (crosstalk, 1.0e-6) << hz;
        if (hz <= 1000.0) // the allpass filters' delay grows with frequency
        {
            const double delay = -std::arg (gain) / (kTwoPiD * hz / 48000.0);
            EXPECT_NEAR (delay, TwiceRateShaper::kLatencySamples, 0.02) << hz;
        }
    }
}

TEST (TwiceRateShaper, RemovesWhatTheCurveMovesAboveTheHostNyquistFrequency)
{
    // Negating every odd sample at the doubled rate moves a tone at f to 48 kHz
    // minus f, where the decimator's stopband must take it out (75 dB and more),
    // with the upsampler's images of the tone (90 dB) that move down to f.
    const auto mirror = [] (Lanes x) { return x * Lanes { 1.0f, -1.0f, 1.0f, -1.0f }; };
    for (const double hz : { 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
        EXPECT_LT (20.0 * std::log10 (std::abs (twiceRateGain (hz, mirror))), -74.0) << hz;
}

//==============================================================================
// Conversions

TEST (Maths, DecibelsAndGainConvertBothWaysAndUnitClamps)
{
    const struct { float db, gain; } levels[] = { { 0.0f, 1.0f }, { -6.0206f, 0.5f }, { 20.0f, 10.0f }, { -40.0f, 0.01f } };
    for (const auto& l : levels)
    {
        EXPECT_NEAR (decibelsToGain (l.db), l.gain, 1e-5f * l.gain) << l.db;
        EXPECT_NEAR (gainToDecibels (l.gain), l.db, 1e-4f) << l.db;
    }
    EXPECT_EQ (gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (1.0e-9f, -60.0f), -60.0f);

    EXPECT_EQ (unit (-0.5f), 0.0f);
    EXPECT_EQ (unit (0.25f), 0.25f);
    EXPECT_EQ (unit (1.5f), 1.0f);
}

} // namespace
} // namespace sv::dsp
