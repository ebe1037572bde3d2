#include "dsp/models/ClavWah.h"

#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

namespace
{
    constexpr float kBaseHz = 320.0f;
    constexpr float kOctaves = 3.3f;
    constexpr float kDamping = 0.2777778f; // 1 / Q, Q 3.6
    constexpr float kMakeUp = 2.4f;
    constexpr float kOpeningPerLevel = 6.0f; // the follower's level that opens it fully is 1/6
    // The filter follows the envelope every eighth sample: a tan per sample
    // would cost more than the whole part chain.
    constexpr int kUpdateInterval = 8;
    constexpr double kAttackSeconds = 0.002;
    constexpr float kReleaseFastest = 0.04f, kReleaseRange = 0.45f;
    constexpr float kAmountOff = 0.001f;
} // namespace

void ClavWah::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    clear();
}

void ClavWah::clear() noexcept
{
    envelope.reset();
    state.reset();
}

void ClavWah::process (float* x, int n, float amount, float speed) noexcept
{
    if (amount < kAmountOff)
        return;

    const float sr = sampleRate;
    const float attack = onePoleCoefficientForTime (kAttackSeconds, sr);
    const float release = onePoleCoefficientForTime (kReleaseFastest + kReleaseRange * (1.0f - speed), sr);
    OnePole env = envelope;
    SvfState s = state;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float level = std::abs (in);
        env.lowPass (level, level > env.state ? attack : release);

        if (i % kUpdateInterval == 0)
        {
            const float opening = unit (kOpeningPerLevel * env.state);
            bandPass.set (kBaseHz * std::exp2 (kOctaves * opening), kDamping, sr);
        }

        x[i] = in * (1.0f - amount) + amount * kMakeUp * s.bandPass (in, bandPass);
    }

    envelope = env;
    state = s;
}

} // namespace sv::dsp
