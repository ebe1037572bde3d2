// MALLET: a struck bar with a table of materials.
//
// The bar is a small modal system (the partial bank): each material gives its
// mode ratios, amplitudes and decay times at MIDI 60, with the decays scaled
// per octave. The strike excites each mode in proportion to the mode shape at
// the strike point, approximated by |sin((k + 1) pi P)| for mode k (as for a
// string), so moving the strike point notches overtones; soft mallets and soft
// notes have a longer contact time, a low-pass on the excitation, modelled by
// the e^(-1.6k) and velGain^(0.3k) weights. A short band-passed noise burst is
// the mallet's contact click. The vibes motor lives in the part chain.

#include "dsp/models/MalletModel.h"

#include "dsp/engine/VoiceModels.h"

namespace sv::dsp::mallet
{

namespace
{

    /** Damping at or above this lets the bar ring on after release. */
    constexpr float kPedalDownDamp = 0.97f;
    /** Time constant of the strike's pitch glide. */
    constexpr float kGlideSeconds = 0.035f;
    /** Below this the glide is over and the partials stay where they are. */
    constexpr float kGlideEndCents = 0.05f;

    float glideScale (float cents) noexcept { return std::exp2 (cents * (0.01f / 12.0f)); }
} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext&, bool)
{
    const float sr = v.sampleRate;
    const int index = std::clamp ((int) std::lround (v.param (snapshot, local::ml_material)), 0, (int) kMaterials.size() - 1);
    const Material& m = kMaterials[(size_t) index];
    const float h = unit (v.param (snapshot, local::ml_hardness));
    const float position = 0.15f + 0.7f * unit (v.param (snapshot, local::ml_position));
    const float q = unit (v.param (snapshot, local::ml_resonance));
    const float decayScale = std::exp2 ((unit (v.param (snapshot, local::ml_decay)) - 0.5f) * 2.5f);
    const float vel = v.velGain;
    const float octaves = ((float) v.note - 60.0f) / 12.0f;
    const float aliasLimit = 0.42f * sr;
    const float strength = std::pow (vel, 0.9f) * 0.6f * m.gain;

    v.bank.count = std::min (m.count, kMaxMaterialPartials);
    for (int k = 0; k < v.bank.count; ++k)
    {
        const bool tube = m.resonator && k == 0;
        v.bank.ratio[k] = m.ratio[k];
        v.bank.decayTime[k] = std::min (decayScale * m.decay[k] * std::pow (m.track, octaves) * (tube ? 0.6f + 0.8f * q : 1.0f),
                                   20.0f);
        if (v.frequency * m.ratio[k] >= aliasLimit)
        {
            v.bank.amplitude[k] = 0.0f; // would alias: muted rather than folded
            continue;
        }
        const float fk = (float) k;
        v.bank.amplitude[k] = strength
                          * (0.35f + 0.65f * std::abs (std::sin ((fk + 1.0f) * kPi * position)))
                          * std::pow (vel, 0.3f * fk)
                          * (h + (1.0f - h) * std::exp (-1.6f * fk))
                          * m.amps[k]
                          * (tube ? 0.8f + 0.4f * q : 1.0f);
    }
    v.setupPartials();

    // The strike starts sharp by the material's glide; rendering lets it settle.
    v.mallet.glideCents = m.glide;
    v.mallet.glideDecay = std::exp (-(float) kMaxRunLength / (sr * kGlideSeconds));
    if (m.glide > 0.0f)
        v.retunePartials (glideScale (m.glide));

    v.fireHammer (std::max (1, (int) (sr * 0.003f)),
                  vel * (h + 0.3f) * m.noise * m.gain,
                  (0.6f + 0.8f * h) * m.noiseHz,
                  1.4285715f);
}

void release (Voice& v, const Snapshot& snapshot)
{
    const float damp = unit (v.param (snapshot, local::ml_damp));
    if (damp >= kPedalDownDamp)
        return; // the bar rings on, as with the damper pedal held

    v.dampPartials ((0.06f + 3.0f * damp * damp) * v.releaseScale (snapshot));
}

void retune (Voice& v, const Snapshot&)
{
    v.retunePartials (glideScale (v.mallet.glideCents));
}

float render (Voice& v, float* out, int n, const Snapshot&, const VoiceContext&)
{
    MalletState& m = v.mallet;
    if (m.glideCents > kGlideEndCents)
    {
        // glideDecay is per full run; a shorter run (split by an event) settles proportionally less.
        m.glideCents *= n == kMaxRunLength ? m.glideDecay : std::pow (m.glideDecay, (float) n / (float) kMaxRunLength);
        v.retunePartials (glideScale (m.glideCents));
    }

    float displacement[kMaxRunLength], speed[kMaxRunLength];
    v.renderPartials (displacement, speed, n);

    // The bar's displacement is what the resonators and the microphone hear.
    for (int i = 0; i < n; ++i)
        displacement[i] *= 0.5f;
    return v.addRun (out, displacement, n);
}

} // namespace sv::dsp::mallet
