// TINE: a struck tine read by a magnetic pickup.
//
// The tine is a small modal system: the fundamental, a slightly detuned twin
// (the tine and its tone bar do not share exactly one frequency, so the note
// beats slowly) and an inharmonic "bell" partial of the clamped cantilever
// near 7x the fundamental, lower in ratio for the short treble tines. The
// pickup is a magnet whose field falls off as 1/(1 + x^2) around the coil;
// its voltage follows the time derivative of the flux, so the output is the
// tine velocity times the field gradient at the current displacement. Bias
// (how far off-centre the tine rests) and drive (how far it swings) set how
// much of the asymmetric, barking nonlinearity a note reaches.

#include "dsp/models/TineModel.h"

#include "dsp/blocks/Lanes.h"
#include "dsp/engine/VoiceModels.h"

namespace sv::dsp::tine
{

namespace
{
    /** The pickup's field is scaled so a displacement of this size reaches x = 1. */
    constexpr float kFieldScale = 0.55f;

    /** The pickup over a run: gain x speed x x / (1 + x^2)^2 at the field
        position x = (bias + drive x displacement) / fieldScale. No recurrence,
        so it runs as wide as the processor allows. */
    SV_WIDE_KERNEL
    void pickupRun (const float* __restrict displacement, const float* __restrict speed, float* __restrict pickup,
                    int n, float bias, float drive, float gain) noexcept
    {
        const float invField = 1.0f / kFieldScale;
        for (int i = 0; i < n; ++i)
        {
            const float x = (bias + drive * displacement[i]) * invField;
            const float q = 1.0f + x * x;
            pickup[i] = gain * speed[i] * x / (q * q);
        }
    }
} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext&, bool)
{
    const float sr = v.sampleRate;
    const float bell = unit (v.param (snapshot, local::tn_bell));
    const float bark = unit (v.param (snapshot, local::tn_bark));
    const float pickup = unit (v.param (snapshot, local::tn_pickup));
    const float hammer = unit (v.param (snapshot, local::tn_hammer));
    const float decay = unit (v.param (snapshot, local::tn_decay));
    const float beat = unit (v.param (snapshot, local::tn_beat));
    const float note = (float) v.note;
    const float vel = v.velGain;

    // Partials: fundamental, its beating twin, the bell partial.
    const float u = v.nextUniform();
    const float bellRatio = std::clamp (7.1f - 0.038f * (note - 36.0f), 4.6f, 7.1f);
    v.bank.count = 3;
    v.bank.ratio[0] = 1.0f;
    v.bank.ratio[1] = 1.0007f + beat * 0.0035f * (0.8f + 0.4f * u);
    v.bank.ratio[2] = bellRatio;

    const float t0 = std::min ((2.0f + 12.0f * decay) * std::pow (0.68f, (note - 48.0f) / 12.0f), 24.0f);
    v.bank.decayTime[0] = t0;
    v.bank.decayTime[1] = 0.7f * t0;
    v.bank.decayTime[2] = (0.25f + 0.6f * decay) * std::pow (0.75f, (note - 60.0f) / 12.0f);

    const float a0 = 0.55f * std::pow (vel, 0.8f);
    v.bank.amplitude[0] = a0;
    v.bank.amplitude[1] = (0.08f + 0.28f * beat) * a0;
    if (bellRatio * v.frequency >= 0.42f * sr)
    {
        v.bank.amplitude[2] = 0.0f; // would alias: muted rather than folded
    }
    else
    {
        const float e = note < 44.0f ? 0.45f : 0.45f + 0.55f * std::min ((note - 44.0f) / 36.0f, 1.0f);
        v.bank.amplitude[2] = std::pow (vel, 0.7f) * bell * a0 * 1.1f * e / bellRatio;
    }
    v.setupPartials();

    // Pickup. b is the resting position in field units; pickupNorm divides out
    // the small-signal gain (field slope at b times the fundamental's angular
    // step) so level does not depend on pitch, bark or pickup position.
    const float b = 1.2f - 0.95f * pickup;
    v.drive = (0.75f + 0.25f * vel) * (0.5f + 1.6f * bark);
    v.bias = b * kFieldScale;
    const float q = 1.0f + b * b;
    const float slope = std::abs (-2.0f * b / (kFieldScale * q * q));
    v.pickupNorm = 1.0f / (v.drive * slope * kTwoPi * v.frequency / sr);

    // Hammer: a short band-passed noise thump, brighter for harder hammers and notes.
    v.fireHammer (std::max (1, (int) (sr * (0.004f + 0.004f * (1.0f - hammer)))),
                  (0.035f + 0.2f * hammer) * std::pow (vel, 1.5f),
                  1100.0f + 3200.0f * hammer * vel,
                  1.25f);
}

void release (Voice& v, const Snapshot& snapshot)
{
    // Damped in 0.05 to 1.45 s; a 12 ms key-off thump at up to 480 Hz.
    static constexpr PianoRelease kRelease { local::tn_damper, local::tn_keyoff, 0.05f, 1.4f, 0.012f, 0.035f, 480.0f };
    releasePiano (v, snapshot, kRelease);
}

float render (Voice& v, float* out, int n, const Snapshot&, const VoiceContext&)
{
    // 0.5 x pickupNorm x drive x 2 / fieldScale, constant over the run.
    const float gain = v.pickupNorm * v.drive / kFieldScale;

    // The partial bank is a recurrence, the pickup is not: running them as two
    // loops lets the pickup's division work on several samples at once.
    float displacement[kMaxRunLength], speed[kMaxRunLength], pickup[kMaxRunLength];
    v.renderPartials (displacement, speed, n);

    pickupRun (displacement, speed, pickup, n, v.bias, v.drive, gain);
    return v.addRun (out, pickup, n);
}

} // namespace sv::dsp::tine
