#pragma once

// Octave-band levels of a rendered signal: a radix-2 FFT and the power in
// each octave band from 63 Hz to 16 kHz, for tests that pin how a stage
// colours its input as a whole (not tone by tone).

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace sv::test
{

/** Centre frequencies in Hz of the octave bands; each band spans centre / sqrt 2 .. centre x sqrt 2. */
constexpr std::array<double, 9> kOctaveCentres { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };

using OctaveLevels = std::array<double, kOctaveCentres.size()>;

/** In-place iterative radix-2 FFT (forward, no scaling); the size must be a power of two. */
inline void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto turn = std::polar (1.0, -2.0 * 3.14159265358979323846 / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= turn)
            {
                const auto a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }
}

enum class Window { rectangular, blackmanHarris };

/**
    Level in dB of the mean-square power in each octave band of x[from, from + count)
    (count a power of two), sampled at `rate`. Rectangular for a signal that has
    died away inside the window (an impulse response); the 4-term Blackman-Harris
    window (sidelobes below -92 dB) for a steady signal cut out of a longer one,
    so a loud band's leakage does not fill a quiet one. A sine of amplitude a in
    the middle of a band reads 20 log10 (a / sqrt 2) there. Bands below `floorDb`
    read floorDb.
*/
inline OctaveLevels octaveBandLevels (const std::vector<float>& x, int from, int count, double rate,
                                      Window window, double floorDb = -120.0)
{
    std::vector<std::complex<double>> spectrum ((size_t) count);
    double windowPower = 0.0;
    for (int i = 0; i < count; ++i)
    {
        double w = 1.0;
        if (window == Window::blackmanHarris)
        {
            const double t = 2.0 * 3.14159265358979323846 * i / count;
            w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        }
        spectrum[(size_t) i] = w * (double) x[(size_t) (from + i)];
        windowPower += w * w;
    }
    fft (spectrum);

    OctaveLevels levels {};
    for (size_t band = 0; band < kOctaveCentres.size(); ++band)
    {
        const double low = kOctaveCentres[band] / std::sqrt (2.0), high = kOctaveCentres[band] * std::sqrt (2.0);
        double power = 0.0;
        for (int k = 1; k < count / 2; ++k)
        {
            const double hz = k * rate / count;
            if (hz >= low && hz < high)
                power += std::norm (spectrum[(size_t) k]);
        }
        // Parseval: the positive-frequency half holds half of count x sum (w x)^2.
        const double meanSquare = 2.0 * power / ((double) count * windowPower);
        levels[band] = std::max (10.0 * std::log10 (std::max (meanSquare, 1.0e-30)), floorDb);
    }
    return levels;
}

} // namespace sv::test
