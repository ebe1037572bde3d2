#pragma once

// A controller link on ports held in memory, for tests of everything that
// talks to the hardware controller: the test decides which ports exist,
// plays the controller on the inputs, reads what reached each output, and
// drives the wall clock the ownership of the controller is stamped with.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "surface/ControllerLink.h"
#include "surface/MidiPorts.h"

namespace sv::test
{

using Bytes = std::vector<std::uint8_t>;

/** Ports in memory: the test decides which exist, plays the controller on
    the inputs and reads what reached each output. */
class FakePorts : public MidiPorts
{
public:
    struct State
    {
        std::vector<MidiPortInfo> inputs, outputs;
        std::map<juce::String, MidiPorts::Receiver*> openInputs;   // by identifier
        std::map<juce::String, std::vector<Bytes>> sent;           // by output identifier
        int opens = 0;

        /** The controller appears under one name on an input and an output. */
        void plugIn (const juce::String& inputId = "in-1", const juce::String& outputId = "out-1",
                     const juce::String& name = "Brinevale Controller MIDI 1")
        {
            inputs = { { name, inputId } };
            outputs = { { name, outputId } };
        }
        void unplug()
        {
            inputs.clear();
            outputs.clear();
        }
    };

    explicit FakePorts (std::shared_ptr<State> s) : state (std::move (s)) {}

    std::vector<MidiPortInfo> inputs() override { return state->inputs; }
    std::vector<MidiPortInfo> outputs() override { return state->outputs; }

    std::unique_ptr<Input> openInput (const juce::String& identifier, Receiver& receiver) override
    {
        if (! listed (state->inputs, identifier))
            return nullptr;
        ++state->opens;
        state->openInputs[identifier] = &receiver;
        return std::make_unique<FakeInput> (state, identifier);
    }

    std::unique_ptr<Output> openOutput (const juce::String& identifier) override
    {
        if (! listed (state->outputs, identifier))
            return nullptr;
        ++state->opens;
        return std::make_unique<FakeOutput> (state, identifier);
    }

private:
    struct FakeInput : Input
    {
        FakeInput (std::shared_ptr<State> s, juce::String i) : state (std::move (s)), id (std::move (i)) {}
        ~FakeInput() override { state->openInputs.erase (id); }
        std::shared_ptr<State> state;
        juce::String id;
    };

    struct FakeOutput : Output
    {
        FakeOutput (std::shared_ptr<State> s, juce::String i) : state (std::move (s)), id (std::move (i)) {}
        void sendNow (const juce::MidiMessage& message) override
        {
            const auto* data = message.getRawData();
            state->sent[id].emplace_back (data, data + message.getRawDataSize());
        }
        std::shared_ptr<State> state;
        juce::String id;
    };

    static bool listed (const std::vector<MidiPortInfo>& ports, const juce::String& identifier)
    {
        return std::any_of (ports.begin(), ports.end(), [&] (const MidiPortInfo& p) { return p.identifier == identifier; });
    }

    std::shared_ptr<State> state;
};

/** A link on these ports, with its owner file where the test says and a wall
    clock (ms since 1970) the test drives; client ids come from a fixed seed.
    No timer runs: the test calls tick(). */
inline std::shared_ptr<ControllerLink> makeFakeLink (std::shared_ptr<FakePorts::State> ports, const juce::File& ownerFile,
                                                     std::function<juce::int64()> wallClockMs)
{
    auto generator = std::make_shared<std::mt19937> (7u);
    OwnershipEnvironment environment { ownerFile, std::move (wallClockMs),
                                       [generator] { return (std::uint32_t) (*generator)(); },
                                       [] { return 0x1234u; } };
    return std::make_shared<ControllerLink> (std::make_unique<FakePorts> (std::move (ports)), environment, false);
}

/** Another program's claim on the controller, stamped at stampMs, as that
    program writes it into the shared owner file. */
inline void writeForeignOwner (const juce::File& ownerFile, juce::int64 stampMs, const juce::String& program = "Organ")
{
    ownerFile.getParentDirectory().createDirectory();
    ownerFile.replaceWithText ("feedbeef1\r\n" + juce::String (stampMs) + "\r\n" + program + "\r\n");
}

} // namespace sv::test
