#include "dsp/effects/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Filters.h"
#include "dsp/engine/Tables.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    // By type SPRING, PLATE, HALL: scale of the network's line lengths, gain
    // of the input diffusers, depth of the line modulation.
    constexpr float kSizes[3] { 0.32f, 0.62f, 1.15f };
    constexpr float kDiffusion[3] { 0.55f, 0.7f, 0.68f };
    constexpr float kModAmount[3] { 0.25f, 0.35f, 0.45f };

    // Diffuser delays in ms: left side the first four, right side the last four.
    // Mutually prime-ish so that the two sides decorrelate.
    constexpr double kDiffMs[Reverb::kLines] { 4.77, 3.59, 12.73, 9.31, 4.37, 3.13, 11.93, 8.89 };
    // Line modulation rates in Hz, all different so no common beat appears.
    constexpr double kLfoRate[Reverb::kLines] { 0.11, 0.17, 0.23, 0.29, 0.37, 0.43, 0.53, 0.61 };
    // Network line lengths in ms at size 1.
    constexpr double kBaseMs[Reverb::kLines] { 31.3, 37.9, 43.1, 47.9, 53.3, 59.9, 67.7, 71.9 };

    constexpr float kSpringAllpass = 0.68f;
    constexpr float kInjection = 0.5f;     // of the diffused input into each line
    constexpr float kHadamardScale = 0.35355339f; // 1 / sqrt 8: keeps the mixing orthogonal
    constexpr float kOutputGain = 0.9f;
    constexpr double kModulationSeconds = 0.0016;
    constexpr double kMaxPredelay = 0.25;  // seconds the predelay line holds
    constexpr double kMixStepAt48k = 0.002; // time constant 10.4 ms

    /** In-place 8-point fast Walsh-Hadamard transform, scaled to be orthogonal. */
    inline void hadamard8 (float* v) noexcept
    {
        for (int span = 1; span < 8; span <<= 1)
            for (int start = 0; start < 8; start += span << 1)
                for (int i = start; i < start + span; ++i)
                {
                    const float a = v[i], b = v[i + span];
                    v[i] = a + b;
                    v[i + span] = a - b;
                }
        for (int i = 0; i < 8; ++i)
            v[i] *= kHadamardScale;
    }
}

Reverb::Settings Reverb::settingsFrom (const Snapshot& s) noexcept
{
    Settings r;
    r.on = isOn (s, row::rv_on);
    r.type = choiceOf (s, row::rv_type, 2);
    r.decay = s[row::rv_decay];
    r.predelay = s[row::rv_predelay];
    r.tone = s[row::rv_tone];
    r.width = s[row::rv_width];
    r.mix = s[row::rv_mix];
    return r;
}

void Reverb::prepare (double rate, int)
{
    sampleRate = rate;

    predelay.prepare ((int) (rate * kMaxPredelay) + 4);
    for (int k = 0; k < kLines; ++k)
    {
        diffusers[k].prepare ((int) (rate * 0.02) + 4);
        diffuserDelay[k] = std::clamp ((int) std::lround (kDiffMs[k] * 0.001 * rate), 1, diffusers[k].size() - 1);
        network[k].prepare ((int) (rate * 0.2) + 4);
    }
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));

    lastDecay = lastTone = -1.0f;
    reset();
}

void Reverb::clearTail() noexcept
{
    predelay.clear();
    for (int k = 0; k < kLines; ++k)
    {
        diffusers[k].clear();
        network[k].clear();
        damping[k].reset();
    }
    for (auto& z : springState)
        z = 0.0f;
    for (auto& channel : tank)
        for (auto& stage : channel)
            stage.reset();
}

void Reverb::reset() noexcept
{
    clearTail();
    for (int k = 0; k < kLines; ++k)
        lfoPhase[k] = (double) k / kLines;
    mix.value = 0.0f;
    lastType = -1;
}

void Reverb::updateSettings (const Settings& fx) noexcept
{
    const int type = std::clamp (fx.type, 0, 2);
    const float decay = std::max (fx.decay, 0.1f);
    const double limit = 0.45 * sampleRate;

    if (type != lastType)
    {
        // SPRING's own stages start from rest: what they hold is from the last
        // time SPRING was chosen.
        for (auto& z : springState)
            z = 0.0f;
        for (auto& channel : tank)
            for (auto& stage : channel)
                stage.reset();
        // The tank filters colour SPRING only; computed on every type change
        // so that they are ready when SPRING is chosen.
        tankCoefficients[0] = BiquadCoefficients::highPass (sampleRate, std::min (180.0, limit), 0.7);      // alpha = sin w / 1.4
        tankCoefficients[1] = BiquadCoefficients::lowPass (sampleRate, std::min (4600.0, limit), 0.8);      // alpha = sin w / 1.6
        tankCoefficients[2] = BiquadCoefficients::peaking (sampleRate, std::min (2600.0, limit), 1.4, 1.2589254); // +4 dB
        diffusion = kDiffusion[type];
        modulationDepth = (float) (sampleRate * kModulationSeconds * kModAmount[type]);
    }
    if (type != lastType || decay != lastDecay)
    {
        // Each line loses 60 dB per decay time whatever its length:
        // g = 10^(-3 len / (sr T)).
        for (int k = 0; k < kLines; ++k)
        {
            const double length = kBaseMs[k] * kSizes[type] * 0.001 * sampleRate;
            readLength[k] = (float) (length - 1.0);
            lineGain[k] = (float) std::pow (10.0, -3.0 * length / (sampleRate * decay));
        }
        lastDecay = decay;
    }
    lastType = type;

    if (fx.tone != lastTone)
    {
        lastTone = fx.tone;
        const double hz = std::min (1200.0 + 17000.0 * (double) fx.tone * (double) fx.tone, limit);
        dampingCoefficient = onePoleCoefficient (hz, sampleRate);
    }
}

void Reverb::process (const float* send, float* left, float* right, int n, const Settings& fx) noexcept
{
    if (n <= 0 || network[0].empty())
        return;

    const float target = fx.on ? fx.mix : 0.0f;
    // Faded out: the network is emptied once, then the reverb costs nothing.
    if (mix.restsAtSilence (target, [this] { reset(); }))
        return;

    updateSettings (fx);

    const bool isSpring = lastType == spring;
    const float predelaySamples = std::clamp ((float) (fx.predelay * sampleRate), 1.0f,
                                              (float) (predelay.size() - 4));
    const float g = diffusion;
    const float width = fx.width;
    const float depth = modulationDepth;
    const float step = dampingCoefficient;
    double lfoIncrement[kLines];
    for (int k = 0; k < kLines; ++k)
        lfoIncrement[k] = kLfoRate[k] / sampleRate;
    const float* table = sine();

    for (int i = 0; i < n; ++i)
    {
        // 1. Predelay: written, then read back (at least one sample late).
        predelay.push (send[i]);
        float x = predelay.readCatmullRom (predelaySamples);

        // 2. SPRING: the dispersion of a spring delays high frequencies less
        //    than low ones, which first-order allpasses in series imitate.
        if (isSpring)
            for (auto& z : springState)
            {
                const float y = kSpringAllpass * x + z;
                z = x - kSpringAllpass * y;
                x = y;
            }

        // 3. Four Schroeder allpasses per side.
        float diffused[2];
        for (int side = 0; side < 2; ++side)
        {
            float v = x;
            for (int j = 0; j < 4; ++j)
            {
                const int k = side * 4 + j;
                // Read before this sample goes in: diffuserDelay - 1 behind the newest.
                const float d = diffusers[k].at (diffuserDelay[k] - 1);
                const float w = v - g * d;
                diffusers[k].push (w);
                v = d + g * w;
            }
            diffused[side] = v;
        }

        // 4. Network lines: modulated read, then damping.
        float y[kLines];
        for (int k = 0; k < kLines; ++k)
        {
            lfoPhase[k] += lfoIncrement[k];
            if (lfoPhase[k] >= 1.0)
                lfoPhase[k] -= 1.0;
            const float delay = readLength[k] + depth * (1.0f + sineAt (table, (float) lfoPhase[k]));
            y[k] = damping[k].lowPass (network[k].readCatmullRom (delay), step);
        }

        // 5. Mixing and feedback, saturated so nothing can run away.
        float h[kLines];
        std::copy (y, y + kLines, h);
        hadamard8 (h);
        for (int k = 0; k < kLines; ++k)
            network[k].push (saturate (lineGain[k] * h[k] + kInjection * diffused[k & 1]));

        // 6. Outputs, with the tank's colour for SPRING.
        float outL = 0.5f * (y[0] + y[2] - y[4] + y[6]);
        float outR = 0.5f * (y[1] + y[3] - y[5] + y[7]);
        if (isSpring)
            for (int f = 0; f < 3; ++f)
            {
                outL = tank[0][f].process (outL, tankCoefficients[f]);
                outR = tank[1][f].process (outR, tankCoefficients[f]);
            }

        // 7. Width.
        const float mid = 0.5f * (outL + outR);
        const float sideSignal = 0.5f * (outL - outR) * width;

        // 8. Mix.
        const float gain = mix.next (target) * kOutputGain;
        left[i] += (mid + sideSignal) * gain;
        right[i] += (mid - sideSignal) * gain;
    }
}

} // namespace sv::dsp
