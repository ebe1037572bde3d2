#pragma once

// Filling a block's MidiBuffer with events that are already in time order.
//
// MidiBuffer::addEvent finds its insertion point by walking the buffer from
// the start, so n events in one block cost n^2/2 steps: a file with a hundred
// thousand notes at one instant stalls the render for many seconds. The
// renderer's events are sorted, so each one belongs at the end; appending
// there directly costs O(1) each.
//
// This writes the framework's own storage layout (JUCE 7: per event an int32
// sample position in native byte order, unaligned, a uint16 byte count, then
// the bytes), which MidiBuffer's iterator reads back. A unit test builds a
// buffer this way and iterates it, so a framework that changes the layout is
// caught there rather than in a render.

#include <cstring>
#include <limits>

#include <juce_audio_basics/juce_audio_basics.h>

namespace sv::render
{

class InOrderMidi
{
public:
    explicit InOrderMidi (juce::MidiBuffer& target) : buffer (target) { buffer.clear(); }

    /** Empties the buffer for the next block. */
    void clear()
    {
        buffer.clear();
        last = std::numeric_limits<int>::min();
    }

    /** Appends one event. Like addEvent, an empty event or one of more than
        65535 bytes is skipped (false for the latter). An event earlier than
        the previous one is still placed correctly, through addEvent. */
    bool add (const juce::uint8* bytes, int numBytes, int samplePosition)
    {
        if (numBytes <= 0)
            return true;
        if (numBytes > (int) std::numeric_limits<juce::uint16>::max())
            return false;
        if (samplePosition < last)
            return buffer.addEvent (bytes, numBytes, samplePosition);

        const auto position = (juce::int32) samplePosition;
        const auto size = (juce::uint16) numBytes;
        auto& data = buffer.data;
        const int start = data.size();
        data.resize (start + (int) (sizeof (position) + sizeof (size)) + numBytes); // grows geometrically
        auto* at = data.getRawDataPointer() + start;
        std::memcpy (at, &position, sizeof (position));
        std::memcpy (at + sizeof (position), &size, sizeof (size));
        std::memcpy (at + sizeof (position) + sizeof (size), bytes, (size_t) numBytes);
        last = samplePosition;
        return true;
    }

    bool add (const juce::MidiMessage& message, int samplePosition)
    {
        return add (message.getRawData(), message.getRawDataSize(), samplePosition);
    }

private:
    juce::MidiBuffer& buffer;
    int last = std::numeric_limits<int>::min();
};

} // namespace sv::render
