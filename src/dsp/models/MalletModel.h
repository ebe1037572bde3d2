#pragma once

// MALLET: a struck bar (or tongue, or pan note) inside Voice. The bar's modes
// live in the voice's partial bank; this header holds the table of materials,
// the mallet's own per-voice state and the model's entry points (registered in
// the model table in Voice.cpp).

#include <array>

#include "dsp/engine/EngineTypes.h"

namespace sv
{
struct Snapshot;
}

namespace sv::dsp
{

class Voice;

constexpr int kMaxMaterialPartials = 5;

/** One bar material: its modes at MIDI 60 and the character of its strike. */
struct Material
{
    int count;                          // number of modes used
    float ratio[kMaxMaterialPartials];  // mode frequencies over the fundamental
    float amps[kMaxMaterialPartials];   // mode amplitudes before strike position and hardness
    float decay[kMaxMaterialPartials];  // 60 dB decay time of each mode at MIDI 60, seconds
    float track;                        // decay time factor per octave up
    float noise;                        // strike noise amount
    float noiseHz;                      // strike noise centre frequency
    float glide;                        // initial pitch offset, cents (settles after the strike)
    bool resonator;                     // a tuned tube under the bar lengthens and lifts the fundamental
    float gain;                         // output gain of the material
};

/** The materials, in the order of the material parameter's options.
    A vibraphone or marimba bar is arch-cut so that its first overtones land
    near 4x and 10x the fundamental, and a tuned tube under it (the resonator)
    lengthens and lifts the fundamental; a glockenspiel bar is a plain free-free
    beam (2.76x, 5.40x for a uniform beam, a little lower for a wide bar); a
    kalimba tine is a clamped-free beam whose loaded tip lowers its overtones;
    a steel-pan note is tuned to near-harmonic partials; wood blocks have low,
    quickly damped modes. Thin struck plates and tines stiffen at large
    amplitude, so the steel pan and kalimba start sharp and settle (glide). */
inline constexpr std::array<Material, 6> kMaterials { {
    // VIBES
    { 4, { 1.0f, 3.98f, 9.92f, 15.1f, 0.0f }, { 1.0f, 0.3f, 0.1f, 0.03f, 0.0f },
      { 7.0f, 1.8f, 0.5f, 0.25f, 0.0f }, 0.62f, 0.07f, 3600.0f, 0.0f, true, 1.0f },
    // MARIMBA
    { 4, { 1.0f, 3.99f, 9.95f, 17.4f, 0.0f }, { 1.0f, 0.24f, 0.06f, 0.02f, 0.0f },
      { 1.4f, 0.32f, 0.1f, 0.05f, 0.0f }, 0.55f, 0.16f, 1500.0f, 0.0f, true, 1.35f },
    // STEEL PAN
    { 5, { 1.0f, 2.003f, 2.996f, 4.01f, 5.03f }, { 1.0f, 0.55f, 0.32f, 0.14f, 0.07f },
      { 2.4f, 1.3f, 0.8f, 0.45f, 0.3f }, 0.7f, 0.05f, 4200.0f, 14.0f, false, 1.0f },
    // KALIMBA
    { 3, { 1.0f, 5.4f, 11.9f, 0.0f, 0.0f }, { 1.0f, 0.22f, 0.08f, 0.0f, 0.0f },
      { 2.6f, 0.3f, 0.12f, 0.0f, 0.0f }, 0.6f, 0.05f, 3000.0f, 3.0f, false, 1.1f },
    // GLOCK
    { 4, { 1.0f, 2.71f, 5.15f, 8.43f, 0.0f }, { 1.0f, 0.35f, 0.18f, 0.08f, 0.0f },
      { 4.5f, 1.5f, 0.6f, 0.3f, 0.0f }, 0.7f, 0.04f, 6000.0f, 0.0f, false, 1.0f },
    // WOOD
    { 4, { 1.0f, 2.57f, 4.21f, 6.5f, 0.0f }, { 1.0f, 0.4f, 0.2f, 0.08f, 0.0f },
      { 0.35f, 0.12f, 0.06f, 0.03f, 0.0f }, 0.7f, 0.24f, 1200.0f, 0.0f, false, 2.4f },
} };

/** The mallet's part of a Voice: the pitch glide of the strike. Plain data. */
struct MalletState
{
    float glideCents = 0.0f;  // current pitch offset above the note
    float glideDecay = 1.0f;  // its multiplier per run of kMaxRunLength samples
};

namespace mallet
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    void retune (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
} // namespace mallet

} // namespace sv::dsp
