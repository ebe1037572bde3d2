#pragma once

// The rotary speaker of the global effects chain: a two-rotor cabinet after
// the classic organ speakers. A crossover splits the mono sum into a treble
// horn and a bass drum. The horn's sound is Doppler-shifted through a short
// delay whose length follows the horn's distance to each microphone, and both
// rotors' sounds swell and fade as they point towards and away from the two
// microphones, which sit at +-theta around the cabinet. The rotors speed up
// and slow down with their own inertia, and they keep turning whether the
// stage is on, off or the engine idle.

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Rotary
{
public:
    enum Speed { slow = 0, fast, brake };

    /** What the stage reads each block. */
    struct Settings
    {
        bool on = false;
        int speed = slow;
        float ramp = 0.5f, balance = 0.0f, distance = 0.5f, drive = 0.2f, mix = 1.0f;
    };

    /** The settings of the snapshot; the speed is wheelSpeed when the
        modulation wheel has taken it over (0 SLOW, 1 FAST), else the speed row's. */
    static Settings settingsFrom (const Snapshot& snapshot, int wheelSpeed) noexcept;

    /** Sizes the horn's delay line; the rotors start at rest at angle 0. */
    void prepare (double sampleRate, int maxBlock);
    /** Drops what the stage still holds (horn line, crossover, smoothing; the rotors keep turning); settings, smoothed values and phases stay. */
    void clearTail() noexcept;
    /** Back to silence: here the same as clearTail. */
    void reset() noexcept { clearTail(); }
    /** Processes n samples of the stereo effects bus in place; the rotors advance by n samples. */
    void process (float* left, float* right, int n, const Settings& settings) noexcept;
    /** Advances the rotors by n samples without touching audio (the engine is idle). */
    void spin (int n, const Settings& settings) noexcept;

    /** Horn angle in radians, 0..2 pi, for the animations. */
    float hornAngle() const noexcept { return (float) hornAngleRad; }
    float drumAngle() const noexcept { return (float) drumAngleRad; }
    /** Current rotor speeds in revolutions per second. */
    double hornSpeed() const noexcept { return hornHz; }
    double drumSpeed() const noexcept { return drumHz; }
    /** The speed setting the rotors are heading for: 0 SLOW, 1 FAST, 2 BRAKE. */
    int effectiveSpeed() const noexcept { return speedSetting; }

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    void rampSpeeds (int n, const Settings& settings) noexcept;
    void advanceAngles (int n) noexcept;

    double sampleRate = 48000.0;
    BiquadCoefficients crossover;
    BiquadState crossoverStage[2];
    OnePole hornSmooth;
    float hornSmoothCoefficient = 0.0f;

    DelayLine hornLine;

    double hornAngleRad = 0.0, drumAngleRad = 0.0;
    // Double, so that small per-block steps still reach the target speed.
    double hornHz = 0.0, drumHz = 0.0;
    int speedSetting = slow;
    SmoothedGain mix;
};

} // namespace sv::dsp
