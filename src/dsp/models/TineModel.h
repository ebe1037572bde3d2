#pragma once

// TINE: a struck tine read by a magnetic pickup, inside Voice. Its modes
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

namespace tine
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
} // namespace tine

} // namespace sv::dsp
