/*
 * Collects each message the surface sends together with the time it was sent, and later turns them
 * into a MIDI file. Each send stamps the message with the seconds elapsed since construction.
 * toMidiFile converts those seconds to ticks of a fixed tempo. write serialises that file in
 * memory and replaces the target in one step.
 */
#include "ControllerCapture.h"

#include <algorithm>
#include <cmath>

#include "model/AtomicFile.h"

namespace sv::render
{

ControllerCapture::ControllerCapture (const SurfaceClock& surfaceClock)
    : clock (surfaceClock), startMs (surfaceClock.nowMs())
{
}

void ControllerCapture::send (const std::uint8_t* body, int size)
{
    // The body is copied because the caller's buffer is only known to hold it during this call.
    sent.push_back ({ (clock.nowMs() - startMs) / 1000.0, std::vector<std::uint8_t> (body, body + size) });
}

juce::MidiFile ControllerCapture::toMidiFile() const
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0); // microseconds a quarter note: 120 bpm
    for (const auto& message : sent)
    {
        // Whole ticks, so the file's times are the ones a reader computes; never
        // before 0, where the render begins.
        const double tick = (double) std::llround (std::max (0.0, message.seconds) * kTicksPerSecond);
        track.addEvent (juce::MidiMessage::createSysExMessage (message.body.data(), (int) message.body.size()), tick);
    }
    juce::MidiFile file;
    file.setTicksPerQuarterNote (kTicksPerQuarter);
    file.addTrack (track);
    return file;
}

bool ControllerCapture::write (const juce::File& target, juce::String& error) const
{
    juce::MemoryOutputStream bytes;
    juce::String why;
    // Building the file and writing it fail with different reasons, but both go through the same
    // error line.
    if (! toMidiFile().writeTo (bytes, 0))
        why = "the MIDI file could not be built";
    else if (sv::writeFileAtomically (target, bytes.getData(), bytes.getDataSize(), &why))
        return true;
    error = "cannot write controller stream " + target.getFullPathName() + ": " + why;
    return false;
}

} // namespace sv::render
