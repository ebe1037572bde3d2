#include "dsp/effects/Amp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/blocks/Maths.h"
#include "dsp/blocks/OnePole.h"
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

    /** { left, left, right, right } from one sample of each channel. */
    Lanes stereo (float left, float right) noexcept { return Lanes { left, left, right, right }; }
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

void Amp::prepare (double rate, int)
{
    sampleRate = rate;
    prepared = true;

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
    shaper.reset();
    for (auto& f : filterStates)
        f.reset();
    toneState = Lanes {};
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

template <class Curve>
void Amp::run (float* left, float* right, int n, const Settings& fx, float target, Curve&& curve) noexcept
{
    const float tilt = 1.2f * (0.5f - fx.tone);
    const Lanes lowGain = splat (1.0f + tilt), highGain = splat (1.0f - tilt);
    const Lanes toneStep = splat (toneCoefficient);
    const float levelTarget = decibelsToGain (fx.level);
    BiquadLaneCoefficients bands[numFilters];
    for (int b = 0; b < numFilters; ++b)
        bands[b] = BiquadLaneCoefficients (coefficients[b]);

    // Local copies: the compiler can keep them apart from the audio buffers.
    BiquadLanes filters[numFilters];
    std::copy (std::begin (filterStates), std::end (filterStates), filters);
    Lanes tone = toneState;
    SmoothedGain mixNow = mix, levelNow = levelSmoothed;

    Lanes wet[kChunk];
    for (int done = 0; done < n; done += kChunk)
    {
        const int count = std::min (kChunk, n - done);
        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < count; ++i)
            wet[i] = stereo (l[i], r[i]);
        shaper.process (wet, count, curve);

        // EQ, cabinet, tone, level and mix at the host rate.
        for (int i = 0; i < count; ++i)
        {
            Lanes y = wet[i];
            for (int b = 0; b < numFilters; ++b)
                y = filters[b].process (y, bands[b]);
            tone += toneStep * (y - tone);
            y = tone * lowGain + (y - tone) * highGain;
            const float level = levelNow.next (levelTarget);
            const float mixed = mixNow.next (target);
            const Lanes dry = stereo (l[i], r[i]);
            const Lanes out = dry + mixed * (y * level - dry);
            l[i] = out[0];
            r[i] = out[2];
        }
    }
    std::copy (std::begin (filters), std::end (filters), filterStates);
    toneState = tone;
    mix = mixNow;
    levelSmoothed = levelNow;
}

void Amp::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    if (! prepared || n <= 0)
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

    const int type = std::clamp (fx.type, 0, 3);
    updateFilters (fx, type);

    const float g = std::pow (10.0f, fx.drive * kDriveRange[type]);
    const float k = fx.type > 2 ? 2.4f : 1.6f;
    const Lanes c = splat (1.0f / (1.0f + fx.drive * k));

    // The curves, at twice the rate. The offsets go through the same lane
    // arithmetic as the signal, so silence stays exactly zero.
    switch (type)
    {
        case tube:
        {
            const Lanes bias = splat (kTubeBias), offset = fastTanh (bias);
            run (left, right, n, fx, target, [=] (Lanes x) { return (fastTanh (g * x + bias) - offset) * c; });
            break;
        }
        case suitcase:
        {
            const Lanes bias = splat (kSuitcaseBias), offset = fastTanh (bias);
            const float gain = 0.8f * g;
            run (left, right, n, fx, target, [=] (Lanes x) { return (fastTanh (gain * x + bias) - offset) * c; });
            break;
        }
        case twin:
        {
            const float gain = 0.6f * g;
            const Lanes out = 1.4f * c;
            run (left, right, n, fx, target, [=] (Lanes x) {
                const Lanes u = gain * x;
                return out * u / squareRoot (1.0f + u * u);
            });
            break;
        }
        default:
        {
            const float gain = 2.0f * g;
            run (left, right, n, fx, target, [=] (Lanes x) { return softClip (gain * x) * c; });
            break;
        }
    }
}

void Amp::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? 1.0f : 0.0f;
    levelSmoothed.value = decibelsToGain (fx.level);
}

} // namespace sv::dsp
