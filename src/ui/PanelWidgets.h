#pragma once

// The simulated hardware panel's widgets: an OLED screen, a pot, the push
// encoder and a lit panel button. They hold no musical state: each reads what
// it shows from the control surface and the instrument (through EditorHost)
// and turns the mouse into the very surface calls the hardware controller's
// messages produce, so a click on screen and a press on the controller are
// the same to the rest of the program. The content panel creates and places
// them and calls their refresh about 31 times a second.
//
// A press on a knob, the encoder or a button first claims the hardware
// controller for this instance: playing the on-screen panel moves the
// controller to the instance being played.
//
// Message thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/DevicePixels.h"
#include "ui/EditorHost.h"
#include "ui/Theme.h"

namespace sv
{

/** A widget's picture kept at the window's pixel scale and drawn again only
    when the widget says it changed or the scale changed. The panel repaints
    in parts 31 times a second and whole on every expose; scaling images and
    stroking arcs anew each time cost a large share of a full repaint. */
class PaintCache
{
public:
    /** Draws the kept picture into g, first drawing it anew with draw(g)
        when it is stale. */
    template <typename Draw>
    void paint (juce::Graphics& g, const juce::Component& owner, Draw&& draw)
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int pw = juce::roundToInt ((float) owner.getWidth() * scale);
        const int ph = juce::roundToInt ((float) owner.getHeight() * scale);
        if (pw <= 0 || ph <= 0)
            return;
        if (image.isNull() || scale != imageScale || image.getWidth() != pw || image.getHeight() != ph)
        {
            image = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale ((float) pw / (float) owner.getWidth(),
                                                           (float) ph / (float) owner.getHeight()));
            draw (ig);
            imageScale = scale;
        }
        drawAtDevicePixels (g, image, imageScale);
    }

    void invalidate() { image = {}; }

private:
    juce::Image image;
    float imageScale = 0.0f;
};

/** One OLED screen of the surface, drawn as lit pixels on a glass with its
    grid of unlit pixels, a soft glow and a reflection, in a 6-unit bezel. */
class OledView : public juce::Component
{
public:
    /** screen 0..15: the surface's canvas this view shows (15 the 128 x 64 main screen). */
    OledView (EditorHost& host, int screen);

    /** A press and release without dragging; may be empty. */
    std::function<void()> onClick;
    /** The wheel's vertical delta; may be empty. */
    std::function<void (float)> onWheel;

    /** Copies the published screen and redraws it when its bytes changed. */
    void refresh();

    int getScreen() const noexcept { return screen; }
    int getRows() const noexcept { return rows; }
    /** On-screen size of one OLED pixel, in component units. */
    float getPixelScale() const noexcept { return pixelScale; }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    static constexpr int kBezel = 6;

private:
    EditorHost& host;
    const int screen;
    const int rows;
    const float pixelScale;
    std::array<std::uint8_t, 1024> lastBytes {};
    juce::Image pixelImage; // lit pixels at one image pixel per OLED pixel, transparent elsewhere
    juce::Image gridImage;  // the unlit pixels' pattern at the on-screen size, drawn once

    int byteCount() const noexcept { return rows * 128 / 8; }
    void redrawPixels();
    /** The whole screen as painted (bezel, glass, grid, glow, pixels, gloss). */
    void paintScreen (juce::Graphics& g) const;
    PaintCache painted; // stale when the pixels change

    JUCE_DECLARE_NON_COPYABLE (OledView)
};

/** One surface pot as a knob: a 270-degree track with the value arc, a
    knurled body with a cream cap and pointer, the controller pot's position
    as a marker while it has not picked the value up, and a label. Dragging
    up turns it up (180 units sweep the whole range, five times finer with
    Shift), a double click restores the default, the wheel steps it. */
class KnobView : public juce::Component, public juce::SettableTooltipClient
{
public:
    KnobView (EditorHost& host, int pot, int diameter, bool showLabel);
    /** Closing the editor mid-drag still ends the drag's host gesture. */
    ~KnobView() override;

    /** Used as the label instead of the automatic one when not empty. */
    juce::String labelOverride;
    /** Arc, dot and value colour. */
    juce::Colour knobColour = theme::sun;

    /** Reads the pot, its target, name and value; eases the shown position
        towards the pot's and repaints when anything shown changed. */
    void refresh();

    int getPot() const noexcept { return pot; }
    float getShownNorm() const noexcept { return shownNorm; }
    /** The controller pot's position 0..1 while it is shown as a marker, else -1. */
    float getGhostNorm() const noexcept { return ghostNorm; }
    bool hasGhostMarker() const noexcept { return hasGhost; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getValueText() const noexcept { return valueText; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** Drag units for the whole range; Shift makes the drag this much finer. */
    static constexpr float kDragRange = 180.0f;
    static constexpr float kFineFactor = 5.0f;

private:
    void endDrag();
    /** Everything the knob's picture shows, so a change is noticed wherever it comes from. */
    struct Look
    {
        int target;
        float shownNorm, ghostNorm;
        bool hover, dragging, bipolar;
        juce::uint32 colour;
        juce::String name, valueText;
        bool operator== (const Look& o) const
        {
            return target == o.target && shownNorm == o.shownNorm && ghostNorm == o.ghostNorm && hover == o.hover
                && dragging == o.dragging && bipolar == o.bipolar && colour == o.colour && name == o.name
                && valueText == o.valueText;
        }
    };
    Look look() const;
    void paintKnob (juce::Graphics& g);

    EditorHost& host;
    const int pot;
    const int diameter;
    const bool showLabel;

    bool hover = false, dragging = false, hasGhost = false, bipolar = false;
    float shownNorm = -1.0f, norm = 0.0f, ghostNorm = -1.0f;
    float dragStart = 0.0f;
    int shownTarget = -99; // the pot's target as last read (a row or a PotCode)
    int gestureRow = -1;   // the row the press found and whose host gesture the drag holds open; -1 none
    juce::String name, valueText;
    PaintCache painted;
    std::optional<Look> paintedLook;

    JUCE_DECLARE_NON_COPYABLE (KnobView)
};

/** The push encoder: a large knurled knob with a coral dot. Dragging turns it
    one detent per 14 units (up is clockwise), a press without movement is a
    click, and each wheel notch is one detent. */
class EncoderView : public juce::Component
{
public:
    explicit EncoderView (EditorHost& host);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** The dot's angle in radians; it grows without bound (only its sine and cosine are drawn). */
    float getAngle() const noexcept { return angle; }

    /** Drag units per detent. */
    static constexpr int kDragPerStep = 14;
    /** The vertical delta of one wheel notch as the framework reports it on Linux;
        smooth (touchpad) scrolling adds up to a detent per this much. */
    static constexpr float kWheelNotch = 50.0f / 256.0f;
    /** Radians the dot turns per detent. */
    static constexpr float kStepAngle = 0.25f;

private:
    void step (int direction);

    EditorHost& host;
    float angle = 0.0f;
    float wheelAccumulator = 0.0f; // smooth scrolling only, in notches
    float dragAccumulator = 0.0f;  // units
    int lastY = 0;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE (EncoderView)
};

/** A lit panel button: a rounded face with an LED, a label and an optional
    second line. A press goes to the surface as the controller's button
    (down on press, up on release, wherever the mouse is let go), or to
    onClick when that is set. */
class PanelButton : public juce::Component
{
public:
    /** buttonId: the surface's button number; 0 or less means none. */
    PanelButton (EditorHost& host, const juce::String& label, int buttonId,
                 std::function<bool()> isLit = {}, const juce::String& subText = {});
    /** Closing the editor with the button held still releases the surface button. */
    ~PanelButton() override;

    /** When set, runs on the press instead of the surface button. */
    std::function<void()> onClick;
    /** Polled by refresh(); empty means never lit. */
    std::function<bool()> isLit;
    /** LED, lit outline and glow colour. */
    juce::Colour ledColour = theme::sun;

    /** Polls isLit and repaints when it changed. */
    void refresh();

    /** Replaces the second line (the SPLIT and FOCUS buttons say what they
        switch to); repaints when it changed. */
    void setSubText (const juce::String& secondLine);

    bool isLitNow() const noexcept { return lit; }
    bool isPressed() const noexcept { return pressed; }
    int getButtonId() const noexcept { return buttonId; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getSubText() const noexcept { return subText; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void release();

    EditorHost& host;
    const juce::String label;
    juce::String subText;
    const int buttonId;
    bool lit = false, pressed = false;
    bool surfaceHeld = false; // the surface has the button down and is owed its release

    JUCE_DECLARE_NON_COPYABLE (PanelButton)
};

} // namespace sv
