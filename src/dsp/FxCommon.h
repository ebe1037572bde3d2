#pragma once

// The two cookbook designs (R. Bristow-Johnson) the global effect stages need
// beyond the peaking and shelving forms of dsp/Filters.h: second-order
// low-pass and high-pass, with alpha = sin w / (2Q).

#include <cmath>

#include "dsp/Filters.h"

namespace sv::dsp
{

inline BiquadCoefficients cookbookLowPass (double sampleRate, double frequency, double q) noexcept
{
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    return BiquadCoefficients::normalised ((1.0 - cw) * 0.5, 1.0 - cw, (1.0 - cw) * 0.5,
                                           1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

inline BiquadCoefficients cookbookHighPass (double sampleRate, double frequency, double q) noexcept
{
    const double w = 2.0 * 3.141592653589793 * frequency / sampleRate;
    const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    return BiquadCoefficients::normalised ((1.0 + cw) * 0.5, -(1.0 + cw), (1.0 + cw) * 0.5,
                                           1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

} // namespace sv::dsp
