#pragma once

// Plain records shared by the engine, its voices and its effect stages.
// Nothing here allocates or touches strings: it is read on the audio thread.

#include <cstdint>

namespace sv::dsp
{

/** Voices render in runs of at most this many voice-rate samples: short
    enough that per-run control work (bends, glides, filter targets) moves
    smoothly, long enough that it costs little. */
constexpr int kMaxRunLength = 32;

/** What the engine takes from the host per block. */
struct HostInfo
{
    double bpm = 120.0;
};

/** One channel message at a sample position of the chunk. The engine reads
    nothing longer than three bytes, so system-exclusive data never needs a copy. */
struct MidiEvent
{
    int position = 0;
    uint8_t size = 0;
    uint8_t data[3] {};
};

/** Engine-wide values every voice reads; owned by the engine, read-only to voices. */
struct VoiceContext
{
    float voiceRate = 48000.0f;      // host rate x oversampling
    double clock = 0.0;              // voice-rate samples since the last prepare
    float bendSemitones[2] { 0.0f, 0.0f };
    float tuneRatio = 1.0f;          // kb_tune / 440
    int velocityCurve = 1;           // 0 SOFT, 1 NORMAL, 2 HARD, 3 FIXED
};

/** Block-sized buses each part's chain adds into; cleared at the start of every block. */
struct Buses
{
    float* fxL = nullptr;
    float* fxR = nullptr;
    float* dryL = nullptr;
    float* dryR = nullptr;
    float* echoSend = nullptr;
    float* reverbSend = nullptr;
};


} // namespace sv::dsp
