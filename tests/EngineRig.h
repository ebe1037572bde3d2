#pragma once

// A headless engine driven with MIDI buffers and a snapshot of the parameter
// defaults, for the engine tests.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "SignalAnalysis.h"
#include "dsp/engine/Engine.h"
#include "model/Params.h"

namespace sv::test
{

struct TimedMessage
{
    int sample = 0;
    juce::MidiMessage message;
};

inline juce::MidiMessage noteOn (int key, int velocity = 100) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity); }
inline juce::MidiMessage noteOff (int key) { return juce::MidiMessage::noteOff (1, key); }
inline juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }
inline juce::MidiMessage bend (int value) { return juce::MidiMessage::pitchWheel (1, value); }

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
            const auto& voice = engine->voices[i];
            if (! voice.active || voice.killed)
                continue;
            const int key = engine->voiceKey[i];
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

    int activeSlots() const
    {
        int count = 0;
        for (const auto& voice : engine->voices)
            count += voice.active ? 1 : 0;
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
