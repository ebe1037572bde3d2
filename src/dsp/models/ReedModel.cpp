// REED: a struck steel reed read by an electrostatic pickup.
//
// The reed is modelled by its fundamental plus the short inharmonic second
// cantilever mode (ratio 6.27 for a clamped-free beam), which dies within
// about 0.1 s and gives the attack its edge. The pickup is a charged plate
// next to the reed tip: the induced current follows the reed's velocity times
// the capacitance gradient, which grows as 1/(1 - y)^2 as the tip approaches
// the plate. The excursion y is soft-limited short of the plate (0.94), and
// the result goes through a soft clipper whose input gain is the buzz control,
// the growl of a hard-played reed piano.

#include "dsp/models/ReedModel.h"

#include "dsp/engine/VoiceModels.h"

namespace sv::dsp::reed
{

namespace
{
    /** Closest approach of the reed tip to the pickup plate, in plate-gap units. */
    constexpr float kMaxExcursion = 0.94f;
    constexpr float kTransientRatio = 6.27f;

// The kernel's 32-byte vectors never cross a call boundary of their own
// (the helper below is inlined into it).
#pragma GCC diagnostic ignored "-Wpsabi"

    /** Each lane of x held to [-limit, +limit] (limit >= 0 per lane). */
    inline WideLanes clampedTo (WideLanes x, const WideLanes& limit) noexcept
    {
        const WideLanes low = -limit;
        x = x > low ? x : low;
        return x < limit ? x : limit;
    }

    /** The pickup over a run, eight samples at a time in one pass, with one
        division per sample where the three curves in a row would take three.
        With the excursion's soft clip e = num / den (num = x (x^2 + 27),
        den = 9 x^2 + 27, x held to +-3) the capacitance gradient is
        1/(1 - 0.94 e)^2 = den^2 / D^2 with D = den - 0.94 num > 0, so the
        current is p = P / Q with P = gain x den^2 x speed and Q = D^2; the
        buzz's clipper held to +-3 is p = Pc / Q, Pc = P held to +-3 Q, and
        softClip (Pc / Q) = Pc (Pc^2 + 27 Q^2) / (Q (9 Pc^2 + 27 Q^2)).
        Q lies between 2.6 and 5e4, so none of the products leaves float's
        range. The bank's buffers hold whole groups of eight samples, so the
        last group may run past n into samples that are then not used. */
    SV_WIDE_KERNEL
    void pickupRun (const float* __restrict displacement, const float* __restrict speed, float* __restrict pickup,
                    int n, float driveScaled, float pickupGain, float outGain) noexcept
    {
        const WideLanes three = WideLanes {} + 3.0f;
        for (int i = 0; i < n; i += kWideLanes)
        {
            const WideLanes x = clampedTo (loadWide (displacement + i) * driveScaled, three);
            const WideLanes x2 = x * x;
            const WideLanes num = x * (x2 + 27.0f);
            const WideLanes den = 9.0f * x2 + 27.0f;
            const WideLanes d = den - kMaxExcursion * num;
            const WideLanes q = d * d;
            const WideLanes p = clampedTo (pickupGain * den * den * loadWide (speed + i), 3.0f * q);
            const WideLanes p2 = p * p, q2 = q * q;
            storeWide (pickup + i, p * (p2 + 27.0f * q2) / (q * (9.0f * p2 + 27.0f * q2)) * outGain);
        }
    }

} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext&, bool)
{
    const float sr = v.sampleRate;
    const float bite = unit (v.param (snapshot, local::rd_bite));
    const float buzz = unit (v.param (snapshot, local::rd_buzz));
    const float reed = unit (v.param (snapshot, local::rd_reed));
    const float hammer = unit (v.param (snapshot, local::rd_hammer));
    const float decay = unit (v.param (snapshot, local::rd_decay));
    const float note = (float) v.note;
    const float vel = v.velGain;

    v.bank.count = 2;
    v.bank.ratio[0] = 1.0f;
    v.bank.ratio[1] = kTransientRatio;
    v.bank.decayTime[0] = std::min ((1.6f + 7.0f * decay) * std::pow (0.62f, (note - 48.0f) / 12.0f), 16.0f);
    v.bank.decayTime[1] = 0.04f + 0.07f * reed;

    const float a0 = 0.55f * std::pow (vel, 0.8f);
    v.bank.amplitude[0] = a0;
    v.bank.amplitude[1] = kTransientRatio * v.frequency >= 0.42f * sr
                          ? 0.0f // would alias: muted rather than folded
                          : vel * reed * a0 * 0.35f / kTransientRatio * 2.5f;
    v.setupPartials();

    // drive is normalised by A0 so the reed swings into the same part of the
    // pickup's curve at every dynamic; bite and velocity decide how far.
    v.drive = (0.3f + 0.7f * std::pow (vel, 1.2f)) * (0.32f + 0.6f * bite) / std::max (a0, 1.0e-4f);
    v.pickupNorm = 1.0f / (kTwoPi * v.frequency / sr);
    v.buzz = 1.0f + 3.0f * buzz;

    v.fireHammer (std::max (1, (int) (sr * 0.006f)),
                  (0.03f + 0.15f * hammer) * std::pow (vel, 1.5f),
                  900.0f + 1600.0f * hammer * vel,
                  1.1111112f);
}

void release (Voice& v, const Snapshot& snapshot)
{
    // Damped in 0.04 to 0.84 s; a 10 ms key-off thump at up to 600 Hz.
    static constexpr PianoRelease kRelease { local::rd_damper, local::rd_keyoff, 0.04f, 0.8f, 0.01f, 0.03f, 600.0f };
    releasePiano (v, snapshot, kRelease);
}

float render (Voice& v, float* out, int n, const Snapshot&, const VoiceContext&)
{
    const float driveScaled = v.drive / kMaxExcursion;
    const float pickupGain = v.buzz * v.pickupNorm;
    const float outGain = 0.6f / v.buzz;

    // The partial bank is a recurrence, the pickup is not: running the pickup
    // as a loop of its own lets its division work on eight samples at once.
    float displacement[kMaxRunLength], speed[kMaxRunLength], pickup[kMaxRunLength];
    v.renderPartials (displacement, speed, n);
    pickupRun (displacement, speed, pickup, n, driveScaled, pickupGain, outGain);

    return v.addRun (out, pickup, n);
}

} // namespace sv::dsp::reed
