#pragma once

// The surface's door into the instrument. The surface sits below the
// processor that owns it, so it never sees the processor itself: it reads
// and changes the sound only through this interface, which the processor
// implements. Keeping the door narrow keeps the surface testable and lets
// the processor change its insides freely.

#include <array>
#include <cstdint>

#include <juce_core/juce_core.h>

namespace sv
{

/** Which patch is current, as the surface names it. Plain record. */
struct PatchIdentity
{
    juce::String name;
    int category = 0;
    int index = -1;  // within its category; -1 when the sound is no library patch
    juce::File file; // a user patch's file; none for factory patches
};

/** The engine's readings the screens show, copied out in one go so one
    render sees one consistent set. Plain record. */
struct EngineReadings
{
    std::array<std::uint64_t, 2> heldKeys {};                    // keys 0..63, 64..127
    std::array<std::array<std::uint64_t, 2>, 2> soundingKeys {}; // per part, the same layout
    std::array<float, 2> partMeter {};                           // per part
    float hornAngle = 0.0f;                                      // radians
    int rotarySpeed = 0;                                         // in effect: 0 SLOW, 1 FAST, 2 BRAKE

    bool held (int key) const noexcept
    {
        return key >= 0 && key < 128 && ((heldKeys[(size_t) (key >> 6)] >> (key & 63)) & 1u) != 0;
    }
};

class SurfaceHost
{
public:
    // ---- reading the instrument: any thread, lock-free or briefly locked ----
    /** A parameter row's current value in its own unit. */
    virtual float getValue (int row) const = 0;
    /** The part the surface edits: 0 upper, 1 lower. */
    virtual int focusPart() const = 0;
    virtual PatchIdentity currentPatch() const = 0;
    /** Grows whenever the current patch's identity changes (load, init, restored state). */
    virtual juce::int64 currentPatchGeneration() const = 0;
    /** The sound differs from the patch as loaded. */
    virtual bool isEdited() const = 0;
    /** The patch as loaded is playing in place of the edited sound. */
    virtual bool isComparing() const = 0;
    virtual EngineReadings engineReadings() const = 0;
    /** Where the user's settings (the takeover mode among them) are kept. */
    virtual juce::File settingsFile() const = 0;
    /** Voices sounding in the last audio block. */
    virtual int soundingVoices() const = 0;
    /** The double voice rate is on (ECO when off). */
    virtual bool isHighQuality() const = 0;
    /** The next played key becomes the split point instead of sounding. */
    virtual bool isLearningSplit() const = 0;
    /** The sustain latch holds the sound as if the pedal were down. */
    virtual bool isSustainLatched() const = 0;

    // ---- engine requests and small changes: any thread, one atomic word each ----
    virtual void setLearningSplit (bool on) = 0;
    /** Inverts the sustain latch in one atomic step; returns the new state. */
    virtual bool toggleSustainLatch() = 0;
    /** Every voice stops at the next audio block. */
    virtual void requestPanic() = 0;
    /** Sets the part in focus (0 upper, 1 lower); the patch generation grows when it changes. */
    virtual void setFocus (int part) = 0;
    /** Flips the focus in one atomic step and grows the patch generation; returns the new focus. */
    virtual int toggleFocus() = 0;

    // ---- changing the sound: any thread ----
    /** Sets a row from 0..1; gesture wraps it in a host gesture of its own. */
    virtual void setNormalised (int row, float norm, bool gesture) = 0;
    /** Sets a row in its own unit (sanitised), as one complete host gesture. */
    virtual void setValue (int row, float value) = 0;
    /** Changes made from now on undo separately from those made before:
        called at the start of each surface gesture. */
    virtual void beginUndoStep() = 0;

    // ---- patch actions: message thread only ----
    virtual void loadPatch (int category, int index) = 0;
    /** Moves delta patches on (back when negative) from the current one. */
    virtual void stepPatch (int delta) = 0;
    virtual void initPatch() = 0;
    virtual void setCompare (bool on) = 0;
    /** False, with nothing changed, when the file cannot be written. */
    virtual bool saveCurrentAsUser (const juce::String& name, bool overwrite) = 0;
    /** 0 slow, 1 fast, 2 brake; takes over from the modulation wheel. */
    virtual void setRotarySpeed (int speed) = 0;
    virtual void setHighQuality (bool on) = 0;
    /** The two parts change places, row by row. */
    virtual void swapParts() = 0;
    /** Every row of the other part takes the value of part fromPart (0 or 1). */
    virtual void copyPart (int fromPart) = 0;
    /** Randomises the rows that may vary by amount (0.12 small, 0.35 big), from seed. */
    virtual void vary (float amount, std::uint64_t seed) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

protected:
    // The surface never owns its host, so it never deletes it through the door.
    ~SurfaceHost() = default;
};

} // namespace sv
