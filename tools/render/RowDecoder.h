#pragma once

// Reads back what the instrument sent to the hardware controller: a stream of
// system-exclusive messages, from a standard MIDI file or a raw .syx dump, and
// the sixteen screens as the controller shows them at the stream's end.

#include <vector>

#include <juce_core/juce_core.h>

#include "surface/OledCanvas.h"

namespace sv::render
{

struct DecodedScreens
{
    std::vector<OledCanvas> screens; // 0..14 are 128 x 32, 15 is 128 x 64; rows never received stay dark
    int rows = 0;                    // display rows applied
    int skipped = 0;                 // keep-alives, foreign and malformed messages
};

/** The bodies (without F0 and F7) of the messages in a .syx dump, in order;
    bytes between messages are ignored. False, with error set, when a message
    has no F7. */
bool splitSysEx (const juce::MemoryBlock& dump, std::vector<juce::MemoryBlock>& bodies, juce::String& error);

/** Applies each display-row body to the screens; everything else counts as skipped. */
DecodedScreens decodeRows (const std::vector<juce::MemoryBlock>& bodies);

/** Reads file (a MIDI file when it starts with "MThd" or is named .mid/.midi,
    otherwise a .syx dump). False, with error set to one line, for a missing,
    unreadable, oversized or malformed file. */
bool readRowStream (const juce::File& file, std::vector<juce::MemoryBlock>& bodies, juce::String& error);

} // namespace sv::render
