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

private:
    void drawSectionScreen (OledCanvas& canvas) const;
    void drawCategoryScreen (OledCanvas& canvas) const;
    void drawPatchScreen (OledCanvas& canvas) const;
    void drawValueBar (OledCanvas& canvas, int row) const;
    void drawPickupMarker (OledCanvas& canvas, int pot) const;

    const SurfaceView view;
};

} // namespace sv
