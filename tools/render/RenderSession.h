#pragma once

// Reading the MIDI file, driving the processor block by block, writing the WAV.

#include <functional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Options.h"

class SorvaneProcessor;

namespace sv::render
{

struct MidiEvent
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

using MidiEvents = std::vector<MidiEvent>;

struct Result
{
    double seconds = 0.0;
    float peak = 0.0f;
    float rms = 0.0f;
    double realtimeFactor = 0.0;
    int maxVoices = 0;
    int latencySamples = 0;
};

/** All channel events of every track, in time order, at sample positions for the given rate. */
bool readMidiFile (const juce::File& file, double sampleRate, MidiEvents& events, juce::String& error);

/** Renders the events plus the tail into audio (one channel per output bus channel). */
bool render (SorvaneProcessor& processor, const Options& options, const MidiEvents& events,
             juce::AudioBuffer<float>& audio, Result& result, const std::function<void (double)>& onProgress,
             juce::String& error);

/** Restores a host state blob written by the instrument (or by --state-out). */
bool restoreState (SorvaneProcessor& processor, const juce::File& file, juce::String& error);

/** Writes the processor's host state through a temporary sibling. */
bool saveState (SorvaneProcessor& processor, const juce::File& target, juce::String& error);

/** Writes a 32-bit float WAV through a temporary sibling, replacing the target only when complete. */
bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& target, juce::String& error);

} // namespace sv::render
