/*
 * Scales audio in place by a raised-cosine gain that dips once per motor turn, keeping the turn's
 * phase between calls; prepare() must set the rate and table first, and advance() turns it without
 * touching audio.
 */
#include "dsp/models/VibesMotor.h"

#include <algorithm>

#include "dsp/blocks/Maths.h"
#include "dsp/engine/Tables.h"

namespace sv::dsp
{

namespace
{
    constexpr float kDepthOff = 0.001f;
} // namespace

void VibesMotor::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    sineTable = sine();
    phase = 0.0f;
}

void VibesMotor::process (float* x, int n, float depth, float rate) noexcept
{
    if (depth < kDepthOff)
        return;

    const float step = std::max (rate, 0.0f) / sampleRate;
    const float* table = sineTable;
    float p = phase;
    for (int i = 0; i < n; ++i)
    {
        p = wrapPhase (p + step);
        const float cosine = sineAt (table, p + 0.25f);
        // Cosine 1 gives gain 1 and cosine -1 gives 1 - depth, so depth 0.4 dips the level to 0.6
        // once per turn.
        x[i] *= 1.0f - depth * 0.5f * (1.0f - cosine);
    }
    phase = p;
}

void VibesMotor::advance (int n, float depth, float rate) noexcept
{
    if (depth >= kDepthOff)
        phase = wrapPhase (phase + std::max (rate, 0.0f) / sampleRate * (float) n);
}

} // namespace sv::dsp
