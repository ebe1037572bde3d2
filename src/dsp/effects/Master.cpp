#include "dsp/effects/Master.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/OnePole.h"

namespace sv::dsp
{

namespace
{
    constexpr float kBassHz = 120.0f;
    constexpr float kTrebleHz = 6000.0f;
    constexpr double kMidQ = 0.8;
    // Gains within this many dB of flat leave the EQ out of the path.
    constexpr float kEqBypassDb = 0.05f;

    // Glides, as their share of the distance per sample at 48 kHz: width and
    // volume a time constant of 10.4 ms, expression 5.2 ms (fast enough to
    // follow a pedal, slow enough not to zip).
    constexpr double kWidthStepAt48k = 0.002;
    constexpr double kVolumeStepAt48k = 0.002;
    constexpr double kExpressionStepAt48k = 0.004;

    constexpr double kLookaheadSeconds = 0.0012;
    constexpr double kReleaseSeconds = 0.08;
    constexpr float kPeakFall = 0.92f;

    inline float defaultVolumeGain() noexcept { return decibelsToGain (-3.0f - Master::kHeadroomDb); }
} // namespace

Master::Settings Master::settingsFrom (const Snapshot& s, float expression) noexcept
{
    Settings m;
    m.eqBass = s[row::eq_bass];
    m.eqMid = s[row::eq_mid];
    m.eqMidFreq = s[row::eq_midfreq];
    m.eqTreble = s[row::eq_treble];
    m.width = s[row::mst_width];
    m.volume = s[row::mst_volume];
    m.expression = expression;
    return m;
}

int Master::lookaheadFor (double rate) noexcept
{
    return std::max (8, (int) std::lround (rate * kLookaheadSeconds));
}

Master::Master()
{
    lookahead = lookaheadFor (sampleRate);
}

void Master::prepare (double newSampleRate, int)
{
    sampleRate = (float) (newSampleRate > 0.0 ? newSampleRate : 48000.0);
    lookahead = lookaheadFor (sampleRate);
    lineL.assign ((size_t) lookahead, 0.0f);
    lineR.assign ((size_t) lookahead, 0.0f);
    scratch.assign ((size_t) lookahead, 0.0f);

    clearTail();
    lastBass = lastMid = lastTreble = 99.0f;
    lastMidFreq = -1.0f;
    widthSmoothed.prepare (sampleRate, timeConstantOfStep (kWidthStepAt48k));
    volumeSmoothed.prepare (sampleRate, timeConstantOfStep (kVolumeStepAt48k));
    expressionSmoothed.prepare (sampleRate, timeConstantOfStep (kExpressionStepAt48k));
    widthSmoothed.value = 1.0f;
    volumeSmoothed.value = defaultVolumeGain();
    expressionSmoothed.value = 1.0f;
    reduction = 0.0f;
    peak[0] = peak[1] = 0.0f;
    rms = 0.0f;
}

void Master::clearTail() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        bassState[ch].reset();
        midState[ch].reset();
        trebleState[ch].reset();
    }
    eqWasActive = false;
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    writePos = 0;
    gain = 1.0f;
    held = 0.0f;
    holdLeft = 0;
}

void Master::updateCoefficients (const Settings& fx) noexcept
{
    const double sr = sampleRate;
    const double top = 0.45 * sr;

    if (std::abs (fx.eqBass - lastBass) > 0.001f)
    {
        lastBass = fx.eqBass;
        bass = BiquadCoefficients::lowShelf (sr, std::min ((double) kBassHz, top), std::pow (10.0, fx.eqBass / 40.0));
    }
    if (std::abs (fx.eqMid - lastMid) > 0.001f || std::abs (fx.eqMidFreq - lastMidFreq) > 0.5f)
    {
        lastMid = fx.eqMid;
        lastMidFreq = fx.eqMidFreq;
        const double f = std::clamp ((double) fx.eqMidFreq, 10.0, top);
        mid = BiquadCoefficients::peaking (sr, f, kMidQ, std::pow (10.0, fx.eqMid / 40.0));
    }
    if (std::abs (fx.eqTreble - lastTreble) > 0.001f)
    {
        lastTreble = fx.eqTreble;
        treble = BiquadCoefficients::highShelf (sr, std::min ((double) kTrebleHz, top), std::pow (10.0, fx.eqTreble / 40.0));
    }
}

void Master::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    if (n <= 0 || lineL.empty())
        return;

    updateCoefficients (fx);
    const bool eqActive = std::abs (fx.eqBass) > kEqBypassDb || std::abs (fx.eqMid) > kEqBypassDb
                       || std::abs (fx.eqTreble) > kEqBypassDb;
    if (eqActive && ! eqWasActive)
    {
        // Filters coming back into the path start from rest, not from old signal.
        for (int ch = 0; ch < 2; ++ch)
        {
            bassState[ch].reset();
            midState[ch].reset();
            trebleState[ch].reset();
        }
    }
    eqWasActive = eqActive;

    const float width = fx.width;
    const float volume = decibelsToGain (fx.volume - kHeadroomDb);
    const float expression = fx.expression;

    shapeRun (left, right, n, eqActive, width, volume, expression);

    // A glide in float stalls a little short of its target (the step drops
    // below half an ulp); close the last, inaudible gap at the block end.
    widthSmoothed.snapWhenClose (width);
    volumeSmoothed.snapWhenClose (volume);
    expressionSmoothed.snapWhenClose (expression);

    float lowestGain = 1.0f;
    if (gain == 1.0f && held == 1.0f && std::max (peakOf (left, n), peakOf (right, n)) <= kCeiling)
        delayRun (left, right, n);
    else
        lowestGain = limitRun (left, right, n);

    measure (left, right, n);
    reduction = 1.0f - lowestGain;
}

void Master::shapeRun (float* left, float* right, int n, bool eqActive, float width, float volume,
                       float expression) noexcept
{
    if (! eqActive && widthSmoothed.isSettled (width) && volumeSmoothed.isSettled (volume)
        && expressionSmoothed.isSettled (expression))
    {
        // Nothing filters or glides: constant width and level, in vectors.
        const float widthNow = widthSmoothed.value;
        const float level = volumeSmoothed.value * expressionSmoothed.value;
        for (int i = 0; i < n; ++i)
        {
            const float l = std::abs (left[i]) <= 3.0e38f ? left[i] : 0.0f;
            const float r = std::abs (right[i]) <= 3.0e38f ? right[i] : 0.0f;
            const float m = 0.5f * (l + r);
            const float side = 0.5f * (l - r) * widthNow;
            left[i] = (m + side) * level;
            right[i] = (m - side) * level;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float l = left[i];
        float r = right[i];
        // Nothing upstream should produce a non-finite sample; if one slips
        // through it must not lodge in the filters and the limiter for good.
        if (! (std::abs (l) <= 3.0e38f))
            l = 0.0f;
        if (! (std::abs (r) <= 3.0e38f))
            r = 0.0f;

        // 1. EQ.
        if (eqActive)
        {
            l = trebleState[0].process (midState[0].process (bassState[0].process (l, bass), mid), treble);
            r = trebleState[1].process (midState[1].process (bassState[1].process (r, bass), mid), treble);
        }

        // 2. Width: scale the side signal (0 mono, 1 as is, 1.5 extra wide).
        const float widthNow = widthSmoothed.next (width);
        const float m = 0.5f * (l + r);
        const float side = 0.5f * (l - r) * widthNow;
        l = m + side;
        r = m - side;

        // 3. Volume and expression.
        const float level = volumeSmoothed.next (volume) * expressionSmoothed.next (expression);
        left[i] = l * level;
        right[i] = r * level;
    }
}

void Master::delayRun (float* left, float* right, int n) noexcept
{
    // The limiter at rest with no sample over the ceiling: every sample needs
    // a gain of 1, which is the gain and the one held, so the limiter is only
    // its look-ahead delay. (The hold countdown only matters once a sample
    // needs less than the held gain, and such a sample restarts it.)
    const int length = lookahead;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = ch == 0 ? left : right;
        float* line = ch == 0 ? lineL.data() : lineR.data();
        float* oldest = scratch.data();
        // The line from its oldest sample on.
        std::copy (line + writePos, line + length, oldest);
        std::copy (line, line + writePos, oldest + (length - writePos));
        if (n >= length)
        {
            std::copy (x + n - length, x + n, line);
            std::memmove (x + length, x, sizeof (float) * (size_t) (n - length));
            std::copy (oldest, oldest + length, x);
        }
        else
        {
            std::copy (oldest + n, oldest + length, line);
            std::copy (x, x + n, line + (length - n));
            std::copy (oldest, oldest + n, x);
        }
    }
    writePos = 0;
    for (int i = 0; i < n; ++i)
    {
        left[i] = std::clamp (left[i], -1.0f, 1.0f);
        right[i] = std::clamp (right[i], -1.0f, 1.0f);
    }
}

float Master::limitRun (float* left, float* right, int n) noexcept
{
    const float release = onePoleCoefficientForTime (kReleaseSeconds, sampleRate);
    const float attackPerRange = 1.0f / (float) lookahead;
    float lowestGain = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i];
        const float r = right[i];

        // 4. Detection: the gain this sample needs, held for the look-ahead
        //    window so the smallest need within it wins.
        const float p = std::max (std::abs (l), std::abs (r));
        const float needed = p > kCeiling ? kCeiling / p : 1.0f;
        if (needed < held || holdLeft <= 0)
        {
            held = needed;
            holdLeft = lookahead;
        }
        else
        {
            --holdLeft;
        }

        // 5. Gain: a linear attack that reaches the needed gain within the
        //    look-ahead, so it is in place when the peak leaves the line; a
        //    smooth 80 ms release.
        if (held < gain)
            gain = std::max (held, gain - (1.0f - held) * attackPerRange);
        else
            gain += (held - gain) * release;
        gain = std::min (gain, 1.0f);
        lowestGain = std::min (lowestGain, gain);

        // 6. The delayed samples leave through the gain, clamped as a last resort.
        const float outL = std::clamp (lineL[(size_t) writePos] * gain, -1.0f, 1.0f);
        const float outR = std::clamp (lineR[(size_t) writePos] * gain, -1.0f, 1.0f);
        lineL[(size_t) writePos] = l;
        lineR[(size_t) writePos] = r;
        if (++writePos >= lookahead)
            writePos = 0;

        left[i] = outL;
        right[i] = outR;
    }
    return lowestGain;
}

void Master::measure (const float* left, const float* right, int n) noexcept
{
    const float peakL = peakOf (left, n), peakR = peakOf (right, n);
    // Four partial sums, so the additions do not wait on each other.
    double sums[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const double mono = 0.5 * ((double) left[i + k] + (double) right[i + k]);
            sums[k] += mono * mono;
        }
    for (; i < n; ++i)
    {
        const double mono = 0.5 * ((double) left[i] + (double) right[i]);
        sums[0] += mono * mono;
    }
    const double sumSquares = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    peak[0] = std::max (peakL, kPeakFall * peak[0]);
    peak[1] = std::max (peakR, kPeakFall * peak[1]);
    rms = (float) std::sqrt (sumSquares / (double) std::max (n, 1));
}

void Master::settle (const Settings& fx) noexcept
{
    widthSmoothed.value = fx.width;
    volumeSmoothed.value = decibelsToGain (fx.volume - kHeadroomDb);
    expressionSmoothed.value = fx.expression;
}

} // namespace sv::dsp
