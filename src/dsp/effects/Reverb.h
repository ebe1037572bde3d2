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
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"

#include <vector>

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
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;
    /** While the engine idles: the modulation runs on by n samples, as it
        would through silence, so the next sound meets it where it would be. */
    void advance (int n, const Settings& settings) noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }

    /** The network works in periods of this many samples (0.67 ms at 48 kHz).
        No line is shorter than a period, so what the lines give out during a
        period was written before it: all of a period's reads are taken at its
        start, and the period's input goes into the lines at its end. The line
        modulation is computed at this control rate, the read positions moving
        on a straight line in between. */
    static constexpr int kPeriod = 32;

private:
    /** A delay line for block-wise work: a power-of-two ring written a whole
        period at a time at the reverb's common position, whose first kGuard
        samples are repeated past its end, so that a run of up to kGuard
        samples reads from any position without wrapping. */
    struct Ring
    {
        static constexpr int kGuard = kPeriod + 8;

        std::vector<float> samples; // the ring, then its start once more
        int mask = 0;

        void prepare (int minimumLength);
        void clear() noexcept;
        /** The slot of the sample written at `position` (any int, wrapped here). */
        const float* at (int position) const noexcept { return samples.data() + (position & mask); }
        /** Where the period that starts at `position` is written: its slots
            never cross the ring's end, as a period divides the ring's length. */
        float* slot (int position) noexcept { return samples.data() + (position & mask); }
        /** After a period was written at `position`: repeats what fell on
            the ring's start past its end. */
        void repeatStart (int position) noexcept;
        /** The kPeriod Catmull-Rom reads of the period that starts at
            `start`: sample j reads delay + j slope samples behind the newest
            sample before it. */
        void readModulated (int start, double delay, float slope, float* out) const noexcept;
    };

    void updateSettings (const Settings& settings) noexcept;
    /** At a period's start: the lines' reads for the period, damped, and
        the two outputs they make. */
    void startPeriod() noexcept;
    /** Turns line k's modulation on by a period; returns its sine before the turn. */
    double turnModulation (int k) noexcept;
    /** At a period's end, with its send collected: predelay, SPRING's
        allpasses, the diffusers, and the mixed feedback into the lines. */
    void finishPeriod() noexcept;
    /** Samples [from, from + n) of the period's outputs, through SPRING's
        tank, the width and the mix, added into left and right. */
    void addOutputs (float* left, float* right, int from, int n, float target, float width) noexcept;

    double sampleRate = 48000.0;

    // Every ring is written at this position (counted in samples, wrapped by
    // each ring's own mask); the current period started periodPosition
    // samples ago.
    int writePosition = 0;
    int positionMask = 0; // the longest ring's
    int periodPosition = 0;

    Ring predelay;
    int predelayBehind = 1;        // the predelay read lies predelayFraction past
    float predelayFraction = 0.0f; // the sample this many before the newest

    // The eight diffusers (left 0..3, right 4..7) and the eight network lines.
    Ring diffusers[kLines];
    int diffuserDelay[kLines] {};
    Ring network[kLines];

    float springState[kSpringStages + 1] {}; // the last sample into each allpass, and out of the last
    float damping[kLines] {};       // each line's one-pole low-pass state
    // Each line's modulation: a sine as a phasor turned once a period (in
    // double: the slow rates would drift in float). Cos and sin of its phase
    // at the next period's first sample, of the turn per period, and the
    // phase step per sample (radians).
    double lfoCos[kLines] {}, lfoSin[kLines] {};
    double turnCos[kLines] {}, turnSin[kLines] {};
    double lfoStep[kLines] {};

    BiquadCoefficients tankCoefficients[3]; // high-pass, low-pass, presence peak
    BiquadState tank[2][3];

    // Settings of the current block and what they were computed from.
    int lastType = -1;
    float lastDecay = -1.0f, lastTone = -1.0f;
    // Samples from the newest sample in a line to its read: the line's length
    // less one, as each line is read before this sample's feedback goes in.
    float readLength[kLines] {};
    float feedbackGain[kLines] {}; // the line's gain, times the Hadamard matrix's 1 / sqrt 8
    float dampingCoefficient = 0.0f; // 1 - c: the one-pole's step
    float modulationDepth = 0.0f;    // samples
    float diffusion = 0.5f;

    // The current period, sample by sample.
    float periodSend[kPeriod] {};      // the send, as it arrives
    float lineOut[kLines][kPeriod] {}; // each line's damped read
    float periodOut[2][kPeriod] {};    // left and right before the tank and the width

    SmoothedGain mix;
};

} // namespace sv::dsp
