#pragma once

// One monochrome OLED screen as a pixel buffer: 128 x 64 (the main screen) or
// 128 x 32 (the pot screens), in the SSD1306 page layout the hardware uses.
// The buffer holds height/8 bands of 128 bytes; pixel (x, y) is bit y % 8 of
// byte (y / 8) * 128 + x, least significant bit on top. The editor's views and
// the controller's row stream read these bytes directly.
//
// Drawing follows the conventions of the classic u8g2 monochrome library, so
// that screens drawn here match the controller's firmware pixel for pixel:
// coordinates are unsigned 16-bit values (a negative argument wraps), shapes
// are rejected as a whole when they miss the screen, and each horizontal or
// vertical run is clipped on its own. Text positions are baselines.

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

#include "surface/MonoFont.h"

namespace sv
{

class OledCanvas
{
public:
    static constexpr int kWidth = 128;

    /** Quadrant bits for drawCircle and drawDisc. */
    enum : std::uint8_t
    {
        kUpperRight = 1,
        kUpperLeft = 2,
        kLowerLeft = 4,
        kLowerRight = 8,
        kAllQuadrants = 15
    };

    /** A height of 64 gives the 128 x 64 screen; any other height gives 128 x 32.
        Starts cleared, draw colour 1, transparent text in the 6x10 font. */
    explicit OledCanvas (int height);

    int width() const noexcept { return kWidth; }
    int height() const noexcept { return h; }

    /** The page-layout bytes: 16 x height of them (512 or 1024). */
    const std::uint8_t* data() const noexcept { return buffer.data(); }
    int numBytes() const noexcept { return (int) buffer.size(); }
    const std::vector<std::uint8_t>& bytes() const noexcept { return buffer; }

    /** True when pixel (x, y) is lit; false outside the screen. */
    bool pixel (int x, int y) const noexcept;

    /** Sets every byte to 0, whatever the draw colour. */
    void clear() noexcept;

    /** 0 clears, 1 sets, 2 toggles (XOR); 3 or more is stored as 1. */
    void setDrawColor (int colour) noexcept;
    int drawColor() const noexcept { return colour; }

    /** 0 solid (the ink box's unset pixels are painted too), 1 transparent. */
    void setFontMode (int mode) noexcept { transparent = (std::uint8_t) mode != 0; }
    void setFont (const MonoFont& f) noexcept { font = &f; }
    const MonoFont& currentFont() const noexcept { return *font; }

    void drawPixel (int x, int y) noexcept;
    void drawHLine (int x, int y, int w) noexcept;
    void drawVLine (int x, int y, int h) noexcept;
    /** Bresenham line including both endpoints; endpoints must not be negative. */
    void drawLine (int x1, int y1, int x2, int y2) noexcept;
    void drawBox (int x, int y, int w, int h) noexcept;
    void drawFrame (int x, int y, int w, int h) noexcept;
    /** Rounded box and frame; the corners need w >= 2(r+1) and h >= 2(r+1). */
    void drawRBox (int x, int y, int w, int h, int r) noexcept;
    void drawRFrame (int x, int y, int w, int h, int r) noexcept;
    /** Diameter 2r + 1. Round shapes touch some pixels more than once, so in
        colour 2 they come out patterned. */
    void drawCircle (int x0, int y0, int r, std::uint8_t quadrants = kAllQuadrants) noexcept;
    void drawDisc (int x0, int y0, int r, std::uint8_t quadrants = kAllQuadrants) noexcept;

    /** Draws Latin-1 text with its pen at x and its baseline at y, up to the
        first 0 or newline byte; codes the font lacks are skipped. Returns the
        sum of the advances. */
    int drawStr (int x, int y, const char* text) noexcept;
    /** Names typed by users may hold any character: each is drawn as its Latin-1
        code, "?" when it has none, never as the bytes of its UTF-8 form. */
    int drawStr (int x, int y, const juce::String& text) noexcept { return drawStr (x, y, Latin1 (text).text); }

    /** Rendered width in the current font: the advances, except that the last
        glyph counts only up to the end of its ink (plus the first glyph's left
        offset when that is positive, to balance the gap). A trailing blank
        counts its whole advance. */
    int getStrWidth (const char* text) const noexcept;
    int getStrWidth (const juce::String& text) const noexcept { return getStrWidth (Latin1 (text).text); }

    /** text shortened from the end, one character at a time, until its width
        in the current font is at most maxWidth (possibly empty). */
    juce::String fit (const juce::String& text, int maxWidth) const;

private:
    /** A string's first 255 characters as Latin-1 bytes, on the stack. */
    struct Latin1
    {
        explicit Latin1 (const juce::String& source) noexcept;
        char text[256];
    };

    using u16 = std::uint16_t;

    int h;
    std::vector<std::uint8_t> buffer;
    std::uint8_t colour = 1;
    bool transparent = true;
    const MonoFont* font = nullptr;

    bool intersects (u16 x0, u16 y0, u16 x1, u16 y1) const noexcept;
    void run (u16 x, u16 y, u16 len, bool vertical, std::uint8_t c) noexcept;
    void dot (u16 x, u16 y, std::uint8_t c) noexcept;
    void box (u16 x, u16 y, u16 w, u16 hh) noexcept;
    void circle (u16 x0, u16 y0, u16 r, std::uint8_t quadrants, bool filled) noexcept;
    /** The four quarter circles of a rounded box or frame. */
    void corners (u16 left, u16 top, u16 right, u16 bottom, u16 r, bool filled) noexcept;
    void glyph (u16 penX, u16 baseline, const MonoGlyph& g) noexcept;
};

} // namespace sv
