#pragma once

// The left half of the stage: a sunset over a sea channel, with a road-side
// mile-marker sign naming the current patch's category and, beside it, the
// patch's name and its place in the library. The still scene is drawn once
// into an image at the screen's pixel density; each frame only adds what
// moves (the sun's pulse with the output level, its path on the water
// shimmering at the tremolo rate, sparkles and gulls) and the texts.
//
// Purely a display, except for one click target: the sign and the name,
// which open the patch browser.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorHost.h"

namespace sv
{

class SunsetView : public juce::Component
{
public:
    explicit SunsetView (EditorHost& host);

    /** Released over the sign or the patch name (the browser opens). */
    std::function<void()> onClick;

    /** Advances the animation by dt seconds (the editor's timer, every
        16 ms) and repaints; the only place animation state changes. */
    void tick (double dt);

    /** Pixels per unit to render the still scene at while the view is on no
        screen (offscreen snapshots); on screen the display decides. */
    void setRenderScale (float pixelsPerUnit);

    /** An area of the view (its own units) that something opaque covers,
        such as the patch browser's panel: the animation repaints only the
        rest of the view, since repainting it would also repaint whatever
        lies over it. Empty: nothing covers the view. */
    void setCoveredArea (juce::Rectangle<int> area) { covered = area; }

    // Read-only state for tests and the editor.
    /** The sign's top edge: 10 units low while a new patch fades in, 34 settled. */
    float signTop() const noexcept;
    /** Opacity of the sign and texts, 0.25 right after a patch change, 1 settled. */
    float signOpacity() const noexcept;
    /** The tremolo shimmer's phase in radians (grows without wrapping). */
    double shimmerPhase() const noexcept { return phase; }
    /** The area that opens the browser: sign and name together, before growing by 8. */
    juce::Rectangle<float> signArea() const noexcept;
    /** The line under the name: "not stored" or "N of M", then the compare or edited note. */
    juce::String placeText() const;
    /** How often the still scene was drawn into its image. */
    int backgroundRenders() const noexcept { return renders; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    float physicalScale() const;
    void renderBackground (float scale);
    void paintMovingLayers (juce::Graphics& g) const;
    void paintSign (juce::Graphics& g, const PatchIdentity& patch) const;
    void paintTexts (juce::Graphics& g, const PatchIdentity& patch) const;

    EditorHost& host;

    juce::Image background;
    float backgroundScale = 0.0f; // pixels per unit it was drawn at; 0 = must be drawn
    float renderScale = 1.0f;     // used while the view has no window
    int renders = 0;
    juce::Rectangle<int> covered;

    double phase = 0.0;  // radians
    double clock = 0.0;  // seconds
    float level = 0.0f;  // 0..1, the output level smoothed
    float fade = 1.0f;   // 0..1, a new patch's sign and texts fading in
    juce::int64 lastGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SunsetView)
};

} // namespace sv
