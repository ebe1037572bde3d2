#include "dsp/engine/Decimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dsp/blocks/Lanes.h"

namespace sv::dsp
{

namespace
{
    // Modified Bessel function of the first kind, order 0, by its power series
    // sum ((x/2)^k / k!)^2; the terms fall fast enough for beta = 8.
    double besselI0 (double x)
    {
        const double half = 0.5 * x;
        double term = 1.0;
        double sum = 1.0;
        for (int k = 1; k < 64; ++k)
        {
            term *= half / k;
            const double t2 = term * term;
            sum += t2;
            if (t2 < sum * 1e-17)
                break;
        }
        return sum;
    }

    constexpr double kBeta = 8.0; // Kaiser window shape: about 80 dB side-lobe rejection
}

void Decimator::prepare()
{
    constexpr double pi = 3.14159265358979323846;
    const double i0Beta = besselI0 (kBeta);

    double h[kTaps];
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i)
    {
        const int a = i - kCentre;
        // Ideal half-band low-pass (cut-off at a quarter of the input rate).
        // Its taps at even, non-zero distance are exactly zero (sin(k*pi) = 0).
        double ideal = 0.5;
        if (a % 2 == 0 && a != 0)
        {
            ideal = 0.0;
        }
        else if (a != 0)
        {
            const double x = a * pi * 0.5;
            ideal = 0.5 * std::sin (x) / x;
        }
        const double r = (double) a / kCentre;
        const double window = besselI0 (kBeta * std::sqrt (std::fmax (0.0, 1.0 - r * r))) / i0Beta;
        h[i] = ideal * window;
        sum += h[i];
    }

    // Unity gain at DC.
    for (int i = 0; i < kTaps; ++i)
        taps[i] = (float) (h[i] / sum);
    for (int k = 0; k < kPairs; ++k)
        pairTaps[k] = taps[kCentre - 1 - 2 * k];

    reset();
}

void Decimator::reset()
{
    std::fill (std::begin (even), std::end (even), 0.0f);
    std::fill (std::begin (odd), std::end (odd), 0.0f);
}

namespace
{
    /** m outputs of the half-band filter from the phase-split inputs: the
        centre tap on the even phase, and each odd-distance tap on a pair of
        odd-phase inputs mirrored around the centre. Tap by tap over all the
        outputs, so every step is a vector operation across outputs. */
    SV_WIDE_KERNEL
    void filterChunk (const float* __restrict even, const float* __restrict odd, const float* __restrict pairTaps,
                      float centreTap, int pairs, float* __restrict out, int m) noexcept
    {
        for (int j = 0; j < m; ++j)
            out[j] = centreTap * even[j];
        for (int k = 0; k < pairs; ++k)
        {
            const float g = pairTaps[k];
            const float* later = odd + pairs + k;      // the odd input k + 1/2 inputs after the centre
            const float* earlier = odd + pairs - 1 - k; // and the one as far before it
            for (int j = 0; j < m; ++j)
                out[j] += g * (later[j] + earlier[j]);
        }
    }
} // namespace

void Decimator::process (const float* in, float* out, int n) noexcept
{
    // Output j is centred on input 2j - 38: the even-phase input j - 19 under
    // the centre tap, and the odd-phase inputs j - 19 + k and j - 20 - k under
    // the tap 2k + 1 away from it. Splitting the input by phase turns the
    // filter into plain sums over contiguous runs.
    for (int done = 0; done < n; done += kChunk)
    {
        const int m = std::min (kChunk, n - done);
        const float* chunkIn = in + 2 * done;
        for (int j = 0; j < m; ++j)
        {
            even[kEvenHistory + j] = chunkIn[2 * j];
            odd[kOddHistory + j] = chunkIn[2 * j + 1];
        }
        filterChunk (even, odd, pairTaps, taps[kCentre], kPairs, out + done, m);
        std::memmove (even, even + m, sizeof (float) * kEvenHistory);
        std::memmove (odd, odd + m, sizeof (float) * kOddHistory);
    }
}

} // namespace sv::dsp
