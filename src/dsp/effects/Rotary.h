#pragma once

// The rotary speaker of the global effects chain: a two-rotor cabinet after
// the classic organ speakers. A crossover splits the mono sum into a treble
// horn and a bass drum. The horn's sound is Doppler-shifted through a short
// delay whose length follows the horn's distance to each microphone, and both
// rotors' sounds swell and fade as they point towards and away from the two
// microphones, which sit at +-theta around the cabinet. The rotors speed up
// and slow down with their own inertia, and they keep turning whether the
// stage is on, off or the engine idle.

#include <array>

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"
#include "dsp/blocks/TapLine.h"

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
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;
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
    /** Samples between two exact readings of the rotors (two thirds of a
        millisecond at 48 kHz); the horn's delays and the swells glide in a
        straight line from one to the next, within 0.002 samples and 0.00004
        of a gain of the sines at FAST. */
    static constexpr int kControlInterval = 32;

    /** The cabinet's voicing for one block, from the settings. */
    struct Cabinet
    {
        float theta;                // microphone angle from the cabinet's axis, turns
        float baseDelay, excursion; // the horn's path to a microphone, samples
        float hornDepth, drumDepth; // how far each rotor's sound fades when it faces away
        float hornGain, drumGain;
        bool driven;
        float preGain, postGain;
    };

    /** What the microphones hear of the rotors at one moment. */
    enum Reading { hornDelayL, hornDelayR, hornSwellL, hornSwellR, drumSwellL, drumSwellR, readingCount };
    using Readings = std::array<float, readingCount>;

    void rampSpeeds (int n, const Settings& settings) noexcept;
    void advanceAngles (int n) noexcept;
    Cabinet cabinetFor (const Settings& settings) const noexcept;
    /** The readings with the rotors `ahead` samples on from where they stand. */
    Readings readingsAt (int ahead, const Cabinet& cabinet) const noexcept;
    /** One run through the cabinet's amplifier and crossover: the drum's
        share into low, the horn's into the horn line. */
    template <bool driven>
    void split (const float* left, const float* right, int length, const Cabinet& cabinet, float* low) noexcept;
    /** Both microphones' wet signal for the run just split. */
    void pickUp (const Readings& from, const Readings& to, const float* low, int length, const Cabinet& cabinet,
                 float* wetL, float* wetR) const noexcept;

    double sampleRate = 48000.0;
    BiquadCoefficients crossover;
    BiquadState crossoverStage[2];
    OnePole hornSmooth;
    float hornSmoothCoefficient = 0.0f;
    // The cabinet's amplifier is AC-coupled: what its saturation makes of an
    // already lopsided wave (a driven amp's even harmonics) has an offset,
    // which the drum's low-pass would otherwise pass on as DC.
    OnePole driveCoupling;
    float driveCouplingCoefficient = 0.0f;
    bool wasDriven = false;

    TapLine hornLine;

    double hornAngleRad = 0.0, drumAngleRad = 0.0;
    // Double, so that small per-block steps still reach the target speed.
    double hornHz = 0.0, drumHz = 0.0;
    int speedSetting = slow;
    SmoothedGain mix;
};

} // namespace sv::dsp
