#pragma once

// A controller script: what the hardware controller would send during a
// render, one timed message a line, read from a text file given with
// --controller. Each line is
//
//     SECONDS cc NUMBER VALUE      a control change on MIDI channel 15
//     SECONDS sysex F0 .. F7       a whole system-exclusive message in hex
//
// with the times in ascending order (equal times allowed). Blank lines and
// lines whose first non-blank character is '#' are skipped.

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace sv::render
{

struct ControllerMessage
{
    double seconds = 0.0;            // from the start of the render
    std::vector<std::uint8_t> bytes; // the message as it goes into the host's MIDI stream
};

using ControllerMessages = std::vector<ControllerMessage>;

/** The script's messages in order, or the first bad line (1-based) and what is wrong with it. */
struct ParsedScript
{
    ControllerMessages messages;
    int badLine = 0; // 0 when every line was good
    juce::String problem;

    bool ok() const { return badLine == 0; }
};

/** Limits on outside input: a script is a text file a person or a program wrote. */
constexpr juce::int64 kMaxScriptBytes = 1 << 20;
constexpr int kMaxSysExBytes = 1024; // F0 and F7 included

ParsedScript parseControllerScript (const std::string& text);

/** Reads and parses a script file of at most kMaxScriptBytes. False, with one
    line naming the file (and the line, for a bad one), when it cannot be used. */
bool readControllerScript (const juce::File& file, ControllerMessages& messages, juce::String& error);

} // namespace sv::render
