#pragma once

// The reverb on the reverb send: an eight-line feedback delay network after
// Jot and Stautner & Puckette. A predelay, then (SPRING only) a chain of
// allpasses whose dispersion gives the chirp of a spring, then four Schroeder
// allpass diffusers per side that smear the input into a dense onset. The
// eight lines are mixed through an orthogonal 8-point Hadamard matrix, so the
// network itself neither gains nor loses energy; each line's own gain sets
// the decay (60 dB in the decay time whatever the line's length), a one-pole
// low-pass in each line makes the highs die sooner, and slow, different
// modulations of the line lengths keep the tail from ringing metallically.
// SPRING also passes its output through the band limits and presence peak of
// a spring tank. Types SPRING, PLATE, HALL differ in size, diffusion and
// modulation depth.

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/Filters.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Reverb
{
public:
    enum Type { spring = 0, plate, hall };
    static constexpr int kLines = 8;
    static constexpr int kSpringStages = 12;

    /** What the stage reads from the snapshot each block. */
    struct Settings
    {
        bool on = true;
        int type = plate;
        float decay = 2.2f, predelay = 0.015f; // seconds
        float tone = 0.55f, width = 1.0f, mix = 0.2f;
    };

    static Settings settingsFrom (const Snapshot& snapshot) noexcept;

    /** Sizes the predelay, diffuser and network lines for this rate. */
    void prepare (double sampleRate, int maxBlock);
    /** Back to silence: clearTail, and the line modulations restart, the mix
        goes to 0 (the next sound fades in) and the tank filters are recomputed. */
    void reset() noexcept;
    /** Empties every line and state but keeps the mix and the modulations:
        for dropping a vanishing tail while the reverb stays on. */
    void clearTail() noexcept;
    /** Reads n samples of the mono reverb send and adds the reverb into left
        and right. Does nothing once the reverb is off and faded out. */
    void process (const float* send, float* left, float* right, int n, const Settings& settings) noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

private:
    void updateSettings (const Settings& settings) noexcept;

    double sampleRate = 48000.0;

    DelayLine predelay;

    // The eight diffusers (left 0..3, right 4..7) and the eight network lines.
    DelayLine diffusers[kLines];
    int diffuserDelay[kLines] {};
    DelayLine network[kLines];

    float springState[kSpringStages] {};
    OnePole damping[kLines];
    double lfoPhase[kLines] {}; // double: the slow rates would drift in float

    BiquadCoefficients tankCoefficients[3]; // high-pass, low-pass, presence peak
    BiquadState tank[2][3];

    // Settings of the current block and what they were computed from.
    int lastType = -1;
    float lastDecay = -1.0f, lastTone = -1.0f;
    // Samples from the newest sample in a line to its read: the line's length
    // less one, as each line is read before this sample's feedback goes in.
    float readLength[kLines] {};
    float lineGain[kLines] {};
    float dampingCoefficient = 0.0f; // 1 - c: the one-pole's step
    float modulationDepth = 0.0f;    // samples
    float diffusion = 0.5f;

    SmoothedGain mix;
};

} // namespace sv::dsp
