#pragma once

// Measurements on rendered signals, for every test that listens to one:
// levels (decibels, peak, RMS), pitch (MIDI note to hertz, cents, zero
// crossings, the strongest spectral peak), the amplitude of one tone
// (Hann-windowed DFT, plain correlation, least-squares fit) and the spectrum
// of a periodic signal (power per bin, octave-band levels).
//
// Ranges come two ways: the ...Of forms and the sample-based tone helpers
// take [from, to) as sample indices; the ...In forms, toneAt, toneMagnitude
// and peakFrequency take [from, to) in seconds at the signal's rate, the
// natural unit when a test reasons about envelopes and decay times.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv::test
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

//==============================================================================
// Decibels and pitch

inline double dB (double ratio) { return 20.0 * std::log10 (ratio); }

/** dB of a level that may be zero: held at the floor, so silence reads as a
    very low number rather than -inf in a printed table or a median. */
inline double dB (double ratio, double floor) { return 20.0 * std::log10 (std::max (ratio, floor)); }

inline double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

inline double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

//==============================================================================
// Levels over sample ranges

/** Largest magnitude of x[from, to); to < 0 or past the end means the end. */
inline float peakOf (const std::vector<float>& x, int from = 0, int to = -1)
{
    const int end = (to < 0 || to > (int) x.size()) ? (int) x.size() : to;
    float peak = 0.0f;
    for (auto it = x.begin() + std::min (from, end); it != x.begin() + end; ++it)
        peak = std::max (peak, std::abs (*it));
    return peak;
}

/** Root mean square of x[from, to), to limited to the size; 0 for an empty range. */
inline double rmsOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    const size_t end = std::min (to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < end; ++i)
        sum += (double) x[i] * x[i];
    return end > from ? std::sqrt (sum / (double) (end - from)) : 0.0;
}

//==============================================================================
// Levels over time ranges

/** Largest |x| over [from, to) seconds. */
inline float peakIn (const std::vector<float>& x, double rate, double from, double to)
{
    float peak = 0.0f;
    const size_t end = std::min (x.size(), (size_t) (to * rate));
    for (size_t i = (size_t) std::max (0.0, from * rate); i < end; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

/** Root mean square over [from, to) seconds. */
inline double rmsIn (const std::vector<float>& x, double rate, double from, double to)
{
    const size_t begin = (size_t) std::max (0.0, from * rate), end = std::min (x.size(), (size_t) (to * rate));
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += (double) x[i] * x[i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

//==============================================================================
// Pitch from zero crossings

/** Mean frequency from the interpolated rising zero crossings of x[from, to)
    (samples, to limited to the size); 0 with fewer than two crossings. Meant
    for a signal whose fundamental alone crosses zero once per period. */
inline double zeroCrossingHz (const std::vector<float>& x, double rate, size_t from, size_t to = SIZE_MAX)
{
    const size_t end = std::min (x.size(), to);
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < end; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

/** The same over [from, to) seconds. */
inline double zeroCrossingHzIn (const std::vector<float>& x, double rate, double from, double to)
{
    return zeroCrossingHz (x, rate, (size_t) (from * rate), (size_t) (to * rate));
}

//==============================================================================
// One tone's amplitude

/** Hann-windowed DFT of x over [from, to) seconds at one frequency, scaled so
    that a steady sine of amplitude A gives magnitude A. The phase is that of
    x[n] ~ cos(2 pi hz n / rate + phase). */
inline std::complex<double> toneAt (const std::vector<float>& x, double rate, double hz, double from, double to)
{
    const size_t begin = std::min (x.size(), (size_t) std::max (0.0, from * rate));
    const size_t end = std::min (x.size(), (size_t) (to * rate));
    if (end <= begin + 1)
        return {};
    const double n = (double) (end - begin);
    const std::complex<double> rotate = std::polar (1.0, -kTwoPi * hz / rate);
    std::complex<double> phasor = std::polar (1.0, -kTwoPi * hz * (double) begin / rate);
    std::complex<double> sum;
    for (size_t i = begin; i < end; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (kTwoPi * (double) (i - begin) / n);
        sum += (double) x[i] * w * phasor;
        phasor *= rotate;
    }
    return 2.0 * sum / (0.5 * n);
}

inline double toneMagnitude (const std::vector<float>& x, double rate, double hz, double from, double to)
{
    return std::abs (toneAt (x, rate, hz, from, to));
}

/** Complex amplitude of the component at hz in x[from, from + count): the
    correlation with exp(-j w i), i counted from the start of the signal, so the
    ratio of two such values is a transfer function. No window: meant for a
    whole number of cycles or a long stretch of a steady tone. */
inline std::complex<double> amplitudeAt (const std::vector<float>& x, int from, int count, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = kTwoPi * hz / rate;
    for (int i = from; i < from + count; ++i)
        sum += (double) x[(size_t) i] * std::polar (1.0, -w * i);
    return sum * (2.0 / count);
}

/** Least-squares amplitude of a sinusoid of known frequency in x[from, from + count):
    needs no whole number of cycles, so it also reads short stretches. */
inline double fitAmplitude (const std::vector<float>& x, int from, int count, double hz, double rate)
{
    const double w = kTwoPi * hz / rate;
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int n = from; n < from + count; ++n)
    {
        const double s = std::sin (w * n), c = std::cos (w * n);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[(size_t) n] * s;
        xc += x[(size_t) n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::hypot (a, b);
}

/** Frequency of the strongest spectral peak between lo and hi Hz over [from, to)
    seconds: a coarse scan, then four rounds of refinement around the best. */
inline double peakFrequency (const std::vector<float>& x, double rate, double from, double to, double lo, double hi)
{
    double best = lo, bestMagnitude = -1.0;
    double step = (hi - lo) / 64.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = toneMagnitude (x, rate, f, from, to);
        if (m > bestMagnitude)
            bestMagnitude = m, best = f;
    }
    for (int round = 0; round < 4; ++round)
    {
        const double centre = best;
        for (int i = -10; i <= 10; ++i)
        {
            const double f = centre + i * step / 10.0;
            const double m = toneMagnitude (x, rate, f, from, to);
            if (m > bestMagnitude)
                bestMagnitude = m, best = f;
        }
        step /= 10.0;
    }
    return best;
}

//==============================================================================
// Spectra of periodic signals: every component sits on a bin of an n-point
// transform, so no window is needed and nothing leaks between bins.

/** One-sided power spectrum of x[from, from + n), n a power of two (radix-2
    FFT): entry k is A^2 for a sine of amplitude A on bin k (k cycles in n samples). */
inline std::vector<double> periodicPowerSpectrum (const std::vector<float>& x, int from, int n)
{
    std::vector<std::complex<double>> a ((size_t) n);
    for (int i = 0, j = 0; i < n; ++i)
    {
        a[(size_t) j] = x[(size_t) (from + i)]; // bit-reversed order
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -kTwoPi / len);
        for (int start = 0; start < n; start += len)
        {
            std::complex<double> w = 1.0;
            for (int k = 0; k < len / 2; ++k, w *= step)
            {
                const auto even = a[(size_t) (start + k)], odd = a[(size_t) (start + k + len / 2)] * w;
                a[(size_t) (start + k)] = even + odd;
                a[(size_t) (start + k + len / 2)] = even - odd;
            }
        }
    }
    std::vector<double> power ((size_t) n / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (a[k]) * (k == 0 ? 1.0 : 4.0) / ((double) n * n);
    return power;
}

constexpr int kOctaveBands = 9; // centres 62.5 Hz .. 16 kHz (nominal 63 .. 16k)

/** Level in dB, relative to a full-scale sine, of each octave band of a
    periodicPowerSpectrum taken at `rate`: bands centred on 1 kHz x 2^m
    (m = -4 .. 4), each from fc / sqrt 2 to fc x sqrt 2. */
inline std::array<double, kOctaveBands> octaveBandLevels (const std::vector<double>& power, double rate)
{
    const double binHz = rate / (2.0 * (double) (power.size() - 1));
    std::array<double, kOctaveBands> levels {};
    for (int band = 0; band < kOctaveBands; ++band)
    {
        const double centre = 1000.0 * std::pow (2.0, band - 4);
        double sum = 0.0;
        for (size_t k = 1; k < power.size(); ++k)
            if ((double) k * binHz >= centre / std::sqrt (2.0) && (double) k * binHz < centre * std::sqrt (2.0))
                sum += power[k];
        levels[(size_t) band] = dB (std::sqrt (sum), 1.0e-15);
    }
    return levels;
}

} // namespace sv::test
