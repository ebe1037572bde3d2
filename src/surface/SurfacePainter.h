#pragma once

// Draws the surface's screens from a SurfaceView. The painter holds only that
// read-only view, so a render can neither change where the surface stands nor
// the sound; it may run on any thread that owns the canvas it draws into.

#include <juce_core/juce_core.h>

#include "surface/OledCanvas.h"
#include "surface/SurfaceView.h"

namespace sv
{

class SurfacePainter
{
public:
    explicit SurfacePainter (const SurfaceView& surfaceView) : view (surfaceView) {}

    /** Clears the canvas and draws screen 0..15 into it. */
    void render (int screen, OledCanvas& canvas) const;

    /** A page or play pot's screen: name, title, value, picture, value bar and
        the pick-up marker. A row below 0 shows the title and a dash. */
    void drawParamScreen (OledCanvas& canvas, int pot, int row, const juce::String& title) const;
    /** Framed value bar; bipolar bars fill from the centre line. */
    static void drawBar (OledCanvas& canvas, int x, int y, int w, int h, bool bipolar, float norm);
    /** The part's nine drawbars, the one at index highlight with a filled handle. */
    void drawDrawbars (OledCanvas& canvas, int x, int y, int w, int h, int part, int highlight) const;
    /** Forty-nine keys from C2, or placed around the split point in SPLIT mode. */
    void drawKeyboard (OledCanvas& canvas, int x, int y, int w, int h, bool showHeld) const;
    /** The row's small picture in the box x 80..127, y 10..25 (nothing for most rows). */
    void drawPicture (OledCanvas& canvas, int row) const;

    /** The 128 x 64 main screen: an overlay or the split point being learned
        over the home screen, else the menu, save dialog, browser or about
        page the surface's mode names. */
    void drawMenu (OledCanvas& canvas) const;
    /** An overlay: the title, then what its kind shows (OverlayKind); kind
        and argument are clamped to their ranges, an unknown kind shows only
        the title. */
    void drawOverlay (OledCanvas& canvas, const juce::String& title, const juce::String& text, int kind, int arg) const;

private:
    void drawSectionScreen (OledCanvas& canvas) const;
    void drawCategoryScreen (OledCanvas& canvas) const;
    void drawPatchScreen (OledCanvas& canvas) const;
    void drawValueBar (OledCanvas& canvas, int row) const;
    void drawPickupMarker (OledCanvas& canvas, int pot) const;

    // The main screen's pages and overlays (SurfaceMain.cpp).
    void drawHome (OledCanvas& canvas) const;
    void drawStatusLabels (OledCanvas& canvas) const;
    void drawPartLine (OledCanvas& canvas) const;
    void drawMenuList (OledCanvas& canvas) const;
    juce::String menuValue (int entry) const;
    void drawSaveDialog (OledCanvas& canvas) const;
    void drawBrowser (OledCanvas& canvas) const;
    void drawAbout (OledCanvas& canvas) const;
    void drawMessage (OledCanvas& canvas, const juce::String& text) const;
    void drawStripOverlay (OledCanvas& canvas, int strip) const;
    void drawFrontOverlay (OledCanvas& canvas, int pot) const;
    void drawRotaryOverlay (OledCanvas& canvas, int speed) const;
    void drawKeyboardOverlay (OledCanvas& canvas) const;
    /** Row's value 0..1 as the pot screens show it. */
    float normOf (int row) const;
    /** The engine part 0 or 1 plays, rounded and clamped. */
    int engineOf (int part) const;
    /** The keyboard mode, rounded and clamped to SINGLE..SPLIT. */
    int keyboardMode() const;

    const SurfaceView view;
};

} // namespace sv
