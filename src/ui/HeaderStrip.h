#pragma once

// The strip across the top of the editor's content panel, 1440 x 54 units:
// the logo and title on the left; from the middle to the right edge two
// round arrows around a wide patch chip, then pill-shaped chips that show
// and switch the instrument's global states (saving, the on-screen keyboard,
// the hardware controller, the takeover mode, high quality, the CPU load).
//
// The editor window will hold one and call refresh() on each of its refresh
// ticks (about 31 Hz) and once when it is built; until that window exists
// the strip stands on its own. What belongs to the window (the patch
// browser, the on-screen keyboard and its saved setting) it reaches through
// the callbacks its owner sets; everything else through EditorHost and the
// control surface. Message thread only.

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorHost.h"

namespace sv
{

class HeaderStrip : public juce::Component
{
public:
    static constexpr int kWidth = 1440, kHeight = 54;

    /** Something in the strip that can be clicked. A click counts only when
        the mouse goes down on it and comes up inside it again, so a press
        dragged away (or a release arriving from a press elsewhere) does
        nothing. Counts its repaint requests so tests can see what a
        refresh redrew without timing anything. */
    class Pressable : public juce::Component
    {
    public:
        std::function<void()> onClick; // may be empty

        bool isHovered() const noexcept { return hover; }
        int repaintRequests() const noexcept { return repaints; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent& e) override;

    protected:
        void requestRepaint();

    private:
        bool hover = false, pressed = false;
        int repaints = 0;
    };

    /** A pill with a caps label, an optional second line, an optional
        coloured dot and an outline lit in the accent colour. */
    class Chip : public Pressable, public juce::SettableTooltipClient
    {
    public:
        /** Takes the texts, the dot colour (transparent: no dot) and the lit
            outline; repaints only when one of them changed, and says so. */
        bool setState (const juce::String& newLabel, const juce::String& newSubText, juce::Colour newColour, bool newLit);

        const juce::String& getLabel() const noexcept { return label; }
        const juce::String& getSubText() const noexcept { return subText; }
        juce::Colour getColour() const noexcept { return colour; }
        bool isLit() const noexcept { return lit; }

        void paint (juce::Graphics& g) override;

    private:
        juce::String label, subText;
        juce::Colour colour { juce::Colours::transparentBlack };
        bool lit = false;
    };

    /** A round button with a triangle pointing left or right. */
    class Arrow : public Pressable
    {
    public:
        explicit Arrow (bool pointsRight) : right (pointsRight) {}
        bool pointsRight() const noexcept { return right; }
        void paint (juce::Graphics& g) override;

    private:
        const bool right;
    };

    /** The chips, in the order they are children and stand left to right. */
    enum ChipId
    {
        patchChip,
        saveChip,
        keysChip,
        controllerChip,
        takeoverChip,
        hqChip,
        cpuChip,
        kNumChips
    };

    /** Sized 1440 x 54 and refreshed once. The host outlives the strip. */
    explicit HeaderStrip (EditorHost& host);

    // ---- set by the owning window; each may be empty ----
    std::function<void()> onBrowse;     // PATCH: the patch browser, browsing
    std::function<void()> onSave;       // SAVE: the patch browser, saving
    std::function<void()> onToggleKeys; // KEYS: show or hide the on-screen keyboard and save the setting

    /** The window tells whether its on-screen keyboard is shown (KEYS lights). */
    void setKeysVisible (bool shown);

    /** Pulls the instrument's state into the chips; only chips whose texts,
        dot or outline changed are repainted. */
    void refresh();

    Chip& chip (ChipId id) { return chips[(size_t) id]; }
    Arrow& previousArrow() { return previous; }
    Arrow& nextArrow() { return next; }

    /** Where a patch stands, for the PATCH chip's second line: "MM 106  Key
        Largo  3" (the mile only where the category has one, the number,
        counted from 1, only for a patch with an index). */
    static juce::String patchPlace (int category, int index);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    EditorHost& host;
    std::array<Chip, kNumChips> chips;
    Arrow previous { false }, next { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderStrip)
};

} // namespace sv
