#pragma once

// The sound engine frame: turns one chunk of MIDI into stereo samples.
// It owns the keyboard logic (two parts, SINGLE/LAYER/SPLIT routing,
// retrigger, sustain pedal, split learning), voice allocation with its
// polyphony cap and stealing, the optional double voice rate with its
// decimators, the order of the signal chain, the idle bypass and the state
// published for the user interface.
//
// Threads: process(), panic() and everything they touch belong to the audio
// thread; prepare() runs while audio is stopped. Other threads talk to the
// engine only through the atomic request words and read the atomic published
// words (a value one block old is fine for them).

#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Amp.h"
#include "dsp/effects/Chorus.h"
#include "dsp/engine/Decimator.h"
#include "dsp/effects/Echo.h"
#include "dsp/engine/EngineTypes.h"
#include "dsp/effects/Master.h"
#include "dsp/effects/PartFx.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/Reverb.h"
#include "dsp/effects/Rotary.h"
#include "dsp/engine/Voice.h"
#include "model/Params.h"

namespace sv::dsp
{

/** A set of the 128 MIDI key numbers in two atomic words, written by the
    audio thread once per block and read lock-free by the interface. */
struct KeySet
{
    std::atomic<uint64_t> words[2] {};

    bool contains (int key) const noexcept
    {
        if (key < 0 || key > 127)
            return false;
        return ((words[key >> 6].load (std::memory_order_relaxed) >> (key & 63)) & 1u) != 0;
    }

    void store (uint64_t low, uint64_t high) noexcept
    {
        words[0].store (low, std::memory_order_relaxed);
        words[1].store (high, std::memory_order_relaxed);
    }

    bool empty() const noexcept
    {
        return words[0].load (std::memory_order_relaxed) == 0 && words[1].load (std::memory_order_relaxed) == 0;
    }
};

class Engine
{
public:
    static constexpr int kNumVoices = 48;     // voice slots
    static constexpr int kMaxVoiceCap = 40;   // counted voices at most
    static constexpr int kMinVoiceCap = 4;
    static constexpr int kBufferHeadroom = 64;
    /** Highest host rate at which the double voice rate is still used. */
    static constexpr double kMaxOversampledRate = 71424.0;

    Engine();

    /** Sizes every buffer, resets voices, keyboard and effect state. Audio must be stopped. */
    void prepare (double sampleRate, int blockSize, bool highQuality);

    /** Renders n samples (at most blockSize) into left/right, consuming the
        chunk's MIDI with sample-accurate timing. */
    void process (float* left, float* right, int n, const juce::MidiBuffer& midi,
                  const Snapshot& snapshot, const HostInfo& hostInfo) noexcept;

    /** The same from plain records in time order (the processor's form: read
        in place from the host's buffer, nothing copied to the heap). */
    void process (float* left, float* right, int n, const MidiEvent* events, int numEvents,
                  const Snapshot& snapshot, const HostInfo& hostInfo) noexcept;

    /** Kills every voice (4 ms fade), forgets held keys and pedal, clears effect states. */
    void panic() noexcept;

    /** Samples of delay the engine adds: limiter look-ahead plus the decimator. */
    int latencySamples() const noexcept;

    // --- Requests from other threads, consumed by the audio thread ---------------
    std::atomic<bool> panicRequested { false };
    std::atomic<bool> sustainLatch { false };
    std::atomic<bool> learnSplit { false };
    std::atomic<int> learnedSplit { -1 };     // the learned split key, -1 when none is pending
    std::atomic<bool> rotaryOverrideReset { false };
    std::atomic<int> voiceCap { kMaxVoiceCap }; // adaptive polyphony limit, set by the processor

    // --- Published for the interface (written once per block) ------------------------
    std::atomic<int> activeVoices { 0 };
    std::atomic<uint8_t> pedalDown { 0 };          // 1 while the pedal or latch holds (set as events come)
    KeySet heldKeys;
    KeySet soundingKeys[2];
    std::atomic<float> partMeter[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> hornAngle { 0.0f };          // radians, from the rotary speaker
    std::atomic<int> effectiveRotarySpeed { 0 };    // 0 SLOW, 1 FAST, 2 BRAKE
    std::atomic<float> outputPeak[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> outputRms { 0.0f };
    std::atomic<float> limiterReduction { 0.0f };

    /** The global effects' settings of the current block, in chain order. */
    struct EffectSettings
    {
        Amp::Settings amp;
        Phaser::Settings phaser;
        Chorus::Settings chorus;
        Rotary::Settings rotary;
        Echo::Settings echo;
        Reverb::Settings reverb;
        Master::Settings master;
    };

    // --- Read-only views of the audio thread's state ----------------------------------
    // For tests and tools that drive the engine themselves, between process()
    // calls. The interface reads the published words instead.
    const Voice& voice (int slot) const noexcept { return voices[slot]; }
    /** The played MIDI key that started the voice in a slot (its note may be transposed). */
    int keyOfVoice (int slot) const noexcept { return voiceKey[slot]; }
    bool isKeyDown (int key) const noexcept { return key >= 0 && key < 128 && keyDown[key] != 0; }
    /** Voice rate, bend, tuning and clock as the voices see them. */
    const VoiceContext& voiceContext() const noexcept { return context; }
    /** 2 when the voices run at the double rate, else 1. */
    int oversamplingFactor() const noexcept { return oversampling; }
    /** The block size prepare() sized the buffers for: the one asked for, at least 16. */
    int preparedBlockSize() const noexcept { return blockSize; }
    const EffectSettings& effectSettings() const noexcept { return fx; }
    /** Silent long enough that blocks skip the voices' parts and the effects. */
    bool isIdle() const noexcept { return idle; }
    /** The part's decimator and chain are skipped until one of its voices starts again. */
    bool isPartResting (int part) const noexcept { return partResting[part]; }

    // --- The chain after the voices, with its buffers (audio thread) ------------------
    // Public for reading: tests look at a stage's own state (the rotor's speed,
    // the limiter's look-ahead) and at the buffer sizes prepare() chose.
    std::vector<float> voiceBuffer[2];  // per part, voice rate
    std::vector<float> partBuffer[2];   // per part, host rate
    std::vector<float> busBuffer[6];    // fxL, fxR, dryL, dryR, echoSend, reverbSend
    Buses buses;

    Decimator decimator[2];
    PartFx partFx[2];
    // The global effects in chain order: amp, phaser, chorus and rotary on
    // the effects bus, echo and reverb on their sends.
    Amp amp;
    Phaser phaser;
    Chorus chorus;
    Rotary rotary;
    Echo echo;
    Reverb reverb;
    Master master;

    /** Calls visit on every stage after the voices, in signal order: the two
        part chains, the global effects, the master section. For the work
        every stage does alike (prepare, reset, clearTail). */
    template <typename Visit>
    void forEachStage (Visit&& visit)
    {
        for (auto& chain : partFx)
            visit (chain);
        visit (amp);
        visit (phaser);
        visit (chorus);
        visit (rotary);
        visit (echo);
        visit (reverb);
        visit (master);
    }

private:
    // --- Rates ---------------------------------------------------------------------
    double sampleRate = 44100.0;
    int oversampling = 1;
    int blockSize = 512;
    VoiceContext context;

    // --- Voices (audio thread) -----------------------------------------------------
    Voice voices[kNumVoices];
    int voiceKey[kNumVoices] {};   // the played MIDI key that started each voice
    uint64_t noteSerial = 0;

    // --- Keyboard state (audio thread) ---------------------------------------------
    uint8_t keyDown[128] {};
    uint8_t sustained[2][128] {};
    uint8_t lastSustainLatch = 0;
    float bendTarget = 0.0f;
    float bendSmoothed = 0.0f;
    float expression = 1.0f;
    int rotaryOverride = -1;        // -1 none, 0 SLOW, 1 FAST (set by the modulation wheel)
    int lastRotarySpeedParam = -1;
    uint8_t modWheelHigh = 0;

    EffectSettings fx; // the global effects' settings of the current block

    // --- Idle detection --------------------------------------------------------------
    int silentSamples = 0;
    bool idle = false;
    // A part without voices whose chain has rung out rests: its decimator and
    // chain are skipped until one of its voices starts again.
    int partQuietSamples[2] { 0, 0 };
    bool partResting[2] { false, false };
    bool partRendered[2] { false, false }; // a voice of the part sounded in this block
    int firstStart[2] { -1, -1 };           // sample of the part's first note-on in this block, -1 if none
    int eventPosition = 0;                  // sample of the event being handled
    int64_t samplesPrepared = 0;            // host samples processed since prepare

    // MIDI handling (EngineEvents.cpp)
    void handleEvent (const juce::uint8* data, int size, const Snapshot& snapshot) noexcept;
    /** Steps before the block's events; returns the samples to render (0: nothing to do). */
    int beginBlock (float* left, float* right, int n, const Snapshot& snapshot) noexcept;
    /** Renders up to the event's position, then handles it. */
    void renderUpTo (int position, int n, int& rendered, const Snapshot& snapshot) noexcept;
    /** Steps after the block's events: effects, master, idle rule, published state. */
    void finishBlock (float* left, float* right, int n, int rendered, const Snapshot& snapshot,
                      const HostInfo& hostInfo) noexcept;
    void noteOn (int key, float velocity, const Snapshot& snapshot) noexcept;
    void noteOff (int key, const Snapshot& snapshot) noexcept;
    void pedalUp (const Snapshot& snapshot) noexcept;
    void allNotesOff (const Snapshot& snapshot) noexcept;
    void modWheel (int value) noexcept;
    bool keyBelongsTo (int part, int key, const Snapshot& snapshot) const noexcept;
    int allocate() noexcept;

    // Rendering and per-block work (Engine.cpp)
    void renderInternal (int start, int count, const Snapshot& snapshot) noexcept;
    /** One part's voices to the host rate, its meter, its chain into the buses, its rest rule. */
    void processPart (int part, int from, int n, bool voicesActive, const Snapshot& snapshot) noexcept;
    /** The global effects on the buses into left/right, then the master section. */
    void processEffects (float* left, float* right, int from, int n) noexcept;
    /** Where a chain woken by a note at this sample of the block starts: on
        the wake grid at or before it, within the block. */
    int wakeSample (int position) const noexcept;
    /** The buses from this sample of the block on. */
    Buses busesFrom (int from) const noexcept;
    /** Counts silent output and drops the effect tails once the engine goes idle. */
    void updateIdle (const float* left, const float* right, int n, bool voicesActive) noexcept;
    void resolveRotaryOverride (const Snapshot& snapshot) noexcept;
    void readEffectSettings (const Snapshot& snapshot, const HostInfo& hostInfo) noexcept;
    void publish() noexcept;
    void resetKeyboard() noexcept;
    void clearEffectTails() noexcept;
    /** While idle: every effect's glides take their targets, so a note that
        wakes the engine hears the effects as they are set, not fading in. */
    void settleEffects() noexcept;
    /** n samples of idling: the modulations run on as through silence, the glides settle. */
    void idleEffects (int n) noexcept;
    float bendFollow (int samples) const noexcept;

    float meterState[2] { 0.0f, 0.0f };
    float bendFollowFullRun = 0.0f; // bend smoothing factor of a full 32-sample run
};

} // namespace sv::dsp
