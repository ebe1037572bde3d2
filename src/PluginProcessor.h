#pragma once

// The instrument's audio processor: owns the host parameters, the sound
// engine and the undo history, and runs the audio callback.

#include <array>
#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "dsp/Engine.h"
#include "model/Params.h"

class SorvaneProcessor : public juce::AudioProcessor
{
public:
    SorvaneProcessor();
    ~SorvaneProcessor() override;

    // audio
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // host information
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    const juce::String getName() const override { return "Sorvane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 6.0; }

    // programs (the factory patches arrive with the patch library)
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // host state
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Sets a row in its own unit: sanitised, then one complete host gesture. */
    void setValue (int index, float value);
    /** Sets a row from 0..1 (geometric on logarithmic rows); gesture wraps it in begin/end. */
    void setNormalised (int index, float norm, bool gesture);

    /** Current value of a row in its own unit. */
    float getValue (int index) const { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    /** Voices sounding in the last block (the most a render reaches is reported in its statistics). */
    int soundingVoices() const { return engine.activeVoices.load (std::memory_order_relaxed); }

    /** Message thread: switches the double voice rate, re-preparing the engine while audio is suspended,
        and remembers the choice in the settings file. */
    void setHighQuality (bool on);

    /** The per-user settings file (quality, takeover, editor preferences). */
    juce::File settingsFile() const;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    sv::dsp::Engine engine;

    std::array<std::atomic<float>*, sv::kNumParams> rawValues {};
    std::array<juce::RangedAudioParameter*, sv::kNumParams> params {};

    std::atomic<bool> highQuality { true };
    std::atomic<float> cpuLoad { 0.0f };

    /** The on-screen keyboard's state; its notes are merged into the block's MIDI. */
    juce::MidiKeyboardState keyboardState;

private:
    void updateLatency();
    void updateCpuMeter (double startMs, int numSamples);

    sv::Snapshot snapshot;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer filteredMidi, chunkMidi;
    double currentSampleRate = 48000.0;
    int currentBlockSize = 512;
    int capCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneProcessor)
};
