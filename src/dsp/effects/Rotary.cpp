#include "dsp/effects/Rotary.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Filters.h"
#include "dsp/engine/Tables.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    // Rotor speeds in revolutions per second by speed setting SLOW, FAST, BRAKE.
    constexpr double kHornHz[3] { 0.83, 6.7, 0.0 };
    constexpr double kDrumHz[3] { 0.7, 5.9, 0.0 };

    // Inertia: time constants in seconds at ramp 0 (scaled by 0.5 + 1.5 ramp).
    // The light horn follows quickly, the heavy drum slowly; both coast down
    // more slowly than they are driven up.
    constexpr double kHornUp = 0.7, kHornDown = 1.6;
    constexpr double kDrumUp = 4.0, kDrumDown = 5.5;

    constexpr double kCrossoverHz = 800.0;
    constexpr double kHornSmoothHz = 6500.0;
    constexpr double kMixStepAt48k = 0.003; // time constant 6.9 ms

    double ramp (double speed, double target, double upSeconds, double downSeconds, int n, double rate) noexcept
    {
        const double tau = target > speed ? upSeconds : downSeconds;
        return speed + (target - speed) * (1.0 - std::exp (-(double) n / (rate * tau)));
    }

    double wrap (double angle) noexcept
    {
        angle = std::fmod (angle, kTwoPiD);
        return angle < 0.0 ? angle + kTwoPiD : angle;
    }
}

Rotary::Settings Rotary::settingsFrom (const Snapshot& s, int wheelSpeed) noexcept
{
    Settings r;
    r.on = isOn (s, row::ro_on);
    r.speed = wheelSpeed >= 0 ? wheelSpeed : choiceOf (s, row::ro_speed, 2);
    r.ramp = s[row::ro_accel];
    r.balance = s[row::ro_balance];
    r.distance = s[row::ro_distance];
    r.drive = s[row::ro_drive];
    r.mix = s[row::ro_mix];
    return r;
}

void Rotary::prepare (double rate, int)
{
    sampleRate = rate;
    crossover = BiquadCoefficients::lowPass (rate, std::min (kCrossoverHz, 0.45 * rate), 1.0 / std::sqrt (2.0));
    hornSmoothCoefficient = onePoleCoefficient (std::min (kHornSmoothHz, 0.49 * rate), rate);
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));

    hornLine.prepare ((int) (rate * 0.005) + 4);

    hornAngleRad = drumAngleRad = 0.0;
    hornHz = drumHz = 0.0;
    speedSetting = slow;
    mix.value = 0.0f;
    clearTail();
}

void Rotary::clearTail() noexcept
{
    hornLine.clear();
    crossoverStage[0].reset();
    crossoverStage[1].reset();
    hornSmooth.reset();
}

void Rotary::rampSpeeds (int n, const Settings& fx) noexcept
{
    speedSetting = std::clamp (fx.speed, 0, 2);
    const double r = 0.5 + 1.5 * (double) fx.ramp;
    hornHz = ramp (hornHz, kHornHz[speedSetting], r * kHornUp, r * kHornDown, n, sampleRate);
    drumHz = ramp (drumHz, kDrumHz[speedSetting], r * kDrumUp, r * kDrumDown, n, sampleRate);
}

void Rotary::advanceAngles (int n) noexcept
{
    hornAngleRad = wrap (hornAngleRad + kTwoPiD * hornHz / sampleRate * n);
    drumAngleRad = wrap (drumAngleRad + kTwoPiD * drumHz / sampleRate * n);
}

void Rotary::spin (int n, const Settings& fx) noexcept
{
    if (n <= 0)
        return;
    rampSpeeds (n, fx);
    advanceAngles (n);
}

void Rotary::process (float* left, float* right, int n, const Settings& fx) noexcept
{
    if (n <= 0 || hornLine.empty())
        return;

    rampSpeeds (n, fx);

    const float target = fx.on ? fx.mix : 0.0f;
    if (mix.restsAtSilence (target, [this] { clearTail(); }))
    {
        advanceAngles (n);
        return;
    }

    const float distance = fx.distance;
    // Microphone angle from the cabinet's axis, in turns: far microphones sit
    // closer together and hear a shallower swell.
    const float theta = (0.35f + 0.55f * (1.0f - distance)) * 0.25f;
    const float baseDelay = (float) (0.0008 * sampleRate);
    const float excursion = (float) (0.00032 * sampleRate);
    const float hornDepth = 0.5f * (0.22f + 0.45f * (1.0f - distance));
    const float drumDepth = 0.5f * (0.1f + 0.25f * (1.0f - distance));
    const float hornGain = 1.0f + 0.5f * fx.balance;
    const float drumGain = 1.0f - 0.5f * fx.balance;
    const float k = fx.drive;
    const bool driven = k > 0.001f;
    const float preGain = 1.0f + 4.0f * k;
    const float postGain = 1.0f / (1.0f + 1.6f * k);

    // Angles in turns while rendering; the double accumulators stay exact over hours.
    const double hornStep = hornHz / sampleRate, drumStep = drumHz / sampleRate;
    double hornTurns = hornAngleRad / kTwoPiD, drumTurns = drumAngleRad / kTwoPiD;

    const float* table = sine();

    for (int i = 0; i < n; ++i)
    {
        float m = 0.5f * (left[i] + right[i]);
        if (driven)
        {
            // The cabinet's own amplifier.
            m *= preGain;
            m = saturate (m) * postGain;
        }
        const float low = crossoverStage[1].process (crossoverStage[0].process (m, crossover), crossover);
        const float high = m - low;
        hornLine.push (hornSmooth.lowPass (high, hornSmoothCoefficient));

        hornTurns += hornStep;
        if (hornTurns >= 1.0)
            hornTurns -= 1.0;
        drumTurns += drumStep;
        if (drumTurns >= 1.0)
            drumTurns -= 1.0;
        const float h = (float) hornTurns, d = (float) drumTurns;

        // Doppler: the horn's path to each microphone lengthens and shortens.
        const float hl = hornLine.readCatmullRom (baseDelay + excursion * sineAt (table, h + theta));
        const float hr = hornLine.readCatmullRom (baseDelay + excursion * sineAt (table, h - theta));

        // Swell: loudest when a rotor's mouth faces the microphone (cos = 1).
        const float hornL = 1.0f - hornDepth * (1.0f - sineAt (table, h + theta + 0.25f));
        const float hornR = 1.0f - hornDepth * (1.0f - sineAt (table, h - theta + 0.25f));
        const float drumL = 1.0f - drumDepth * (1.0f - sineAt (table, d + theta + 0.25f));
        const float drumR = 1.0f - drumDepth * (1.0f - sineAt (table, d - theta + 0.25f));

        const float wetL = hornGain * hl * hornL + drumGain * low * drumL;
        const float wetR = hornGain * hr * hornR + drumGain * low * drumR;

        const float mixNow = mix.next (target);
        left[i] = left[i] * (1.0f - mixNow) + mixNow * wetL;
        right[i] = right[i] * (1.0f - mixNow) + mixNow * wetR;
    }

    hornAngleRad = hornTurns * kTwoPiD;
    drumAngleRad = drumTurns * kTwoPiD;
}

} // namespace sv::dsp
