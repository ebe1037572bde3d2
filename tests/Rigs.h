#pragma once

// The two ways the tests play the instrument headless:
//  - VoiceRig: one voice with its snapshot and context, rendered in runs of
//    at most 32 samples on an advancing clock, as the engine renders it; for
//    the models measured against their formulas.
//  - EngineRig: a whole engine driven by MIDI at sample offsets; for the
//    keyboard logic, the chains and the output.
// Both start from Snapshot::defaults(); a test changes only the rows it is about.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/engine/Engine.h"
#include "dsp/engine/Voice.h"
#include "model/Params.h"

namespace sv::test
{

/** The noise seed of a VoiceRig's voice unless a test asks for another. */
constexpr uint32_t kVoiceSeed = 0x51ED270Bu;

/** The clav delay-line size the engine gives a voice at this voice rate. */
inline int delayLineSizeFor (float voiceRate)
{
    int size = 1;
    while (size < (int) (voiceRate / 24.0f) + 16)
        size <<= 1;
    return size;
}

/** One voice with its snapshot and context, rendered in engine-sized runs. */
struct VoiceRig
{
    /** delayLineSize 0 gives the voice the string line the engine would give it at this rate. */
    explicit VoiceRig (float rate = 48000.0f, uint32_t seed = kVoiceSeed, int delayLineSize = 0)
        : snapshot (Snapshot::defaults())
    {
        context.voiceRate = rate;
        voice.prepare (rate, seed, delayLineSize > 0 ? delayLineSize : delayLineSizeFor (rate));
    }

    void set (int localRow, float value) { snapshot.values[(size_t) localRow] = value; }

    void start (int engine, int note, float velocity = 1.0f)
    {
        voice.start (0, engine, note, velocity, ++serial, snapshot, context, true);
    }

    std::vector<float> render (double seconds) { return renderSamples ((int) std::lround (seconds * context.voiceRate)); }

    std::vector<float> renderSamples (int samples)
    {
        std::vector<float> out ((size_t) samples, 0.0f);
        for (int pos = 0; pos < samples; pos += dsp::kMaxRunLength)
        {
            voice.render (out.data() + pos, std::min (dsp::kMaxRunLength, samples - pos), snapshot, context);
            context.clock += dsp::kMaxRunLength;
        }
        return out;
    }

    /** Renders runs until the voice ends or the time is up; returns the seconds rendered. */
    double renderUntilInactive (double maxSeconds)
    {
        std::vector<float> out (dsp::kMaxRunLength);
        const int maxRuns = (int) (maxSeconds * context.voiceRate / dsp::kMaxRunLength);
        int runs = 0;
        while (voice.active && runs < maxRuns)
        {
            voice.render (out.data(), dsp::kMaxRunLength, snapshot, context);
            ++runs;
        }
        return runs * (double) dsp::kMaxRunLength / context.voiceRate;
    }

    float rate() const { return context.voiceRate; }

    dsp::Voice voice;
    Snapshot snapshot;
    dsp::VoiceContext context;
    uint64_t serial = 0;
};

//==============================================================================
struct TimedMessage
{
    int sample = 0;
    juce::MidiMessage message;
};

// Channel 1 messages for the scripts.
inline juce::MidiMessage noteOn (int key, int velocity = 100) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity); }
inline juce::MidiMessage noteOff (int key) { return juce::MidiMessage::noteOff (1, key); }
inline juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }
inline juce::MidiMessage bend (int value) { return juce::MidiMessage::pitchWheel (1, value); }

/** A prepared engine with its own snapshot and host info, rendering MIDI scripts block by block. */
class EngineRig
{
public:
    explicit EngineRig (double sampleRate = 48000.0, int blockSize = 256, bool highQuality = false)
        : rate (sampleRate), block (blockSize)
    {
        engine->prepare (sampleRate, blockSize, highQuality);
    }

    void set (int row, float value) { snapshot.values[(size_t) row] = value; }
    void setPart (int part, int local, float value) { set (part * kPartParams + local, value); }

    /** Renders n samples in blocks of the rig's block size, with each event at
        its sample offset from the start of this call. Returns the left output. */
    std::vector<float> render (int n, std::vector<TimedMessage> events = {})
    {
        std::stable_sort (events.begin(), events.end(),
                          [] (const TimedMessage& a, const TimedMessage& b) { return a.sample < b.sample; });
        std::vector<float> left ((size_t) n, 0.0f);
        right.assign ((size_t) n, 0.0f);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < n; pos += block)
        {
            const int len = std::min (block, n - pos);
            midi.clear();
            for (const auto& e : events)
                if (e.sample >= pos && e.sample < pos + len)
                    midi.addEvent (e.message, e.sample - pos);
            engine->process (left.data() + pos, right.data() + pos, len, midi, snapshot, host);
        }
        return left;
    }

    /** One message at the start of a short render. */
    std::vector<float> send (const juce::MidiMessage& message, int samplesAfter = 64)
    {
        return render (samplesAfter, { { 0, message } });
    }

    /** Active voices that are not being killed, as "U60" / "L59r" (r: released), sorted. */
    std::string voiceState() const
    {
        std::vector<std::pair<int, std::string>> entries;
        for (int i = 0; i < dsp::Engine::kNumVoices; ++i)
        {
            const auto& voice = engine->voice (i);
            if (! voice.active || voice.killed)
                continue;
            const int key = engine->keyOfVoice (i);
            std::string text = (voice.part == 0 ? "U" : "L") + std::to_string (key) + (voice.released ? "r" : "");
            entries.emplace_back (voice.part * 1000 + key, text);
        }
        std::sort (entries.begin(), entries.end());
        std::string result;
        for (const auto& e : entries)
            result += (result.empty() ? "" : " ") + e.second;
        return result;
    }

    /** Renders blocks until no voice is left, for at most ten seconds. Returns whether all ended. */
    bool renderUntilNoVoices()
    {
        for (int waited = 0; activeSlots() > 0 && waited < (int) (10.0 * rate); waited += block)
            render (block);
        return activeSlots() == 0;
    }

    /** Voice slots in use, voices still fading out after a retrigger or kill included. */
    int activeSlots() const
    {
        int count = 0;
        for (int i = 0; i < dsp::Engine::kNumVoices; ++i)
            count += engine->voice (i).active ? 1 : 0;
        return count;
    }

    double rate;
    int block;
    std::unique_ptr<dsp::Engine> engine = std::make_unique<dsp::Engine>();
    Snapshot snapshot = Snapshot::defaults();
    dsp::HostInfo host;
    std::vector<float> right;
};

} // namespace sv::test
