#include "dsp/engine/Decimator.h"

#include <cmath>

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

    reset();
}

void Decimator::reset()
{
    for (auto& x : history)
        x = 0.0f;
    position = 0;
}

inline void Decimator::push (float x) noexcept
{
    history[position] = x;
    history[position + kTaps] = x;
    if (++position == kTaps)
        position = 0;
}

void Decimator::process (const float* in, float* out, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        push (in[2 * j]);
        push (in[2 * j + 1]);

        // w[0] is the oldest of the last 79 inputs, w[78] the newest.
        const float* w = history + position;
        float acc = taps[kCentre] * w[kCentre];
        for (int d = 1; d <= kCentre; d += 2)
            acc += taps[kCentre - d] * (w[kCentre - d] + w[kCentre + d]);
        out[j] = acc;
    }
}

} // namespace sv::dsp
