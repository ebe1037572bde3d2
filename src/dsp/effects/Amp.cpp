#include "dsp/effects/Amp.h"

#include <algorithm>
#include <cmath>

#include <juce_dsp/juce_dsp.h>

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    // Voicings, by amp type TUBE, SUITCASE, TWIN, GRIT: the cabinet's upper and
    // lower band limits, its low resonance, and how far the drive control reaches
    // (the drive gain is 10^(drive x range)).
    constexpr float kLowPassHz[4] { 9000.0f, 5000.0f, 7000.0f, 4500.0f };
    constexpr float kHighPassHz[4] { 40.0f, 80.0f, 60.0f, 90.0f };
    constexpr float kBumpHz[4] { 150.0f, 160.0f, 120.0f, 220.0f };
    constexpr float kBumpDb[4] { 0.0f, 3.0f, 2.0f, 4.0f };
    constexpr float kDriveRange[4] { 1.5f, 1.2f, 0.9f, 1.8f };

    // Bias of the asymmetric (tube-like) curves: subtracting tanh(bias) keeps
    // silence at exactly zero.
    const float kTubeBias = 0.25f;
    const float kSuitcaseBias = 0.1f;

    constexpr float kToneHz = 900.0f;
    constexpr double kMixStepAt48k = 0.003;   // time constant 6.9 ms
    constexpr double kLevelStepAt48k = 0.002; // time constant 10.4 ms

    /** The cookbook's A for a gain in dB: 10^(dB/40). */
    double amplitude (double db) { return std::pow (10.0, db / 40.0); }
}

Amp::Settings Amp::settingsFrom (const Snapshot& s) noexcept
{
    Settings a;
    a.on = isOn (s, row::dr_on);
    a.type = choiceOf (s, row::dr_type, 3);
    a.drive = s[row::dr_drive];
    a.tone = s[row::dr_tone];
    a.bass = s[row::dr_bass];
    a.mid = s[row::dr_mid];
    a.treble = s[row::dr_treble];
    a.level = s[row::dr_level];
    return a;
}

Amp::Amp() = default;
Amp::~Amp() = default;

void Amp::prepare (double rate, int maxBlockSize)
{
    sampleRate = rate;
    maxBlock = std::max (1, maxBlockSize);

    using OS = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<OS> (2, 1, OS::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) maxBlock);

    dryLeft.assign ((size_t) maxBlock, 0.0f);
    dryRight.assign ((size_t) maxBlock, 0.0f);

    const double toneHz = std::min ((double) kToneHz, 0.49 * sampleRate);
    toneCoefficient = onePoleCoefficient (toneHz, sampleRate);
    mix.prepare (sampleRate, timeConstantOfStep (kMixStepAt48k));
    levelSmoothed.prepare (sampleRate, timeConstantOfStep (kLevelStepAt48k));

    lastType = -1;
    lastBass = lastMid = lastTreble = 99.0f;
    mix.value = 0.0f;
    levelSmoothed.value = 1.0f;
    clearTail();
}

void Amp::clearTail() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();
    toneState[0].reset();
    toneState[1].reset();
}

int Amp::latencySamples() const noexcept
{
    return oversampler != nullptr ? (int) std::lround (oversampler->getLatencyInSamples()) : 0;
}

void Amp::updateFilters (const Settings& fx, int type) noexcept
{
    const double limit = 0.45 * sampleRate;
    auto hz = [limit] (double f) { return std::min (f, limit); };

    if (type != lastType)
    {
        lastType = type;
        // alpha = sin w / 1.5, / 1.4 and / 1.8 give Q = 0.75, 0.7 and 0.9.
        coefficients[cabLowPass] = BiquadCoefficients::lowPass (sampleRate, hz (kLowPassHz[type]), 0.75);
        coefficients[cabHighPass] = BiquadCoefficients::highPass (sampleRate, hz (kHighPassHz[type]), 0.7);
        coefficients[cabBump] = BiquadCoefficients::peaking (sampleRate, hz (kBumpHz[type]), 0.9, amplitude (kBumpDb[type]));
    }
    if (std::abs (fx.bass - lastBass) > 0.001f)
    {
        lastBass = fx.bass;
        coefficients[bassBand] = BiquadCoefficients::lowShelf (sampleRate, hz (120.0), amplitude (fx.bass));
    }
    if (std::abs (fx.mid - lastMid) > 0.001f)
    {
        lastMid = fx.mid;
        coefficients[midBand] = BiquadCoefficients::peaking (sampleRate, hz (700.0), 0.7, amplitude (fx.mid));
    }
    if (std::abs (fx.treble - lastTreble) > 0.001f)
    {
        lastTreble = fx.treble;
        coefficients[trebleBand] = BiquadCoefficients::highShelf (sampleRate, hz (3000.0), amplitude (fx.treble));
    }
}

void Amp::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    if (oversampler == nullptr || n <= 0)
        return;

    const float target = fx.on ? 1.0f : 0.0f;
    if (! std::isfinite (mix.value) || ! std::isfinite (levelSmoothed.value))
    {
        // Smoothed values that ever went non-finite start again from their settings.
        mix.value = target;
        levelSmoothed.value = 1.0f;
    }
    // Faded out: the tails are cleared once, then the amp costs nothing.
    if (mix.restsAtSilence (target, [this] { clearTail(); }))
        return;

    for (int done = 0; done < n; done += maxBlock)
    {
        const int count = std::min (maxBlock, n - done);
        processChunk (left + done, right + done, count, fx, target);
    }
}

void Amp::processChunk (float* left, float* right, int n, const Settings& fx, float target) noexcept
{
    std::copy (left, left + n, dryLeft.data());
    std::copy (right, right + n, dryRight.data());

    const int type = std::clamp (fx.type, 0, 3);
    updateFilters (fx, type);

    const float g = std::pow (10.0f, fx.drive * kDriveRange[type]);
    const float k = fx.type > 2 ? 2.4f : 1.6f;
    const float c = 1.0f / (1.0f + fx.drive * k);

    // Shape at twice the rate.
    float* channels[2] { left, right };
    const juce::dsp::AudioBlock<const float> input (channels, 2, (size_t) n);
    auto up = oversampler->processSamplesUp (input);
    const int upCount = (int) up.getNumSamples();
    for (size_t ch = 0; ch < 2; ++ch)
    {
        float* x = up.getChannelPointer (ch);
        switch (type)
        {
            case tube:
            {
                const float offset = std::tanh (kTubeBias);
                for (int i = 0; i < upCount; ++i)
                    x[i] = (std::tanh (g * x[i] + kTubeBias) - offset) * c;
                break;
            }
            case suitcase:
            {
                const float offset = std::tanh (kSuitcaseBias);
                const float gain = 0.8f * g;
                for (int i = 0; i < upCount; ++i)
                    x[i] = (std::tanh (gain * x[i] + kSuitcaseBias) - offset) * c;
                break;
            }
            case twin:
            {
                const float gain = 0.6f * g;
                const float out = 1.4f * c;
                for (int i = 0; i < upCount; ++i)
                {
                    const float u = gain * x[i];
                    x[i] = out * u / std::sqrt (1.0f + u * u);
                }
                break;
            }
            default:
            {
                const float gain = 2.0f * g;
                for (int i = 0; i < upCount; ++i)
                    x[i] = softClip (gain * x[i]) * c;
                break;
            }
        }
    }
    juce::dsp::AudioBlock<float> output (channels, 2, (size_t) n);
    oversampler->processSamplesDown (output);

    // EQ, cabinet, tone, level and mix at the host rate.
    const float tilt = 1.2f * (0.5f - fx.tone);
    const float lowGain = 1.0f + tilt, highGain = 1.0f - tilt;
    const float levelTarget = decibelsToGain (fx.level);
    const float* dry[2] { dryLeft.data(), dryRight.data() };

    // Both channels glide alike: each runs its own copy of the smoothed values,
    // and the copies' end state is kept.
    SmoothedGain mixNow = mix, levelNow = levelSmoothed;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        const float* d = dry[ch];
        auto* f = filters[ch];
        OnePole lo = toneState[ch];
        mixNow = mix;
        levelNow = levelSmoothed;
        for (int i = 0; i < n; ++i)
        {
            float y = x[i];
            for (int b = 0; b < numFilters; ++b)
                y = f[b].process (y, coefficients[b]);
            const float low = lo.lowPass (y, toneCoefficient);
            y = low * lowGain + (y - low) * highGain;
            const float level = levelNow.next (levelTarget);
            const float wet = mixNow.next (target);
            x[i] = d[i] + wet * (y * level - d[i]);
        }
        toneState[ch] = lo;
    }
    mix = mixNow;
    levelSmoothed = levelNow;
}

} // namespace sv::dsp
