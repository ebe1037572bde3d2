#pragma once

// Notes played on the on-screen keyboard, on their way to the audio thread.
// The keyboard state calls its listeners under its own lock, so there is one
// writer at a time; the audio thread drains the queue without locking and
// never touches the keyboard state itself.

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/engine/EngineTypes.h"

namespace sv
{

class KeyboardInbox : public juce::MidiKeyboardState::Listener
{
public:
    /** Notes queued between two blocks at most; more than a hand can play in one. */
    static constexpr int kCapacity = 256;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        const int v = juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
        push ((uint8_t) (0x90 | ((channel - 1) & 15)), (uint8_t) (note & 127), (uint8_t) v);
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        push ((uint8_t) (0x80 | ((channel - 1) & 15)), (uint8_t) (note & 127), 0);
    }

    /** Audio thread: moves the queued notes out (positions left at 0). */
    int drain (dsp::MidiEvent* out, int maxEvents) noexcept
    {
        const auto scope = fifo.read (juce::jmin (maxEvents, fifo.getNumReady()));
        int count = 0;
        for (int i = 0; i < scope.blockSize1; ++i)
            out[count++] = slots[(size_t) (scope.startIndex1 + i)];
        for (int i = 0; i < scope.blockSize2; ++i)
            out[count++] = slots[(size_t) (scope.startIndex2 + i)];
        return count;
    }

private:
    void push (uint8_t status, uint8_t key, uint8_t velocity) noexcept
    {
        const auto scope = fifo.write (1);
        auto* slot = scope.blockSize1 > 0 ? &slots[(size_t) scope.startIndex1] : nullptr;
        if (slot != nullptr)
            *slot = { 0, 3, { status, key, velocity } };
        // A full queue drops the note: the audio thread has stopped draining.
    }

    juce::AbstractFifo fifo { kCapacity };
    std::array<dsp::MidiEvent, kCapacity> slots {};
};

} // namespace sv
