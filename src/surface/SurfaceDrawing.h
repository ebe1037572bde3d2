#pragma once

// Small placement helpers shared by the screen drawing code.

#include <algorithm>
#include <cmath>

#include "surface/OledCanvas.h"

namespace sv::drawing
{

/** Nearest integer, halves away from zero. */
inline int iround (double v) noexcept
{
    return (int) std::lround (v);
}

/** Text whose right edge is at `right` (0 when it is wider than that), in the current font. */
inline void drawRightAligned (OledCanvas& canvas, int y, const juce::String& text, int right = OledCanvas::kWidth)
{
    const int w = canvas.getStrWidth (text);
    canvas.drawStr (w > right ? 0 : right - w, y, text);
}

/** Text centred on column cx (never starting left of 0), in the current font. */
inline void drawCentredOn (OledCanvas& canvas, int cx, int y, const juce::String& text)
{
    canvas.drawStr (std::max (0, cx - canvas.getStrWidth (text) / 2), y, text);
}

} // namespace sv::drawing
