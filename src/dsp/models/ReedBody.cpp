/*
 * Boosts a broad band near 1.1 kHz with one peaking biquad scaled by the body amount; the
 * coefficients are rebuilt only when the amount moves, and clear() forces a rebuild by setting
 * lastAmount to -1.
 */
#include "dsp/models/ReedBody.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{

namespace
{
    constexpr float kBodyHz = 1100.0f;
    constexpr double kBodyQ = 0.9;
    constexpr double kBodyMaxDb = 10.0;
    constexpr float kAmountThreshold = 1.0e-4f;
    constexpr float kAmountOff = 0.001f;
} // namespace

void ReedBody::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    clear();
}

void ReedBody::clear() noexcept
{
    state.reset();
    lastAmount = -1.0f;
}

void ReedBody::process (float* x, int n, float amount) noexcept
{
    if (std::abs (amount - lastAmount) > kAmountThreshold)
    {
        lastAmount = amount;
        // Amount 1 gives 10^0.25, about 1.78; amount 0 gives 1, a flat filter.
        const double A = std::pow (10.0, (double) amount * kBodyMaxDb / 40.0);
        peak = BiquadCoefficients::peaking (sampleRate, std::min (kBodyHz, 0.45f * sampleRate), kBodyQ, A);
    }

    if (amount <= kAmountOff)
    {
        state.reset(); // no stale ringing when the body is turned up again
        return;
    }

    // The loop works on local copies, and the state is written back once after the run.
    BiquadState s = state;
    const BiquadCoefficients c = peak;
    for (int i = 0; i < n; ++i)
        x[i] = s.process (x[i], c);
    state = s;
}

} // namespace sv::dsp
