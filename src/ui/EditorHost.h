#pragma once

// The editor's door into the instrument: everything the control surface may
// read and change, plus the few readings and actions only the editor window
// uses. The editor sits below the processor that creates it, so it never
// includes the processor; the processor implements this interface, and tests
// may stand in for it.

#include <array>

#include <juce_audio_basics/juce_audio_basics.h>

#include "surface/SurfaceHost.h"

namespace sv
{

class Surface;

/** What the engine publishes about its output once per audio block; a
    reading may be one block old. Plain record. */
struct OutputReadings
{
    std::array<float, 2> peak {}; // per channel, linear
    float rms = 0.0f;             // both channels, linear
    float limiterReduction = 0.0f; // 1 - the limiter's lowest gain in the block; 0 when idle
    float cpuLoad = 0.0f;          // share of the block's time the audio callback took, 0..1+
};

class EditorHost : public SurfaceHost
{
public:
    /** Lock-free: atomics the audio thread writes. */
    virtual OutputReadings outputReadings() const = 0;
    /** After the library changed on disk: the current user patch's name and
        index follow its file (message thread). */
    virtual void refreshCurrentFromLibrary() = 0;
    /** The instance's control surface, which the panel's widgets drive
        exactly as the hardware controller does; it lives as long as the host. */
    virtual Surface& controlSurface() = 0;
    /** A knob drag's host gesture on one row (message thread): every change
        the drag makes with guiSetPot's gesture flag off falls between
        begin and end, so a host records the drag as one automation move.
        Each begin is matched by exactly one end. */
    virtual void beginEditGesture (int row) = 0;
    virtual void endEditGesture (int row) = 0;
    /** The notes the on-screen keyboard holds (message thread); they reach
        the engine the way the host's MIDI does. Lives as long as the host. */
    virtual juce::MidiKeyboardState& onScreenKeyboard() = 0;

protected:
    ~EditorHost() = default;
};

} // namespace sv
