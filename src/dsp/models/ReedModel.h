#pragma once

// REED: a struck steel reed read by an electrostatic pickup, inside Voice. Its modes
// live in the voice's partial bank; this header holds the model's entry
// points (registered in the model table in Voice.cpp).

#include "dsp/engine/EngineTypes.h"

namespace sv
{
struct Snapshot;
}

namespace sv::dsp
{

class Voice;

namespace reed
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
} // namespace reed

} // namespace sv::dsp
