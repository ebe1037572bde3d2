// Which incoming messages belong to the hardware controller (and so never
// reach the sound engine).

#include <vector>

#include <gtest/gtest.h>

#include "surface/ControllerMessages.h"

namespace sv::test
{
namespace
{

// One table row: a label printed when the check fails, the raw bytes of the message, and whether
// isControllerMessage is expected to accept them.
struct MessageCase
{
    const char* what;
    std::vector<juce::uint8> bytes;
    bool controller;
};

TEST (ControllerMessages, RecognisesTheControllersMessagesOnly)
{
    // SysEx counts when it carries the F0 7D 42 56 header and at least one byte after it, whatever
    // that byte is. A control change counts on status 0xBE with a number from the edges tested
    // here, 2 to 26 or 70 to 99. The neighbours 0, 1, 27, 69 and 100 are rejected, as is the same
    // number on any other channel or message kind.
    const std::vector<MessageCase> cases {
        { "hello", { 0xF0, 0x7D, 0x42, 0x56, 0x10, 0xF7 }, true },
        { "pot report", { 0xF0, 0x7D, 0x42, 0x56, 0x11, 0x01, 0x7F, 0x40, 0xF7 }, true },
        { "unknown command", { 0xF0, 0x7D, 0x42, 0x56, 0x7E, 0xF7 }, true },
        { "no command byte", { 0xF0, 0x7D, 0x42, 0x56, 0xF7 }, false },
        { "other family", { 0xF0, 0x7D, 0x42, 0x57, 0x10, 0xF7 }, false },
        { "other manufacturer", { 0xF0, 0x7E, 0x42, 0x56, 0x10, 0xF7 }, false },
        { "universal sysex", { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, false },

        { "button 2", { 0xBE, 2, 127 }, true },
        { "button 24", { 0xBE, 24, 0 }, true },
        { "encoder turn", { 0xBE, 25, 63 }, true },
        { "encoder push", { 0xBE, 26, 127 }, true },
        { "pot 0", { 0xBE, 70, 10 }, true },
        { "pot 29", { 0xBE, 99, 10 }, true },
        { "bank select on 15", { 0xBE, 0, 1 }, false },
        { "mod wheel on 15", { 0xBE, 1, 64 }, false },
        { "controller 27", { 0xBE, 27, 64 }, false },
        { "controller 69", { 0xBE, 69, 64 }, false },
        { "controller 100", { 0xBE, 100, 64 }, false },
        { "controller 127", { 0xBE, 127, 0 }, false },
        { "pot number on channel 14", { 0xBD, 70, 10 }, false },
        { "pot number on channel 16", { 0xBF, 70, 10 }, false },
        { "pot number on channel 1", { 0xB0, 70, 10 }, false },
        { "note on channel 15", { 0x9E, 70, 100 }, false },
        { "pitch bend on channel 15", { 0xEE, 0, 64 }, false },
        { "program change on 15", { 0xCE, 70 }, false },
    };

    for (const auto& c : cases)
    {
        // The message is built from raw bytes, so each case fixes its framing exactly, including
        // the header-only SysEx.
        const juce::MidiMessage message (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (isControllerMessage (message), c.controller) << c.what;
    }
}

TEST (ControllerMessages, SysExBuiltByTheFrameworkCountsItsFraming)
{
    // createSysExMessage adds F0 and F7 around the body: four body bytes make six in all.
    const juce::uint8 hello[] { 0x7D, 0x42, 0x56, 0x10 };
    // Taking three body bytes drops the command byte, which leaves the header-only form that the
    // table rejects.
    EXPECT_TRUE (isControllerMessage (juce::MidiMessage::createSysExMessage (hello, 4)));
    EXPECT_FALSE (isControllerMessage (juce::MidiMessage::createSysExMessage (hello, 3)));
    // controllerEvent numbers channels from 1, so channel 15 gives status 0xBE. Controller 80 lies
    // inside the pot range and 64 lies outside every accepted range.
    EXPECT_TRUE (isControllerMessage (juce::MidiMessage::controllerEvent (15, 80, 1)));
    EXPECT_FALSE (isControllerMessage (juce::MidiMessage::controllerEvent (15, 64, 127)));
}

} // namespace
} // namespace sv::test
