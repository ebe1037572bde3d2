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

    // The partial bank is a recurrence, the pickup is not: running them as two
    // loops lets the pickup's three divisions work on several samples at once.
    float displacement[kMaxRunLength], speed[kMaxRunLength], pickup[kMaxRunLength];
    v.renderPartials (displacement, speed, n);

    float excursion[kMaxRunLength];
    for (int i = 0; i < n; ++i)
        excursion[i] = displacement[i] * driveScaled;
    softClipRun (excursion, n);
    for (int i = 0; i < n; ++i)
    {
        const float c = 1.0f / (1.0f - kMaxExcursion * excursion[i]);
        pickup[i] = pickupGain * c * c * speed[i];
    }
    softClipRun (pickup, n);
    for (int i = 0; i < n; ++i)
        pickup[i] *= outGain;

    return v.addRun (out, pickup, n);
}

} // namespace sv::dsp::reed
