/*
 * Sweeps a short delay with a 6.87 Hz triangle for vibrato, or mixes the swept signal with the dry
 * one for chorus. prepare() must come first; advance() moves the same phase on when process() is
 * skipped, so the sweep stays continuous.
 */
#include "dsp/models/OrganScanner.h"

#include <cmath>

#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

namespace
{
    constexpr float kScannerHz = 6.87f;
    constexpr float kBaseSeconds = 0.0006f;
    constexpr float kLongestSeconds = 0.006f;
    constexpr int kFirstChorusSetting = 4;
    // Chorus mixes the swept signal with the dry one, 25 % hotter than a
    // plain average so it does not drop in level against vibrato.
    constexpr float kChorusGain = 0.5f * 1.25f;
} // namespace

void OrganScanner::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz this is 288 + 4 = 292 samples, above the deepest read of 28.8 + 45.6 = 74.4.
    line.prepare ((int) (sampleRate * kLongestSeconds) + 4);
    phase = 0.0f;
}

void OrganScanner::process (float* x, int n, int setting) noexcept
{
    if (setting <= 0)
        return;

    const bool chorus = setting >= kFirstChorusSetting;
    const float baseDelay = sampleRate * kBaseSeconds;
    // Settings 4..6 reuse the depths of 1..3: setting 5 gives index 1, 0.55 ms, 26.4 samples at 48
    // kHz.
    const float sweep = kDepthMs[(setting - 1) % 3] * 0.001f * sampleRate;
    const float step = kScannerHz / sampleRate;
    float p = phase;

    for (int i = 0; i < n; ++i)
    {
        const float dry = x[i];
        line.push (dry);

        p = wrapPhase (p + step);
        // Runs from -1 at p = 0 to +1 at p = 0.5, so the read spans baseDelay to baseDelay +
        // sweep.
        const float triangle = 1.0f - 2.0f * std::abs (2.0f * p - 1.0f);
        const float delayed = line.readCatmullRom (baseDelay + sweep * (0.5f + 0.5f * triangle));

        x[i] = chorus ? (delayed + dry) * kChorusGain : delayed;
    }

    phase = p;
}

void OrganScanner::advance (int n, int setting) noexcept
{
    if (setting > 0)
        phase = wrapPhase (phase + kScannerHz / sampleRate * (float) n);
}

} // namespace sv::dsp
