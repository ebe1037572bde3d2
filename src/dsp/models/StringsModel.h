#pragma once

// STRINGS: a divide-down string machine inside Voice: three band-limited
// sawtooth oscillators an octave apart through a slowly moving tone filter.
// This header holds the per-voice state and the model's entry points
// (registered in the model table in Voice.cpp).

#include "dsp/engine/EngineTypes.h"

namespace sv
{
struct Snapshot;
}

namespace sv::dsp
{

class Voice;

constexpr int kStringOscillators = 3; // unison, octave up (violin), octave down (cello)

/** The string machine's part of a Voice. Plain data. */
struct StringsState
{
    float phase[kStringOscillators] {};     // cycles, 0..1
    float phaseInc[kStringOscillators] {};  // cycles per sample
    float detune[kStringOscillators] {};    // each oscillator's fixed detune ratio for this note
    float motionPhase = 0.0f;               // cycles of the slow filter drift
    float toneCoef = 1.0f;                  // one-pole low-pass coefficient
    float toneCutoff = -1.0f;               // cutoff toneCoef was computed for
    float brightRead = -1.0f;               // brightness setting brightHz was computed for
    float brightHz = 900.0f;                // the tone's cutoff before the motion's drift
    float lowState = 0.0f;
    float highState = 0.0f;                 // one-pole low-pass whose output is subtracted: a 95 Hz high-pass
    float highCoef = 0.0f;
    float fadeMultiplier = 1.0f;            // per-sample release fade
    float fadeSeconds = -1.0f;              // release time fadeMultiplier was computed for
};

namespace strings
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    void retune (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
    /** A released note whose fade is still above -60 dB. */
    bool pending (const Voice&);
} // namespace strings

} // namespace sv::dsp
