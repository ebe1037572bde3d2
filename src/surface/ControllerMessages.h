#pragma once

// Recognises what the Brinevale Controller sends to the host, so that its
// pot, encoder and button movements and its system-exclusive reports are kept
// away from the sound engine and handed to the control surface instead.

#include <juce_audio_basics/juce_audio_basics.h>

namespace sv
{

/** True for the controller's own messages:
    - any SysEx of at least 6 bytes (F0 and F7 included) beginning F0 7D 42 56,
      whatever its command byte;
    - control changes on MIDI channel 15 (status 0xBE) for controllers 2..26
      (buttons, encoder turn and push) and 70..99 (pots 0..29). */
bool isControllerMessage (const juce::MidiMessage& message) noexcept;

/** The same test on raw bytes, for reading a MIDI buffer in place without
    building a message (which copies system-exclusive data to the heap). */
bool isControllerMessage (const juce::uint8* data, int size) noexcept;

} // namespace sv
