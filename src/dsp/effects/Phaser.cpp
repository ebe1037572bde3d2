/*
 * Turns one block's snapshot rows into Settings (settingsFrom) and runs the stereo allpass cascade
 * on the effects bus in place (process). Both channels share one LFO phase; the right channel
 * reads it offset by half a cycle times stereo. The wet share glides through the smoothed mix, and
 * while idle settle() jumps that glide to its target and advance() moves the phase on. prepare()
 * sets the rate, phase and mix and clears the filter states.
 */
#include "dsp/effects/Phaser.h"

#include <algorithm>
#include <cmath>

#include "dsp/engine/Tables.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    constexpr float kBaseHz = 160.0f;     // lowest corner of the sweep
    constexpr float kSweepOctaves = 4.6f; // at full depth
    constexpr int kCoefficientInterval = 8;
    constexpr double kMixStepAt48k = 0.002; // time constant 10.4 ms
}

Phaser::Settings Phaser::settingsFrom (const Snapshot& s) noexcept
{
    Settings p;
    p.on = isOn (s, row::ph_on);
    p.rate = s[row::ph_rate];
    p.depth = s[row::ph_depth];
    p.feedback = s[row::ph_feedback];
    p.stages = choice::kStageCounts[(size_t) choiceOf (s, row::ph_stages, 3)];
    p.stereo = s[row::ph_stereo];
    p.mix = s[row::ph_mix];
    return p;
}

void Phaser::prepare (double rate, int)
{
    sampleRate = rate;
    phase = 0.0;
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));
    mix.value = 0.0f;
    clearTail();
}

void Phaser::clearTail() noexcept
{
    for (auto& channel : state)
        for (auto& z : channel)
            z = 0.0f;
    lastOutput[0] = lastOutput[1] = 0.0f;
}

float Phaser::coefficient (const float* table, float lfoPhase, float depth) const noexcept
{
    const float l = 0.5f + 0.5f * sineAt (table, lfoPhase);
    // Worked example: depth 1 at the LFO peak (l = 1) gives 160 * 2^4.6, about 3880 Hz. The 0.45
    // sr cap keeps tan() finite and below its pole.
    const double hz = std::min ((double) kBaseHz * std::exp2 ((double) (kSweepOctaves * depth * l)), 0.45 * sampleRate);
    const double t = std::tan (kPiD * hz / sampleRate);
    // Bilinear first-order allpass coefficient. Since t > 0, it lies in (-1, 1); at 3880 Hz and 48
    // kHz, t is about 0.26, which gives about -0.59.
    return (float) ((t - 1.0) / (t + 1.0));
}

void Phaser::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    const float target = fx.on ? fx.mix : 0.0f;
    if (mix.restsAtSilence (target, [this] { clearTail(); }))
        return;

    const int stages = std::clamp (fx.stages, 2, kMaxStages);
    if (stages != activeStages)
    {
        // Stages that drop out must not bring back old ringing when they return.
        for (int s = stages; s < kMaxStages; ++s)
            state[0][s] = state[1][s] = 0.0f;
        activeStages = stages;
    }
    const double increment = fx.rate / sampleRate;
    const float stereoOffset = 0.5f * fx.stereo;
    const float feedback = fx.feedback;
    float a[2] { 0.0f, 0.0f };
    float* io[2] { left, right };
    const float* table = sine();

    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        // The count restarts each block, so the first sample of every block gets fresh
        // coefficients.
        if (i % kCoefficientInterval == 0)
        {
            a[0] = coefficient (table, (float) phase, fx.depth);
            a[1] = coefficient (table, (float) phase + stereoOffset, fx.depth);
        }
        const float mixNow = mix.next (target);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = io[ch][i];
            // Soft-limited feedback keeps the loop bounded at any setting.
            const float u = lastOutput[ch] * feedback;
            float y = x + saturate (u);
            const float k = a[ch];
            float* z = state[ch];
            for (int s = 0; s < stages; ++s)
            {
                const float in = y;
                // Transposed direct form of (k + z^-1) / (1 + k z^-1); z[s] carries each stage's
                // state between samples and blocks.
                y = k * in + z[s];
                z[s] = in - k * y;
            }
            lastOutput[ch] = y;
            // At mix 1 the output is half dry and half allpass, which is where the notches are
            // deepest.
            io[ch][i] = x * (1.0f - mixNow) + mixNow * 0.5f * (x + y);
        }
    }
}

void Phaser::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? fx.mix : 0.0f;
}

void Phaser::advance (int n, const Settings& fx) noexcept
{
    phase += fx.rate / sampleRate * n;
    // floor() wraps any number of whole cycles, since n samples can cover more than one.
    phase -= std::floor (phase);
}

} // namespace sv::dsp
