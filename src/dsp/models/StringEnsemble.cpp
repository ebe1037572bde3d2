#include "dsp/models/StringEnsemble.h"

#include "dsp/blocks/Maths.h"
#include "dsp/engine/Tables.h"

namespace sv::dsp
{

namespace
{
    constexpr float kSlowHz = 0.63f;
    constexpr float kFastHz = 5.3f;
    constexpr float kCentreMs = 10.0f;
    constexpr float kSlowMs = 2.8f;
    constexpr float kFastMs = 0.35f;
    constexpr float kLongestSeconds = 0.03f;
    constexpr float kThird = 1.0f / 3.0f;

    // The dry signal gives way as the wet taps come in; the middle tap is
    // shared by both sides at a lower level.
    constexpr float kDryDip = 0.7f;
    constexpr float kWetGain = 0.62f;
    constexpr float kMiddleTap = 0.6f;
} // namespace

void StringEnsemble::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    sineTable = sine();
    line.prepare ((int) (sampleRate * kLongestSeconds) + 4);
    slowPhase = fastPhase = 0.0f;
}

void StringEnsemble::process (const float* x, float* left, float* right, int n, float amount) noexcept
{
    const float msToSamples = sampleRate * 0.001f;
    const float slowStep = kSlowHz / sampleRate;
    const float fastStep = kFastHz / sampleRate;
    const float dryGain = 1.0f - kDryDip * amount;
    const float wetGain = kWetGain * amount;
    const float* table = sineTable;
    float slow = slowPhase, fast = fastPhase;

    for (int i = 0; i < n; ++i)
    {
        const float dry = x[i];
        line.push (dry);

        slow = wrapPhase (slow + slowStep);
        fast = wrapPhase (fast + fastStep);

        float tap[3];
        for (int j = 0; j < 3; ++j)
        {
            const float offset = (float) j * kThird;
            const float delayMs = kCentreMs + kSlowMs * sineAt (table, slow + offset)
                                + kFastMs * sineAt (table, fast + offset);
            tap[j] = line.readCatmullRom (delayMs * msToSamples);
        }

        left[i] = dry * dryGain + wetGain * (tap[0] + kMiddleTap * tap[1]);
        right[i] = dry * dryGain + wetGain * (tap[2] + kMiddleTap * tap[1]);
    }

    slowPhase = slow;
    fastPhase = fast;
}

} // namespace sv::dsp
