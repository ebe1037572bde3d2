#pragma once

// The MIDI ports the controller link talks through, behind a small door: in
// the program they are the system's MIDI devices (ALSA on Linux); in tests an
// in-memory stand-in records what was sent and plays the controller's part,
// so every rule of the link is tested without hardware.

#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace sv
{

/** A port as the system lists it. */
struct MidiPortInfo
{
    juce::String name;
    juce::String identifier; ///< stable while the device stays plugged in
};

class MidiPorts
{
public:
    /** Where an open input delivers, on the port's own thread. */
    class Receiver
    {
    public:
        virtual ~Receiver() = default;
        virtual void midiReceived (const juce::MidiMessage& message) = 0;
    };

    /** An open, started input. Destroying it stops and closes the port; once
        the destructor has returned its receiver is never called again. */
    class Input
    {
    public:
        virtual ~Input() = default;
    };

    /** An open output. */
    class Output
    {
    public:
        virtual ~Output() = default;
        /** Sends at once, without scheduling. */
        virtual void sendNow (const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiPorts() = default;

    virtual std::vector<MidiPortInfo> inputs() = 0;
    virtual std::vector<MidiPortInfo> outputs() = 0;
    /** Opens and starts the input with this identifier; null when it cannot. */
    virtual std::unique_ptr<Input> openInput (const juce::String& identifier, Receiver& receiver) = 0;
    /** Opens the output with this identifier; null when it cannot. */
    virtual std::unique_ptr<Output> openOutput (const juce::String& identifier) = 0;
};

/** The system's MIDI devices, through the framework. */
std::unique_ptr<MidiPorts> makeSystemMidiPorts();

} // namespace sv
