#pragma once

// Plain records shared by the engine, its voices and its effect stages.
// Nothing here allocates or touches strings: it is read on the audio thread.

#include <cstdint>

namespace sv::dsp
{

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

/** Global-effect settings, rebuilt from the snapshot once per block. */
struct FxSettings
{
    bool ampOn = false;
    int ampType = 1;
    float drive = 0.3f, tone = 0.5f, bass = 0.0f, mid = 0.0f, treble = 0.0f, level = 0.0f;

    bool phaserOn = false;
    float phaserRate = 0.4f, phaserDepth = 0.7f, phaserFeedback = 0.35f;
    int phaserStages = 4;
    float phaserStereo = 0.5f, phaserMix = 0.5f;

    bool chorusOn = false;
    int chorusType = 0;
    float chorusRate = 0.6f, chorusDepth = 0.5f, chorusWidth = 1.0f, chorusMix = 0.4f;

    bool rotaryOn = false;
    int rotarySpeed = 0;
    float rotaryRamp = 0.5f, rotaryBalance = 0.0f, rotaryDistance = 0.5f, rotaryDrive = 0.2f, rotaryMix = 1.0f;

    bool echoOn = false;
    float echoTime = 0.36f, echoFeedback = 0.35f, echoWow = 0.3f, echoTone = 0.5f;
    int echoMode = 1;
    float echoMix = 0.25f;

    bool reverbOn = true;
    int reverbType = 1;
    float reverbDecay = 2.2f, reverbPredelay = 0.015f, reverbTone = 0.55f, reverbWidth = 1.0f, reverbMix = 0.2f;

    float eqBass = 0.0f, eqMid = 0.0f, eqMidFreq = 1000.0f, eqTreble = 0.0f;
    float width = 1.0f;
    float volume = -3.0f;
    float expression = 1.0f;
};

} // namespace sv::dsp
