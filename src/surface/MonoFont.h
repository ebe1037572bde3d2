#pragma once

// Bitmap fonts for the monochrome OLED screens. The glyph data is generated at
// build time from the X11 bitmap fonts (see cmake/Fonts.cmake and
// tools/fontgen/font2cpp.cpp); nothing is read from disk at run time.

#include <cstdint>

namespace sv
{

/** One glyph, kept as its ink box: the smallest rectangle holding its set
    pixels. A blank glyph (a space) has w = h = 0. */
struct MonoGlyph
{
    std::uint32_t offset; // first bit of the glyph's rows in MonoFont::bits
    std::uint8_t w, h;    // ink box size
    std::int8_t xo;       // ink left edge relative to the pen
    std::int8_t yo;       // ink bottom row relative to the baseline (negative: below it)
    std::int8_t dx;       // advance
    bool present;         // false for codes the font does not have
};

/** A font of Latin-1 codes 32..126 and 160..255. The ink rows of a glyph are
    stored one after the other, w bits each, most significant bit first. */
struct MonoFont
{
    const char* name;
    int pixelSize;
    int ascent;  // the font file's ascent and descent (descent positive)
    int descent;
    const std::uint8_t* bits;
    MonoGlyph glyphs[256];

    bool inkAt (const MonoGlyph& g, int col, int row) const noexcept
    {
        const std::uint32_t bit = g.offset + (std::uint32_t) (row * g.w + col);
        return (bits[bit >> 3] >> (7 - (bit & 7))) & 1;
    }
};

/** The six screen fonts (classic X11 misc-fixed and 100 dpi Adobe Helvetica Bold). */
namespace fonts
{
    extern const MonoFont f4x6;
    extern const MonoFont f5x7;
    extern const MonoFont f6x10;
    extern const MonoFont f7x14B;
    extern const MonoFont helvB08;
    extern const MonoFont helvB12;
} // namespace fonts

} // namespace sv
