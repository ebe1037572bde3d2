#pragma once

// CLAV: a plucked string in a delay line, read by two pickups. The delay line
// itself (Voice::delayLine) is owned by the voice and sized by the
// engine's prepare; this header holds the string's per-voice state and the
// model's entry points (registered in the model table in Voice.cpp).

#include "dsp/engine/EngineTypes.h"
#include "dsp/blocks/Decay.h"

namespace sv
{
struct Snapshot;
}

namespace sv::dsp
{

class Voice;

/** The clav's part of a Voice: the string loop and the release thump. Plain data. */
struct ClavState
{
    float loopLength = 4.0f;   // period of the string in samples
    int delayInt = 2;          // whole-sample part of the loop delay
    float allpassCoef = 0.0f;  // first-order allpass for the fractional part
    float allpassX1 = 0.0f;
    float allpassY1 = 0.0f;
    float lossBlend = 0.0f;    // one-pole loss filter in the loop: weight of the previous sample
    float lossState = 0.0f;
    float loopGain = 1.0f;     // per-period gain that sets the decay time

    int thumpLeft = 0;         // release thump: samples still to add
    int thumpLength = 1;
    float thumpAmp = 0.0f;
    HalfSineWindow thumpWindow;
};

namespace clav
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    void retune (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
    /** The release thump is still being pushed into the string. */
    bool pending (const Voice&);
} // namespace clav

} // namespace sv::dsp
