#pragma once

// Reading the MIDI file, driving the processor block by block and streaming
// the output into the WAV file as it is rendered.

#include <functional>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "ControllerScript.h"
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

/** Adds a controller script's messages to the events, at their sample
    positions for the given rate; at one sample the MIDI file's events go first. */
void addControllerMessages (const ControllerMessages& messages, double sampleRate, MidiEvents& events);

/** Samples the render lasts: the last event plus the tail. */
juce::int64 renderLength (const Options& options, const MidiEvents& events);

/** False, with one line naming the length, the limit and the option, when the render is too long. */
bool checkLength (const Options& options, const MidiEvents& events, juce::String& error);

enum class Outcome
{
    done,
    badInput, // nothing was written
    failed,     // a write failed: the target is as it was
    interrupted // onProgress asked to stop: the target is as it was
};

/** Renders the events plus the tail, streaming 32-bit float audio into a
    temporary file beside options.output that replaces it only when the
    render and every write succeeded. onProgress gets the fraction done after
    each block and returns false to stop the render. With a controller script
    or --controller-out the render also runs the surface and the processor's
    timer on its own clock, from a surface cycle at the first sample to one at
    the last. */
Outcome render (SorvaneProcessor& processor, const Options& options, const MidiEvents& events, Result& result,
                const std::function<bool (double)>& onProgress, juce::String& error);

/** Whether a file can be written where it is named: its folder exists and
    is writable, and it is no folder itself. Checked before a render, so the
    error comes at once rather than after minutes of work. */
bool checkWritable (const juce::File& target, juce::String& error);

/** Restores a host state blob written by the instrument (or by --state-out),
    or the one inside the state an LV2 host saved (jalv's state.ttl). */
bool restoreState (SorvaneProcessor& processor, const juce::File& file, juce::String& error);

/** The instrument's state inside the Turtle an LV2 host saved, or nothing
    when the file holds none (or one claiming to be larger than any state). */
std::optional<juce::MemoryBlock> stateFromLv2Turtle (const juce::MemoryBlock& file);

/** Writes the processor's host state through a temporary sibling. */
bool saveState (SorvaneProcessor& processor, const juce::File& target, juce::String& error);

} // namespace sv::render
