/*
 * Draws into the page-layout buffer using u8g2's rules. Each public call turns its int arguments
 * into wrapped 16-bit values with u(). Unless it is a single pixel or line, it drops the shape
 * when intersects() finds it wholly off screen. It then breaks the shape into horizontal or
 * vertical runs, which clipRun() trims one by one, or into single dots. Every write does the same
 * per-colour OR, then XOR, on one bit. Text goes byte by byte through glyph(), which reads ink
 * bits with MonoFont::inkAt. getStrWidth() measures with the same glyph table without drawing, and
 * fit() trims a string with it.
 */
#include "surface/OledCanvas.h"

#include <algorithm>

namespace sv
{

namespace
{
using u16 = std::uint16_t;

// Plain truncation to 16 bits, so -2 becomes 65534; the wrap rules below depend on this.
inline u16 u (int v) noexcept { return (u16) v; }

// Whether the range [v0, v1) touches [0, n). v0 > v1 means the range wrapped:
// it started at a negative coordinate and may still reach into the screen.
inline bool touches (u16 v0, u16 v1, u16 n) noexcept
{
    // Example with n = 128: v0 = 65530 (-6), v1 = 4 is wrapped (v0 > v1) and touches; v0 = 200, v1
    // = 210 starts past the screen without wrapping and is rejected by the last line.
    if (v0 < n)
        return v1 > 0 || v0 > v1;
    return v1 > 0 && v0 > v1;
}

// Clips the run a .. a+len-1 to [0, d). A run that wrapped past 65535 is cut
// at d - 1 when it starts on screen (the last column is then not reached,
// as in the controller's drawing code) and starts at 0 otherwise.
inline bool clipRun (u16& a, u16& len, u16 d) noexcept
{
    // The end is computed modulo 65536, so a > b means the run crossed 65535.
    u16 b = (u16) (a + len);
    // Example with d = 128: a = 65534 (-2), len = 5 gives b = 3; a is off screen, so a becomes 0
    // and the run covers columns 0..2.
    if (a > b)
    {
        // Example: a = 100, len = 65500 gives b = 64; a is on screen, so b becomes 127 and len 27,
        // stopping at column 126.
        if (a < d)
            b = (u16) (d - 1);
        else
            a = 0;
    }
    if (a >= d || b == 0)
        return false;
    if (b > d)
        b = d;
    if (b <= a)
        return false;
    len = (u16) (b - a);
    return true;
}
} // namespace

// Any height but 64 gives 32 rows, so the buffer is always 128 * 64 / 8 = 1024 or 128 * 32 / 8 =
// 512 bytes.
OledCanvas::OledCanvas (int height)
    : h (height == 64 ? 64 : 32),
      buffer ((size_t) (kWidth * h / 8), 0),
      font (&fonts::f6x10)
{
}

bool OledCanvas::pixel (int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= kWidth || y >= h)
        return false;
    // y >> 3 picks the 128-byte band and y & 7 the bit; for example (5, 10) is bit 2 of byte 133.
    return (buffer[(size_t) ((y >> 3) * kWidth + x)] >> (y & 7)) & 1;
}

void OledCanvas::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), (std::uint8_t) 0);
}

void OledCanvas::setDrawColor (int c) noexcept
{
    const auto v = (std::uint8_t) c;
    // The cast comes first, so -1 becomes 255 and is stored as 1, while 258 becomes 2 (toggle).
    colour = v >= 3 ? 1 : v;
}

bool OledCanvas::intersects (u16 x0, u16 y0, u16 x1, u16 y1) const noexcept
{
    // Rows are checked before columns; both must touch for the shape to be drawn.
    return touches (y0, y1, (u16) h) && touches (x0, x1, (u16) kWidth);
}

// One horizontal or vertical run in colour c: 0 clears, 1 sets, 2 toggles.
void OledCanvas::run (u16 x, u16 y, u16 len, bool vertical, std::uint8_t c) noexcept
{
    // Checked before clipping, because a zero length would pass clipRun's wrap test when a is 0.
    if (len == 0)
        return;
    if (! vertical)
    {
        if (y >= h || ! clipRun (x, len, (u16) kWidth))
            return;
    }
    else
    {
        if (x >= kWidth || ! clipRun (y, len, (u16) h))
            return;
    }

    // Colour 0 ORs then XORs the bit, leaving it clear. Colour 1 only ORs and colour 2 only XORs.
    const bool orBits = c <= 1, xorBits = c != 1;
    if (! vertical)
    {
        const std::uint8_t mask = (std::uint8_t) (1u << (y & 7));
        std::uint8_t* p = buffer.data() + (y >> 3) * kWidth + x;
        for (int i = 0; i < len; ++i, ++p)
        {
            if (orBits)
                *p |= mask;
            if (xorBits)
                *p ^= mask;
        }
    }
    else
    {
        // yy is an int, so y + len cannot wrap here; clipRun has already kept y + len within h.
        for (int yy = y; yy < y + len; ++yy)
        {
            std::uint8_t& b = buffer[(size_t) ((yy >> 3) * kWidth + x)];
            const std::uint8_t mask = (std::uint8_t) (1u << (yy & 7));
            if (orBits)
                b |= mask;
            if (xorBits)
                b ^= mask;
        }
    }
}

void OledCanvas::dot (u16 x, u16 y, std::uint8_t c) noexcept
{
    // Negative coordinates wrapped to large values fail this test too, so dot() is bounds-safe for
    // any input.
    if (x >= kWidth || y >= h)
        return;
    std::uint8_t& b = buffer[(size_t) ((y >> 3) * kWidth + x)];
    const auto mask = (std::uint8_t) (1u << (y & 7));
    if (c <= 1)
        b |= mask;
    if (c != 1)
        b ^= mask;
}

// A lone pixel skips intersects(), and dot() does the bounds check.
void OledCanvas::drawPixel (int x, int y) noexcept
{
    dot (u (x), u (y), colour);
}

void OledCanvas::drawHLine (int x, int y, int w) noexcept
{
    jassert (w >= 0);
    run (u (x), u (y), u (w), false, colour);
}

void OledCanvas::drawVLine (int x, int y, int len) noexcept
{
    jassert (len >= 0);
    run (u (x), u (y), u (len), true, colour);
}

// Unlike the other shapes there is no whole-shape rejection, so each point is clipped by dot().
void OledCanvas::drawLine (int ax1, int ay1, int ax2, int ay2) noexcept
{
    jassert (ax1 >= 0 && ay1 >= 0 && ax2 >= 0 && ay2 >= 0);
    u16 x1 = u (ax1), y1 = u (ay1), x2 = u (ax2), y2 = u (ay2);
    u16 dx = x1 > x2 ? (u16) (x1 - x2) : (u16) (x2 - x1);
    u16 dy = y1 > y2 ? (u16) (y1 - y2) : (u16) (y2 - y1);

    // For a steep line the axes are swapped, so x is always the axis that steps by one; dot's
    // arguments are swapped back when drawing.
    const bool steep = dy > dx;
    if (steep)
    {
        std::swap (dx, dy);
        std::swap (x1, y1);
        std::swap (x2, y2);
    }
    if (x1 > x2)
    {
        std::swap (x1, x2);
        std::swap (y1, y2);
    }

    // The error starts at half the major length, so the first minor step falls at the midpoint;
    // for dx = 10, dy = 3 the y steps after x1+3, x1+6 and x1+9 (y advances only after each dot).
    auto err = (std::int16_t) (dx >> 1);
    const int ystep = y2 > y1 ? 1 : -1;
    u16 y = y1;
    // At 0xffff, x <= x2 would always hold and the loop would never end, so the final point is
    // dropped instead.
    if (x2 == 0xffff)
        --x2;

    for (u16 x = x1; x <= x2; ++x)
    {
        if (steep)
            dot (y, x, colour);
        else
            dot (x, y, colour);
        err = (std::int16_t) (err - dy);
        if (err < 0)
        {
            y = (u16) (y + ystep);
            err = (std::int16_t) (err + dx);
        }
    }
}

void OledCanvas::box (u16 x, u16 y, u16 w, u16 hh) noexcept
{
    if (! intersects (x, y, (u16) (x + w), (u16) (y + hh)))
        return;
    // One clipped horizontal run per row. A height of 0 draws nothing, even though intersects()
    // passed.
    for (; hh != 0; --hh, ++y)
        run (x, y, w, false, colour);
}

void OledCanvas::drawBox (int x, int y, int w, int hh) noexcept
{
    jassert (w >= 0 && hh >= 0);
    box (u (x), u (y), u (w), u (hh));
}

void OledCanvas::drawFrame (int ax, int ay, int aw, int ah) noexcept
{
    jassert (aw >= 0 && ah >= 0);
    u16 x = u (ax), y = u (ay), w = u (aw), hh = u (ah);
    if (! intersects (x, y, (u16) (x + w), (u16) (y + hh)))
        return;

    run (x, y, w, false, colour);
    // A height of 1 draws only the top edge. Otherwise the sides take the hh - 2 rows between the
    // edges; for hh = 5 that is top y, sides y+1..y+3 and bottom y+4.
    if (hh >= 2)
    {
        const u16 side = (u16) (hh - 2);
        ++y;
        if (side > 0)
        {
            run (x, y, side, true, colour);
            run ((u16) (x + w - 1), y, side, true, colour);
            y = (u16) (y + side);
        }
        run (x, y, w, false, colour);
    }
}

// The midpoint circle shared by circles, discs and rounded corners. Each step's
// (x, y) is mirrored into the chosen quadrants: pixels for a circle, vertical
// runs from the centre row outwards for a disc. Pixels on the axes and the
// diagonal are touched more than once.
void OledCanvas::circle (u16 x0, u16 y0, u16 r, std::uint8_t q, bool filled) noexcept
{
    auto section = [this, x0, y0, q, filled] (u16 x, u16 y)
    {
        const std::uint8_t c = colour;
        if (! filled)
        {
            if (q & kUpperRight)
            {
                dot ((u16) (x0 + x), (u16) (y0 - y), c);
                dot ((u16) (x0 + y), (u16) (y0 - x), c);
            }
            if (q & kUpperLeft)
            {
                dot ((u16) (x0 - x), (u16) (y0 - y), c);
                dot ((u16) (x0 - y), (u16) (y0 - x), c);
            }
            if (q & kLowerRight)
            {
                dot ((u16) (x0 + x), (u16) (y0 + y), c);
                dot ((u16) (x0 + y), (u16) (y0 + x), c);
            }
            if (q & kLowerLeft)
            {
                dot ((u16) (x0 - x), (u16) (y0 + y), c);
                dot ((u16) (x0 - y), (u16) (y0 + x), c);
            }
        }
        else
        {
            if (q & kUpperRight)
            {
                run ((u16) (x0 + x), (u16) (y0 - y), (u16) (y + 1), true, c);
                run ((u16) (x0 + y), (u16) (y0 - x), (u16) (x + 1), true, c);
            }
            if (q & kUpperLeft)
            {
                run ((u16) (x0 - x), (u16) (y0 - y), (u16) (y + 1), true, c);
                run ((u16) (x0 - y), (u16) (y0 - x), (u16) (x + 1), true, c);
            }
            if (q & kLowerRight)
            {
                run ((u16) (x0 + x), y0, (u16) (y + 1), true, c);
                run ((u16) (x0 + y), y0, (u16) (x + 1), true, c);
            }
            if (q & kLowerLeft)
            {
                run ((u16) (x0 - x), y0, (u16) (y + 1), true, c);
                run ((u16) (x0 - y), y0, (u16) (x + 1), true, c);
            }
        }
    };

    // Standard midpoint state: f is the decision value, and ddx and ddy are its running
    // increments. Each step x grows by one and y drops when f turns non-negative, until x meets y,
    // covering one octant that section() mirrors.
    auto f = (std::int16_t) (1 - r);
    std::int16_t ddx = 1;
    auto ddy = (std::int16_t) (-2 * (int) r);
    u16 x = 0, y = r;
    // For r = 0 only this call happens, and every selected quadrant puts its dots or 1-pixel runs
    // on the centre.
    section (x, y);
    while (x < y)
    {
        if (f >= 0)
        {
            --y;
            ddy = (std::int16_t) (ddy + 2);
            f = (std::int16_t) (f + ddy);
        }
        ++x;
        ddx = (std::int16_t) (ddx + 2);
        f = (std::int16_t) (f + ddx);
        section (x, y);
    }
}

void OledCanvas::drawCircle (int ax0, int ay0, int ar, std::uint8_t quadrants) noexcept
{
    jassert (ar >= 0);
    const u16 x0 = u (ax0), y0 = u (ay0), r = u (ar);
    // The bounding box is x0 - r .. x0 + r inclusive, hence the + 1 ends; for a circle near the
    // left edge the start wraps and touches() still lets it through.
    if (! intersects ((u16) (x0 - r), (u16) (y0 - r), (u16) (x0 + r + 1), (u16) (y0 + r + 1)))
        return;
    circle (x0, y0, r, quadrants, false);
}

void OledCanvas::drawDisc (int ax0, int ay0, int ar, std::uint8_t quadrants) noexcept
{
    jassert (ar >= 0);
    const u16 x0 = u (ax0), y0 = u (ay0), r = u (ar);
    if (! intersects ((u16) (x0 - r), (u16) (y0 - r), (u16) (x0 + r + 1), (u16) (y0 + r + 1)))
        return;
    circle (x0, y0, r, quadrants, true);
}

void OledCanvas::corners (u16 left, u16 top, u16 right, u16 bottom, u16 r, bool filled) noexcept
{
    circle (left, top, r, kUpperLeft, filled);
    circle (right, top, r, kUpperRight, filled);
    circle (left, bottom, r, kLowerLeft, filled);
    circle (right, bottom, r, kLowerRight, filled);
}

void OledCanvas::drawRBox (int ax, int ay, int aw, int ah, int ar) noexcept
{
    jassert (aw >= 0 && ah >= 0 && ar >= 0);
    const u16 x = u (ax), y = u (ay), w = u (aw), hh = u (ah), r = u (ar);
    if (! intersects (x, y, (u16) (x + w), (u16) (y + hh)))
        return;

    // The corner centres sit r inside each edge. For x = 0, w = 20, r = 2, left is 2 and right is
    // 17.
    const u16 left = (u16) (x + r), top = (u16) (y + r);
    const u16 right = (u16) (x + w - r - 1), bottom = (u16) (y + hh - r - 1);
    corners (left, top, right, bottom, r, true);

    // innerW - 2 counts the columns strictly between the two corner centres; in the example above
    // that is 14 columns, 3..16. The strips are r + 1 rows tall so they meet the quarter discs.
    // Below 3, those strips are skipped.
    const u16 innerW = (u16) (w - 2 * r), innerH = (u16) (hh - 2 * r);
    if (innerW >= 3)
    {
        box ((u16) (left + 1), y, (u16) (innerW - 2), (u16) (r + 1));
        box ((u16) (left + 1), bottom, (u16) (innerW - 2), (u16) (r + 1));
    }
    if (innerH >= 3)
        box (x, (u16) (top + 1), w, (u16) (innerH - 2));
}

void OledCanvas::drawRFrame (int ax, int ay, int aw, int ah, int ar) noexcept
{
    jassert (aw >= 0 && ah >= 0 && ar >= 0);
    const u16 x = u (ax), y = u (ay), w = u (aw), hh = u (ah), r = u (ar);
    if (! intersects (x, y, (u16) (x + w), (u16) (y + hh)))
        return;

    const u16 left = (u16) (x + r), top = (u16) (y + r);
    const u16 right = (u16) (x + w - r - 1), bottom = (u16) (y + hh - r - 1);
    corners (left, top, right, bottom, r, false);

    const u16 innerW = (u16) (w - 2 * r), innerH = (u16) (hh - 2 * r);
    if (innerW >= 3)
    {
        // Straight edges run between the quarter circles: top row y, bottom row y + hh - 1, and
        // the left and right columns x and x + w - 1.
        run ((u16) (left + 1), y, (u16) (innerW - 2), false, colour);
        run ((u16) (left + 1), (u16) (y + hh - 1), (u16) (innerW - 2), false, colour);
    }
    if (innerH >= 3)
    {
        run (x, (u16) (top + 1), (u16) (innerH - 2), true, colour);
        run ((u16) (x + w - 1), (u16) (top + 1), (u16) (innerH - 2), true, colour);
    }
}

// One glyph: its ink box sits xo right of the pen with its bottom row yo above
// the baseline. Ink pixels take the draw colour; in solid mode the box's other
// pixels are painted too (set when drawing in colour 0, cleared otherwise).
void OledCanvas::glyph (u16 penX, u16 baseline, const MonoGlyph& g) noexcept
{
    // A zero ink width marks a blank glyph, which draws nothing; the caller still advances the pen
    // by dx.
    if (g.w == 0)
        return;
    const u16 x0 = (u16) (penX + g.xo);
    // y0 is the top ink row. For h = 7 and yo = 0 at baseline 20, the ink covers rows 13..19, with
    // the bottom row just above the baseline. With yo = -2 it covers rows 15..21.
    const u16 y0 = (u16) (baseline - (g.h + g.yo));
    if (! intersects (x0, y0, (u16) (x0 + g.w), (u16) (y0 + g.h)))
        return;

    // In solid mode with colour 2, the background is colour 0 and clears the box's non-ink pixels.
    const std::uint8_t fg = colour, bg = colour == 0 ? 1 : 0;
    for (int row = 0; row < g.h; ++row)
    {
        const u16 y = (u16) (y0 + row);
        // This also skips rows that wrapped from above the top, since they are large unsigned
        // values.
        if (y >= h)
            continue;
        for (int col = 0; col < g.w; ++col)
        {
            if (font->inkAt (g, col, row))
                dot ((u16) (x0 + col), y, fg);
            else if (! transparent)
                dot ((u16) (x0 + col), y, bg);
        }
    }
}

int OledCanvas::drawStr (int x, int y, const char* text) noexcept
{
    if (text == nullptr)
        return 0;
    u16 pen = u (x), sum = 0;
    const u16 baseline = u (y);
    for (const char* p = text; *p != 0 && *p != '\n'; ++p)
    {
        const MonoGlyph& g = font->glyphs[(std::uint8_t) *p];
        // A code the font lacks neither draws nor advances, so the next glyph takes its place.
        if (! g.present)
            continue;
        glyph (pen, baseline, g);
        pen = (u16) (pen + g.dx);
        sum = (u16) (sum + g.dx);
    }
    // The 16-bit sum is returned as an int.
    return sum;
}

int OledCanvas::getStrWidth (const char* text) const noexcept
{
    if (text == nullptr)
        return 0;
    // Advances of all glyphs; the last one then counts only up to the end of
    // its ink. A code missing from the font advances nothing and leaves the
    // last seen glyph's ink metrics in place.
    u16 w = 0, dx = 0;
    int lastInkWidth = 0, lastOffset = 0;
    bool first = true;
    int firstOffset = 0;
    for (const char* p = text; *p != 0 && *p != '\n'; ++p)
    {
        const MonoGlyph& g = font->glyphs[(std::uint8_t) *p];
        // dx is reset each step, so after the loop it holds the last byte's advance, or 0 if that
        // code is missing.
        dx = 0;
        if (g.present)
        {
            dx = (u16) g.dx;
            lastInkWidth = g.w;
            lastOffset = g.xo;
        }
        if (first)
            firstOffset = lastOffset;
        first = false;
        w = (u16) (w + dx);
    }
    if (lastInkWidth != 0)
    {
        // Example: two glyphs with dx 6, ink width 5 and xo 0 give 12 - 6 + 5 = 11.
        w = (u16) (w - dx + lastInkWidth + lastOffset);
        if (firstOffset > 0)
            w = (u16) (w + firstOffset); // balance a left gap on the right
    }
    return w;
}

OledCanvas::Latin1::Latin1 (const juce::String& source) noexcept
{
    size_t n = 0;
    // n + 1 < 256 keeps one byte for the terminator, so at most 255 characters are copied.
    for (auto p = source.getCharPointer(); ! p.isEmpty() && n + 1 < sizeof (text); ++p)
    {
        const auto c = *p;
        // Codes 0..255 map directly to Latin-1 bytes, and anything higher becomes '?'. A newline
        // stays a newline and ends drawing there.
        text[n++] = c < 256 ? (char) (unsigned char) c : '?';
    }
    text[n] = 0;
}

juce::String OledCanvas::fit (const juce::String& text, int maxWidth) const
{
    juce::String t = text;
    // Each pass recomputes the whole width. If even one character is too wide the result is empty,
    // and a maxWidth below 0 always ends empty.
    while (t.isNotEmpty() && getStrWidth (t) > maxWidth)
        t = t.dropLastCharacters (1);
    return t;
}

} // namespace sv
