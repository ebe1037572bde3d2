#pragma once

// --controller-out: what the instrument sends the hardware controller during
// a render (display rows and keep-alives), recorded as if the controller were
// connected and owned from the first sample, and written as a standard MIDI
// file that --decode-rows reads back.

#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "surface/ScreenStream.h"
#include "surface/SurfaceClock.h"

namespace sv::render
{

/** Records each message the surface's stream sends, at the surface clock's
    time. The stream runs on the surface's cycles, which the render drives on
    its own thread between blocks, never in the audio callback, so recording
    may allocate. */
class ControllerCapture final : public RowSink
{
public:
    /** Times are measured from the clock's reading now: construct it just
        before the render's first sample. */
    explicit ControllerCapture (const SurfaceClock& surfaceClock);

    void send (const std::uint8_t* body, int size) override;

    /** The file's clock: a fixed 120 bpm at 960 ticks a quarter note, so a
        tick is 1/1920 s whatever tempo the render reports. */
    static constexpr int kTicksPerQuarter = 960;
    static constexpr double kTicksPerSecond = kTicksPerQuarter * 2.0;

    /** One track (type 0): a tempo event at 0, then each message as F0, the
        body and F7 at the tick of the cycle that sent it. */
    juce::MidiFile toMidiFile() const;

    /** Writes toMidiFile() through a temporary sibling; false, with error set
        to one line, when the file cannot be written. */
    bool write (const juce::File& target, juce::String& error) const;

    int messages() const { return (int) sent.size(); }

private:
    struct Sent
    {
        double seconds;
        std::vector<std::uint8_t> body;
    };

    const SurfaceClock& clock;
    const double startMs;
    std::vector<Sent> sent;
};

} // namespace sv::render
