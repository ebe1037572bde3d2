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
    // Corner of the driven amplifier's coupling high-pass: -0.07 dB at 40 Hz,
    // an offset gone within about 0.1 s.
    constexpr double kDriveCouplingHz = 5.0;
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
    driveCouplingCoefficient = onePoleCoefficient (kDriveCouplingHz, rate);
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));

    // Room for the longest path plus the run written ahead of the reads.
    hornLine.prepare ((int) (rate * 0.005) + 4 + kControlInterval);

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
    driveCoupling.reset();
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

Rotary::Cabinet Rotary::cabinetFor (const Settings& fx) const noexcept
{
    Cabinet c;
    const float distance = fx.distance;
    // Far microphones sit closer together and hear a shallower swell.
    c.theta = (0.35f + 0.55f * (1.0f - distance)) * 0.25f;
    c.baseDelay = (float) (0.0008 * sampleRate);
    c.excursion = (float) (0.00032 * sampleRate);
    c.hornDepth = 0.5f * (0.22f + 0.45f * (1.0f - distance));
    c.drumDepth = 0.5f * (0.1f + 0.25f * (1.0f - distance));
    c.hornGain = 1.0f + 0.5f * fx.balance;
    c.drumGain = 1.0f - 0.5f * fx.balance;
    c.driven = fx.drive > 0.001f;
    c.preGain = 1.0f + 4.0f * fx.drive;
    c.postGain = 1.0f / (1.0f + 1.6f * fx.drive);
    return c;
}

Rotary::Readings Rotary::readingsAt (int ahead, const Cabinet& c) const noexcept
{
    // Angles in turns, formed in double so they stay exact however far the rotors have turned.
    auto turns = [this, ahead] (double angle, double hz) {
        const double t = angle / kTwoPiD + hz / sampleRate * ahead;
        return (float) (t - std::floor (t));
    };
    const float h = turns (hornAngleRad, hornHz), d = turns (drumAngleRad, drumHz);
    const float* table = sine();
    // Swell: loudest when a rotor's mouth faces the microphone (cos = 1).
    auto swell = [table] (float depth, float angle) { return 1.0f - depth * (1.0f - sineAt (table, angle + 0.25f)); };

    Readings r;
    // Doppler: the horn's path to each microphone lengthens and shortens.
    r[hornDelayL] = c.baseDelay + c.excursion * sineAt (table, h + c.theta);
    r[hornDelayR] = c.baseDelay + c.excursion * sineAt (table, h - c.theta);
    r[hornSwellL] = swell (c.hornDepth, h + c.theta);
    r[hornSwellR] = swell (c.hornDepth, h - c.theta);
    r[drumSwellL] = swell (c.drumDepth, d + c.theta);
    r[drumSwellR] = swell (c.drumDepth, d - c.theta);
    return r;
}

template <bool driven>
void Rotary::split (const float* left, const float* right, int length, const Cabinet& c, float* low) noexcept
{
    // The filters' states in locals, which the stores into the buffers cannot
    // alias: they stay in registers through the loop.
    BiquadState first = crossoverStage[0], second = crossoverStage[1];
    OnePole smooth = hornSmooth;
    OnePole coupling = driveCoupling;
    const BiquadCoefficients xo = crossover;
    const float smoothing = hornSmoothCoefficient;
    const float couplingStep = driveCouplingCoefficient;

    float horn[kControlInterval];
    for (int i = 0; i < length; ++i)
    {
        float m = 0.5f * (left[i] + right[i]);
        if constexpr (driven)
            m = coupling.highPass (saturate (m * c.preGain) * c.postGain, couplingStep); // the cabinet's own amplifier
        low[i] = second.process (first.process (m, xo), xo);
        horn[i] = smooth.lowPass (m - low[i], smoothing);
    }
    crossoverStage[0] = first;
    crossoverStage[1] = second;
    hornSmooth = smooth;
    driveCoupling = coupling;
    hornLine.write (horn, length);
}

void Rotary::pickUp (const Readings& from, const Readings& to, const float* low, int length, const Cabinet& c,
                     float* wetL, float* wetR) const noexcept
{
    // Each reading glides in a straight line from `from` at the run's first
    // sample to `to` just past its last.
    const float perSample = 1.0f / (float) length;
    Readings step;
    for (size_t k = 0; k < step.size(); ++k)
        step[k] = (to[k] - from[k]) * perSample;

    const Lanes laneOffsets { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int i = 0; i < length; i += kLanes)
    {
        const Lanes at = (float) i + laneOffsets;
        auto reading = [&] (Reading k) { return from[k] + step[k] * at; };
        const Lanes hl = hornLine.read (i, reading (hornDelayL));
        const Lanes hr = hornLine.read (i, reading (hornDelayR));
        const Lanes drum = c.drumGain * loadLanes (low + i);
        storeLanes (wetL + i, c.hornGain * hl * reading (hornSwellL) + drum * reading (drumSwellL));
        storeLanes (wetR + i, c.hornGain * hr * reading (hornSwellR) + drum * reading (drumSwellR));
    }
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

    const Cabinet cabinet = cabinetFor (fx);
    // Drive turned up starts its coupling from rest, not from an offset it held long ago.
    if (cabinet.driven && ! wasDriven)
        driveCoupling.reset();
    wasDriven = cabinet.driven;
    // The rotors turn before each sample is heard: sample i hears them i + 1 steps on.
    Readings now = readingsAt (1, cabinet);
    for (int done = 0; done < n; done += kControlInterval)
    {
        const int length = std::min (kControlInterval, n - done);
        float* const l = left + done;
        float* const r = right + done;
        // Room for the last group of four to run past the run's end.
        float low[kControlInterval + kLanes], wetL[kControlInterval + kLanes], wetR[kControlInterval + kLanes];
        float mixes[kControlInterval];

        if (cabinet.driven)
            split<true> (l, r, length, cabinet, low);
        else
            split<false> (l, r, length, cabinet, low);

        const Readings next = readingsAt (done + length + 1, cabinet);
        pickUp (now, next, low, length, cabinet, wetL, wetR);
        now = next;

        mix.nextRun (target, mixes, length);
        for (int i = 0; i < length; ++i)
        {
            l[i] = l[i] * (1.0f - mixes[i]) + mixes[i] * wetL[i];
            r[i] = r[i] * (1.0f - mixes[i]) + mixes[i] * wetR[i];
        }
    }

    advanceAngles (n);
}

void Rotary::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? fx.mix : 0.0f;
}

} // namespace sv::dsp
