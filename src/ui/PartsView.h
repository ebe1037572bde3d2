#pragma once

// The right half of the stage: a card for each part (upper and lower) with
// its engine's picture, level and state, and under them a key strip showing
// which keys sound in which part, the keyboard mode and the split point.
//
// Purely a display, except that a click on a card puts that part in focus.
// It repaints only when something it shows changed, or twice a second.

#include <array>
#include <cstdint>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorHost.h"

namespace sv
{

class PartsView : public juce::Component
{
public:
    explicit PartsView (EditorHost& host);

    /** A card was clicked: 0 the upper part, 1 the lower. */
    std::function<void (int part)> onClick;

    /** Advances the animation by dt seconds (the editor's timer, every 16 ms)
        and repaints when the picture changed; the only place state changes. */
    void tick (double dt);

    // Read-only state for tests.
    /** How often tick() asked for a repaint. */
    int repaintRequests() const noexcept { return repaints; }
    float partLevel (int part) const noexcept { return levels[(size_t) juce::jlimit (0, 1, part)]; }
    double motorPhase() const noexcept { return motor; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    using NoteSet = std::array<std::uint64_t, 2>; // keys 0..63, 64..127

    float cardWidth() const noexcept;
    juce::Rectangle<float> cardBounds (int part) const noexcept;
    float row (int part, int local) const;
    bool partActive (int part) const;
    bool motorTurns() const;

    void paintCard (juce::Graphics& g, int part) const;
    void paintCardTexts (juce::Graphics& g, int part, juce::Rectangle<float> card, bool active) const;
    void paintPicture (juce::Graphics& g, int part, juce::Rectangle<float> card, bool active) const;
    void paintKeyStrip (juce::Graphics& g) const;
    void paintModeBars (juce::Graphics& g, int mode, int split) const;
    void paintKeys (juce::Graphics& g) const;
    /** Returns the area its label took. */
    juce::Rectangle<float> paintSplitMarker (juce::Graphics& g, int split) const;
    void paintRotaryBadge (juce::Graphics& g) const;

    EditorHost& host;

    double clock = 0.0;      // seconds
    double motor = 0.0;      // radians, the vibes' motor
    double lastRepaint = 0.0; // clock at the last repaint request
    int repaints = 0;
    std::array<float, 2> levels {}; // per part, smoothed, 0..1
    NoteSet held {};
    std::array<NoteSet, 2> sounding {};
    float hornAngle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartsView)
};

} // namespace sv
