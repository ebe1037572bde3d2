#pragma once

// The modal partial bank of the TINE, REED, DRAWBAR and MALLET voices: up to
// twelve decaying sinusoids, each a rotating phasor, summed into a
// displacement and a velocity signal that the models' pickups read. Plain
// record inside Voice: nothing allocates.

#include <array>

#include "dsp/engine/EngineTypes.h"

namespace sv::dsp
{

constexpr int kMaxPartials = 12;

/** A decaying phasor: (re, im) rotates by (cos, sin) and shrinks by decay each
    sample. It starts at (amplitude, 0), so im is the displacement from rest and
    step * re the matching velocity. */
struct Partial
{
    static constexpr int kLanes = 8; // samples advanced side by side in render()

    float re = 0.0f;
    float im = 0.0f;
    float cos = 1.0f;
    float sin = 0.0f;
    float decay = 1.0f;
    float step = 0.0f; // radians per sample

    // Powers of w = decay (cos + i sin), formed in double whenever the pitch or
    // decay changes, not per run: w^1 .. w^8 start the eight lanes and w^8
    // advances them; runPow is w^kMaxRunLength, what a full run moves the
    // phasor on by.
    double lanePowRe[kLanes] {}, lanePowIm[kLanes] {};
    double runPowRe = 1.0, runPowIm = 0.0;
    // The same lane powers rounded to float, which is all the lanes carry: a
    // run starts its lanes from them in vector operations.
    float laneRe[kLanes] {}, laneIm[kLanes] {};

    /** Recomputes the powers from cos, sin and decay; whoever changes those
        calls it before the next render. */
    void updatePowers() noexcept;

    /** w^n for a run of n (1 .. kMaxRunLength) samples. */
    void endPower (int n, double& endRe, double& endIm) const noexcept;
};

struct PartialBank
{
    // What a model writes before setup(): partials 0..count-1 with their
    // frequency ratio to the note, 60 dB decay time (s) and start amplitude.
    int count = 0;
    float ratio[kMaxPartials] {};
    float decayTime[kMaxPartials] {};
    float amplitude[kMaxPartials] {};

    std::array<Partial, kMaxPartials> partials {};

    /** Starts every partial at its amplitude with its pitch and decay at this
        note frequency (Hz) and voice rate. Per note: a cos, sin and exp each. */
    void setup (float frequency, float sampleRate) noexcept;

    /** Moves every partial to frequency x ratio x scale, keeping its phase and
        decay. Per run at most. */
    void retune (float frequency, float scale, float sampleRate) noexcept;

    /** Lowers every partial's per-sample decay to at most this multiplier (dampers). */
    void limitDecay (float multiplier) noexcept;

    /** Advances the bank n (<= kMaxRunLength) samples: displacement[i] is the summed
        displacement, speed[i] the summed velocity. Both buffers need room for
        n rounded up to a multiple of eight. */
    void render (float* displacement, float* speed, int n) noexcept;
};

} // namespace sv::dsp
