// The OLED canvas: buffer layout, draw colours, clipping, every primitive the
// screens use, text placement and string widths in the six bitmap fonts.

#include <algorithm>
#include <cstring>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenSupport.h"
#include "surface/OledCanvas.h"

using namespace sv;

namespace
{

using Picture = std::vector<std::string>;

/** The canvas region as rows of '#' (lit) and '.' (dark). */
Picture region (const OledCanvas& c, int x, int y, int w, int h)
{
    Picture rows;
    for (int r = 0; r < h; ++r)
    {
        std::string line;
        for (int col = 0; col < w; ++col)
            line += c.pixel (x + col, y + r) ? '#' : '.';
        rows.push_back (line);
    }
    return rows;
}

int litCount (const OledCanvas& c)
{
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            n += c.pixel (x, y) ? 1 : 0;
    return n;
}

int litCount (const Picture& p)
{
    int n = 0;
    for (const auto& row : p)
        for (char ch : row)
            n += ch == '#' ? 1 : 0;
    return n;
}

/** The picture at (x, y) matches and nothing outside it is lit. */
void expectPicture (const OledCanvas& c, int x, int y, const Picture& expected)
{
    const int w = expected.empty() ? 0 : (int) expected[0].size();
    EXPECT_EQ (region (c, x, y, w, (int) expected.size()), expected);
    EXPECT_EQ (litCount (c), litCount (expected)) << "pixels lit outside the picture";
}

/** Exactly the pixels of the half-open rectangle [x0, x1) x [y0, y1) are lit. */
::testing::AssertionResult onlyRectLit (const OledCanvas& c, int x0, int y0, int x1, int y1)
{
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
        {
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (c.pixel (x, y) != inside)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << (inside ? "dark" : "lit");
        }
    return ::testing::AssertionSuccess();
}

struct FontCase
{
    const MonoFont* font;
    const char* name;
};

const std::vector<FontCase>& allFonts()
{
    static const std::vector<FontCase> fonts { { &fonts::f4x6, "4x6" },       { &fonts::f5x7, "5x7" },
                                               { &fonts::f6x10, "6x10" },     { &fonts::f7x14B, "7x14B" },
                                               { &fonts::helvB08, "helvB08" }, { &fonts::helvB12, "helvB12" } };
    return fonts;
}

} // namespace

//==============================================================================
// Buffer and colours

TEST (OledCanvasBuffer, SizesAndPageLayout)
{
    OledCanvas big (64), small (32), odd (48);
    EXPECT_EQ (big.height(), 64);
    EXPECT_EQ (big.numBytes(), 1024);
    EXPECT_EQ (small.height(), 32);
    EXPECT_EQ (small.numBytes(), 512);
    EXPECT_EQ (odd.height(), 32);
    EXPECT_EQ (odd.numBytes(), 512);
    EXPECT_EQ (big.width(), 128);

    // Pixel (x, y) is bit y % 8 of byte (y / 8) * 128 + x.
    struct P { int x, y, byte, bit; };
    for (const P p : { P { 0, 0, 0, 0 }, P { 5, 13, 133, 5 }, P { 127, 7, 127, 7 }, P { 3, 8, 131, 0 },
                       P { 127, 63, 1023, 7 } })
    {
        big.clear();
        big.drawPixel (p.x, p.y);
        for (int i = 0; i < big.numBytes(); ++i)
            EXPECT_EQ (big.data()[i], i == p.byte ? (1 << p.bit) : 0) << p.x << "," << p.y << " byte " << i;
    }
}

TEST (OledCanvasBuffer, StartsClearedAndClearIgnoresColour)
{
    OledCanvas c (32);
    EXPECT_EQ (litCount (c), 0);
    EXPECT_EQ (c.drawColor(), 1);
    c.drawBox (0, 0, 128, 32);
    c.setDrawColor (2);
    c.clear();
    EXPECT_EQ (litCount (c), 0);
}

TEST (OledCanvasColour, ClearSetAndToggle)
{
    OledCanvas c (32);
    c.drawBox (10, 10, 6, 4);
    c.setDrawColor (0);
    c.drawBox (12, 11, 2, 2);
    expectPicture (c, 10, 10, { "######", "##..##", "##..##", "######" });

    // XOR inverts exactly the box; the same call again restores the picture.
    c.setDrawColor (2);
    c.drawBox (8, 11, 5, 2);
    expectPicture (c, 8, 10, { "..######", "##..#.##", "##..#.##", "..######" });
    c.drawBox (8, 11, 5, 2);
    expectPicture (c, 10, 10, { "######", "##..##", "##..##", "######" });
}

TEST (OledCanvasColour, ColourThreeOrMoreIsStoredAsOne)
{
    OledCanvas c (32);
    c.setDrawColor (3);
    EXPECT_EQ (c.drawColor(), 1);
    c.drawBox (0, 0, 2, 2);
    c.drawBox (0, 0, 2, 2); // setting twice keeps it set: not XOR
    EXPECT_TRUE (onlyRectLit (c, 0, 0, 2, 2));
    c.setDrawColor (200);
    EXPECT_EQ (c.drawColor(), 1);
}

//==============================================================================
// Lines, boxes and frames with clipping

TEST (OledCanvasClipping, RunsAndBoxesAtEveryEdge)
{
    struct Case
    {
        const char* what;
        int height;
        char shape; // h, v, b (box), p (pixel)
        int x, y, w, h;
        int x0, y0, x1, y1; // expected lit rectangle, half-open; empty when x0 == x1
    };
    const std::vector<Case> cases {
        { "hline off left", 32, 'h', -3, 10, 6, 0, 0, 10, 3, 11 },
        { "hline off right", 32, 'h', 125, 0, 10, 0, 125, 0, 128, 1 },
        { "hline wholly left", 32, 'h', -8, 3, 8, 0, 0, 0, 0, 0 },
        { "hline wholly right", 32, 'h', 128, 3, 8, 0, 0, 0, 0, 0 },
        { "hline above", 32, 'h', 0, -1, 8, 0, 0, 0, 0, 0 },
        { "hline below", 32, 'h', 0, 32, 8, 0, 0, 0, 0, 0 },
        { "hline length 0", 32, 'h', 4, 4, 0, 0, 0, 0, 0, 0 },
        { "hline length 1", 32, 'h', 4, 4, 1, 0, 4, 4, 5, 5 },
        { "vline off bottom", 64, 'v', 127, 30, 40, 0, 127, 30, 128, 64 },
        { "vline off top", 32, 'v', 5, -2, 4, 0, 5, 0, 6, 2 },
        { "vline left of screen", 32, 'v', -1, 0, 8, 0, 0, 0, 0, 0 },
        { "vline right of screen", 32, 'v', 128, 0, 8, 0, 0, 0, 0, 0 },
        { "vline wholly below", 32, 'v', 3, 32, 4, 0, 0, 0, 0, 0 },
        { "box corner top left", 32, 'b', -2, -2, 5, 5, 0, 0, 3, 3 },
        { "box corner bottom right", 32, 'b', 125, 29, 10, 10, 125, 29, 128, 32 },
        { "box on the 64-row screen", 64, 'b', 120, 60, 10, 10, 120, 60, 128, 64 },
        { "box wholly left", 32, 'b', -10, 0, 5, 5, 0, 0, 0, 0 },
        { "box wholly above", 32, 'b', 0, -10, 5, 10, 0, 0, 0, 0 },
        { "box wholly right", 32, 'b', 128, 0, 5, 5, 0, 0, 0, 0 },
        { "box wholly below", 32, 'b', 0, 32, 5, 5, 0, 0, 0, 0 },
        { "box width 0", 32, 'b', 5, 5, 0, 4, 0, 0, 0, 0 },
        { "box height 0", 32, 'b', 5, 5, 4, 0, 0, 0, 0, 0 },
        { "box whole screen and more", 32, 'b', -5, -5, 200, 200, 0, 0, 128, 32 },
        { "pixel in corner", 32, 'p', 127, 31, 0, 0, 127, 31, 128, 32 },
        { "pixel negative", 32, 'p', -1, 0, 0, 0, 0, 0, 0, 0 },
        { "pixel below", 32, 'p', 0, 32, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& k : cases)
    {
        OledCanvas c (k.height);
        switch (k.shape)
        {
            case 'h': c.drawHLine (k.x, k.y, k.w); break;
            case 'v': c.drawVLine (k.x, k.y, k.w); break;
            case 'b': c.drawBox (k.x, k.y, k.w, k.h); break;
            default: c.drawPixel (k.x, k.y); break;
        }
        EXPECT_TRUE (onlyRectLit (c, k.x0, k.y0, k.x1, k.y1)) << k.what;
    }
}

TEST (OledCanvasFrame, ShapesAndDegenerateSizes)
{
    {
        OledCanvas c (32);
        c.drawFrame (3, 2, 6, 5);
        expectPicture (c, 3, 2, { "######", "#....#", "#....#", "#....#", "######" });
    }
    {
        OledCanvas c (32);
        c.drawFrame (0, 0, 2, 2);
        c.drawFrame (5, 0, 3, 1);
        expectPicture (c, 0, 0, { "##...###", "##......" });
    }
    {
        // Height 0 below the top row still draws the top run; at row 0 it is rejected.
        OledCanvas c (32);
        c.drawFrame (3, 4, 5, 0);
        EXPECT_TRUE (onlyRectLit (c, 3, 4, 8, 5));
        c.clear();
        c.drawFrame (3, 0, 5, 0);
        EXPECT_EQ (litCount (c), 0);
    }
    {
        // Width 1 in XOR: the two side runs fall on the same column and cancel.
        OledCanvas c (32);
        c.setDrawColor (2);
        c.drawFrame (10, 5, 1, 4);
        expectPicture (c, 10, 5, { "#", ".", ".", "#" });
    }
    {
        // Clipped at the top left: only the right and bottom sides remain.
        OledCanvas c (32);
        c.drawFrame (-1, -1, 4, 4);
        expectPicture (c, 0, 0, { "..#", "..#", "###" });
    }
    {
        // Clipped at the bottom right of the 64-row screen.
        OledCanvas c (64);
        c.drawFrame (125, 62, 5, 5);
        expectPicture (c, 125, 62, { "###", "#.." });
    }
}

TEST (OledCanvasLine, BresenhamPicturesInBothDirections)
{
    struct Case
    {
        int x1, y1, x2, y2;
        int px, py; // picture origin
        Picture picture;
    };
    const std::vector<Case> cases {
        { 0, 0, 7, 3, 0, 0, { "##......", "..##....", "....##..", "......##" } },
        { 10, 0, 12, 5, 10, 0, { "#..", "#..", ".#.", ".#.", "..#", "..#" } },
        { 10, 0, 12, 6, 10, 0, { "#..", "#..", ".#.", ".#.", ".#.", "..#", "..#" } },
        { 24, 3, 30, 0, 24, 0, { "......#", "....##.", "..##...", "##....." } },
        { 5, 5, 5, 5, 5, 5, { "#" } },
        { 2, 9, 2, 12, 2, 9, { "#", "#", "#", "#" } },
        { 40, 1, 44, 1, 40, 1, { "#####" } },
        { 0, 0, 3, 3, 0, 0, { "#...", ".#..", "..#.", "...#" } },
    };
    for (const auto& k : cases)
    {
        OledCanvas a (32), b (32);
        a.drawLine (k.x1, k.y1, k.x2, k.y2);
        b.drawLine (k.x2, k.y2, k.x1, k.y1);
        expectPicture (a, k.px, k.py, k.picture);
        EXPECT_EQ (a.bytes(), b.bytes()) << "line (" << k.x1 << "," << k.y1 << ")-(" << k.x2 << "," << k.y2 << ")";
    }
}

TEST (OledCanvasLine, RunsOffTheRightAndBottomEdges)
{
    OledCanvas c (32);
    c.drawLine (120, 24, 135, 39); // a 45-degree line: 8 of its 16 pixels are on screen
    EXPECT_EQ (litCount (c), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (c.pixel (120 + i, 24 + i));
}

//==============================================================================
// Circles, discs and rounded shapes

TEST (OledCanvasRound, CirclesAndDiscsOfSmallRadii)
{
    const std::vector<Picture> circles {
        { "#" },
        { ".#.", "#.#", ".#." },
        { ".###.", "#...#", "#...#", "#...#", ".###." },
        { "..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.." },
    };
    const std::vector<Picture> discs {
        { "#" },
        { ".#.", "###", ".#." },
        { ".###.", "#####", "#####", "#####", ".###." },
        { "..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.." },
    };
    for (int r = 0; r <= 3; ++r)
    {
        OledCanvas c (32), d (32);
        c.drawCircle (20, 15, r);
        d.drawDisc (20, 15, r);
        SCOPED_TRACE ("radius " + std::to_string (r));
        expectPicture (c, 20 - r, 15 - r, circles[(size_t) r]);
        expectPicture (d, 20 - r, 15 - r, discs[(size_t) r]);
    }
}

TEST (OledCanvasRound, QuadrantsClippingAndOverdraw)
{
    {
        OledCanvas c (32);
        c.drawCircle (10, 10, 3, OledCanvas::kUpperRight);
        expectPicture (c, 10, 7, { "##..", "..#.", "...#", "...#" });
    }
    {
        // Centred on the corner: only the lower-right quarter is on screen.
        OledCanvas c (32);
        c.drawCircle (0, 0, 3);
        expectPicture (c, 0, 0, { "...#", "...#", "..#.", "##.." });
    }
    {
        OledCanvas c (32);
        c.drawDisc (127, 31, 2);
        expectPicture (c, 125, 29, { ".##", "###", "###" });
    }
    {
        // Wholly off screen.
        OledCanvas c (32);
        c.drawCircle (-5, 10, 3);
        c.drawDisc (10, 40, 3);
        EXPECT_EQ (litCount (c), 0);
    }
    {
        // Radius 0 touches its one pixel eight times, so XOR leaves it dark.
        OledCanvas c (32);
        c.setDrawColor (2);
        c.drawCircle (5, 5, 0);
        EXPECT_EQ (litCount (c), 0);
    }
}

TEST (OledCanvasRound, RoundedFramesAndBoxes)
{
    struct Case
    {
        bool filled;
        int w, h, r;
        Picture picture;
    };
    const std::vector<Case> cases {
        { false, 10, 7, 2, { ".########.", "#........#", "#........#", "#........#", "#........#", "#........#",
                             ".########." } },
        { true, 10, 7, 2, { ".########.", "##########", "##########", "##########", "##########", "##########",
                            ".########." } },
        { false, 8, 8, 3, { "..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.",
                            "..####.." } },
        { true, 8, 8, 3, { "..####..", ".######.", "########", "########", "########", "########", ".######.",
                           "..####.." } },
        { true, 6, 6, 0, { "######", "######", "######", "######", "######", "######" } },
        // w = 2r + 1: the left and right corner centres coincide; a 5x5 box of radius 2 is a disc.
        { true, 5, 5, 2, { ".###.", "#####", "#####", "#####", ".###." } },
    };
    for (const auto& k : cases)
    {
        OledCanvas c (32);
        if (k.filled)
            c.drawRBox (4, 3, k.w, k.h, k.r);
        else
            c.drawRFrame (4, 3, k.w, k.h, k.r);
        SCOPED_TRACE ((k.filled ? "rbox " : "rframe ") + std::to_string (k.w) + "x" + std::to_string (k.h) + " r"
                      + std::to_string (k.r));
        expectPicture (c, 4, 3, k.picture);
    }
}

TEST (OledCanvasRound, RoundedShapesClipAtTheEdges)
{
    OledCanvas c (32);
    c.drawRFrame (-3, 26, 10, 7, 2);
    // Rows 26..31 of a 10x7 frame whose left three columns are off screen.
    // Rows 26..31 of a 10x7 frame whose three left columns are off screen.
    expectPicture (c, 0, 26, { "######.", "......#", "......#", "......#", "......#", "......#" });
}

//==============================================================================
// Text

TEST (OledCanvasText, BaselinePlacementAndReturnedAdvance)
{
    // 5x7 "Ag1" at (1, 5): the top row of 'A' falls at y = -1 and is clipped;
    // only the descender of 'g' reaches the baseline row.
    OledCanvas c (32);
    c.setFont (fonts::f5x7);
    EXPECT_EQ (c.drawStr (1, 5, "Ag1"), 15);
    expectPicture (c, 0, 0,
                   { ".#..#.......##....", ".#..#..###...#....", ".####.#..#...#....", ".#..#..##....#....",
                     ".#..#.#.....###...", ".......###........" });
    EXPECT_EQ (c.getStrWidth ("Ag1"), 14);
}

TEST (OledCanvasText, StartsCutCleanlyAtNegativeX)
{
    for (const auto& f : allFonts())
    {
        OledCanvas whole (32), cut (32);
        whole.setFont (*f.font);
        cut.setFont (*f.font);
        whole.drawStr (0, 20, "MW@");
        cut.drawStr (-3, 20, "MW@");
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ (cut.pixel (x, y), whole.pixel (x + 3, y)) << f.name << " at " << x << "," << y;
    }
}

TEST (OledCanvasText, CutCleanlyAtTheRightTopAndBottom)
{
    // The 128x32 canvas must show exactly the matching part of the same text
    // drawn 16 rows lower on the 128x64 canvas.
    for (const auto& f : allFonts())
        for (const int baseline : { 3, 20, 36 })
        {
            OledCanvas small (32), big (64);
            small.setFont (*f.font);
            big.setFont (*f.font);
            small.drawStr (110, baseline, "gW@j");
            big.drawStr (110, baseline + 16, "gW@j");
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 128; ++x)
                    ASSERT_EQ (small.pixel (x, y), big.pixel (x, y + 16))
                        << f.name << " baseline " << baseline << " at " << x << "," << y;
        }
}

TEST (OledCanvasText, ColoursAndSolidMode)
{
    OledCanvas ink (32);
    ink.drawStr (10, 20, "Hi");
    ASSERT_GT (litCount (ink), 10);

    // Colour 0 text clears its ink inside a box and nothing else.
    OledCanvas cleared (32);
    cleared.drawBox (0, 0, 128, 32);
    cleared.setDrawColor (0);
    cleared.drawStr (10, 20, "Hi");
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_NE (cleared.pixel (x, y), ink.pixel (x, y)) << x << "," << y;

    // XOR text drawn twice leaves no trace.
    OledCanvas xorred (32);
    xorred.drawBox (12, 12, 20, 4);
    const auto before = xorred.bytes();
    xorred.setDrawColor (2);
    xorred.drawStr (10, 20, "Hi");
    EXPECT_NE (xorred.bytes(), before);
    xorred.drawStr (10, 20, "Hi");
    EXPECT_EQ (xorred.bytes(), before);

    // Solid mode paints the rest of each ink box dark, over a lit background.
    OledCanvas solid (32);
    solid.drawBox (0, 0, 128, 32);
    solid.setFontMode (0);
    solid.drawStr (10, 20, "I");
    OledCanvas inkI (32);
    inkI.drawStr (10, 20, "I");
    const MonoGlyph& g = fonts::f6x10.glyphs[(int) 'I'];
    const int gx = 10 + g.xo, gy = 20 - (g.h + g.yo);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const bool inBox = x >= gx && x < gx + g.w && y >= gy && y < gy + g.h;
            ASSERT_EQ (solid.pixel (x, y), inBox ? inkI.pixel (x, y) : true) << x << "," << y;
        }
}

TEST (OledCanvasText, EndsAtNewlineAndSkipsMissingCodes)
{
    OledCanvas a (32), b (32);
    EXPECT_EQ (a.drawStr (0, 10, "AB\nCD"), 12);
    EXPECT_EQ (b.drawStr (0, 10, "A\x80" "B\x9f"), 12);
    EXPECT_EQ (a.bytes(), b.bytes());
    EXPECT_EQ (a.getStrWidth ("AB\nCD"), a.getStrWidth ("AB"));
    EXPECT_EQ (a.getStrWidth ("A\x85" "B"), a.getStrWidth ("AB"));
    EXPECT_EQ (a.drawStr (0, 30, "\x7f"), 0);
    EXPECT_EQ (a.drawStr (0, 30, ""), 0);
}

TEST (OledCanvasText, LatinOneUpperHalfIsDrawn)
{
    OledCanvas c (32);
    c.setFont (fonts::helvB08);
    EXPECT_EQ (c.drawStr (0, 20, "\xe9"), fonts::helvB08.glyphs[0xe9].dx); // e acute
    EXPECT_GT (litCount (c), 5);
}

//==============================================================================
// Fonts and widths

TEST (OledFonts, GlyphSetAndMetrics)
{
    struct Metrics
    {
        const MonoFont* font;
        int pixelSize, ascent, descent, capA, gDescent, inkTop, inkBottom;
    };
    const std::vector<Metrics> cases {
        { &fonts::f4x6, 6, 5, 1, 5, -1, 5, -1 },       { &fonts::f5x7, 7, 6, 1, 6, -1, 6, -1 },
        { &fonts::f6x10, 10, 8, 2, 7, -2, 8, -2 },     { &fonts::f7x14B, 14, 12, 2, 10, -2, 12, -2 },
        { &fonts::helvB08, 11, 10, 2, 8, -2, 11, -2 }, { &fonts::helvB12, 17, 14, 4, 12, -4, 16, -4 },
    };
    for (const auto& m : cases)
    {
        const MonoFont& f = *m.font;
        SCOPED_TRACE (f.name);
        int present = 0, top = -100, bottom = 100;
        for (int code = 0; code < 256; ++code)
        {
            const MonoGlyph& g = f.glyphs[code];
            const bool expected = (code >= 32 && code <= 126) || code >= 160;
            EXPECT_EQ (g.present, expected) << code;
            present += g.present ? 1 : 0;
            if (g.present && g.h > 0)
            {
                top = std::max (top, g.yo + g.h);
                bottom = std::min (bottom, (int) g.yo);
            }
        }
        EXPECT_EQ (present, 191);
        EXPECT_EQ (f.pixelSize, m.pixelSize);
        EXPECT_EQ (f.ascent, m.ascent);
        EXPECT_EQ (f.descent, m.descent);
        EXPECT_EQ (f.glyphs['A'].yo + f.glyphs['A'].h, m.capA);
        EXPECT_EQ (f.glyphs['g'].yo, m.gDescent);
        EXPECT_EQ (top, m.inkTop);
        EXPECT_EQ (bottom, m.inkBottom);
        EXPECT_EQ (f.glyphs[' '].w, 0);
        EXPECT_EQ (f.glyphs[' '].xo, 0);
    }

    // Monospaced fonts advance evenly; the 100 dpi Helvetica advances vary.
    for (int code = 32; code <= 126; ++code)
    {
        EXPECT_EQ (fonts::f4x6.glyphs[code].dx, 4);
        EXPECT_EQ (fonts::f7x14B.glyphs[code].dx, 7);
    }
    struct Advance { const MonoFont* font; char ch; int dx; };
    for (const Advance a : { Advance { &fonts::helvB08, 'i', 3 }, Advance { &fonts::helvB08, 'f', 4 },
                             Advance { &fonts::helvB08, 'A', 8 }, Advance { &fonts::helvB08, 'M', 10 },
                             Advance { &fonts::helvB08, '@', 11 }, Advance { &fonts::helvB12, ' ', 5 },
                             Advance { &fonts::helvB12, 'z', 8 }, Advance { &fonts::helvB12, 'm', 14 },
                             Advance { &fonts::helvB12, 'W', 15 }, Advance { &fonts::helvB12, '@', 16 } })
        EXPECT_EQ (a.font->glyphs[(int) a.ch].dx, a.dx) << a.font->name << " '" << a.ch << "'";
}

TEST (OledFonts, StringWidthsInEveryFont)
{
    struct Case
    {
        const char* text;
        std::array<int, 6> widths; // 4x6, 5x7, 6x10, 7x14B, helvB08, helvB12
    };
    const std::vector<Case> cases {
        { "SORVANE", { 27, 34, 41, 48, 51, 81 } },
        { "KEY LARGO", { 35, 44, 53, 62, 61, 97 } },
        { "BROWSE PATCHES", { 55, 69, 83, 97, 98, 155 } },
        { "OUT OF PHASE", { 47, 59, 71, 83, 76, 124 } },
        { "1.25 kHz", { 31, 40, 47, 55, 43, 65 } },
        { "MM 106 KEY LARGO", { 63, 79, 95, 111, 105, 160 } },
        { "", { 0, 0, 0, 0, 0, 0 } },
        { " ", { 4, 5, 6, 7, 3, 5 } },
        { "A", { 3, 4, 5, 6, 7, 11 } },
        { "A ", { 8, 10, 12, 14, 11, 17 } },
        { "1", { 3, 5, 5, 6, 5, 7 } },
        { "ON", { 7, 9, 11, 13, 15, 25 } },
        { "OFF", { 11, 14, 17, 20, 19, 33 } },
    };
    OledCanvas c (32);
    for (const auto& k : cases)
        for (size_t i = 0; i < allFonts().size(); ++i)
        {
            c.setFont (*allFonts()[i].font);
            EXPECT_EQ (c.getStrWidth (k.text), k.widths[i]) << '"' << k.text << "\" in " << allFonts()[i].name;
            EXPECT_EQ (c.getStrWidth (juce::String (k.text)), k.widths[i]);
        }
}

TEST (OledFonts, InkToTheAdvanceAndLeftOffsets)
{
    OledCanvas c (32);
    c.setFont (fonts::f4x6);
    EXPECT_EQ (c.getStrWidth ("#"), 4); // inks up to its advance
    EXPECT_EQ (c.getStrWidth ("AB"), 7);
    c.setFont (fonts::f5x7);
    EXPECT_EQ (c.getStrWidth ("+"), 5);
    EXPECT_EQ (c.getStrWidth ("11"), 10); // first glyph starts one column in: balanced on the right
    EXPECT_EQ (c.getStrWidth ("A1"), 9);
}

TEST (OledCanvasFit, ShortensFromTheEnd)
{
    OledCanvas c (32); // 6x10: n characters are 6n - 1 wide
    EXPECT_EQ (c.fit ("SORVANE", 41), "SORVANE");
    EXPECT_EQ (c.fit ("SORVANE", 40), "SORVAN");
    EXPECT_EQ (c.fit ("SORVANE", 5), "S");
    EXPECT_EQ (c.fit ("SORVANE", 4), "");
    EXPECT_EQ (c.fit ("", 10), "");
    EXPECT_EQ (c.fit ("AB", -1), "");
    c.setFont (fonts::helvB12);
    EXPECT_EQ (c.fit ("SORVANE", 80), "SORVAN");
}

TEST (OledCanvasText, NonAsciiNamesDrawAsLatin1)
{
    // "é" is one glyph (code 0xE9), not the two bytes of its UTF-8 form;
    // a character outside Latin-1 draws as "?".
    sv::OledCanvas a (32), b (32);
    a.setFont (sv::fonts::f6x10);
    b.setFont (sv::fonts::f6x10);
    const char latin1[] = { 'C', 'a', 'f', (char) 0xE9, 0 };
    EXPECT_EQ (a.getStrWidth (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"))), b.getStrWidth (latin1));
    a.drawStr (0, 10, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    b.drawStr (0, 10, latin1);
    EXPECT_EQ (std::memcmp (a.data(), b.data(), 128 * 4), 0);
    EXPECT_EQ (a.getStrWidth (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"))), a.getStrWidth ("?"));
}

TEST (OledFonts, RightAlignedTextInkEndsOnTheLastColumn)
{
    // Right-aligned at 128 - width, a string's last ink column is 127 whatever
    // its last glyph (a first glyph starting right of its pen moves it left by
    // that offset, which the width adds to balance the gap).
    for (const auto& f : allFonts())
        for (int code = 33; code < 256; ++code)
        {
            const MonoGlyph& g = f.font->glyphs[code];
            if (! g.present || g.w == 0)
                continue;
            OledCanvas c (32);
            c.setFont (*f.font);
            const char text[] = { 'A', (char) code, 0 };
            c.drawStr (128 - c.getStrWidth (text), 20, text);
            int last = -1;
            for (int x = 0; x < 128; ++x)
                for (int y = 0; y < 32; ++y)
                    if (c.pixel (x, y))
                        last = x;
            EXPECT_EQ (last, 127) << f.name << " code " << code;
        }
}

TEST (OledFonts, RightAlignedHeadersMatchReviewedPictures)
{
    // Two page headers right-aligned in each font: the last column of each
    // string's last glyph on column 127 (in helvB12 both start with a glyph
    // one column right of its pen, so both end one column short of it).
    for (const auto& f : allFonts())
    {
        SCOPED_TRACE (f.name);
        OledCanvas c (32);
        c.setFont (*f.font);
        for (auto [text, baseline] : { std::pair { "MALLET", 13 }, std::pair { "DRAWBARS", 30 } })
            c.drawStr (128 - c.getStrWidth (text), baseline, text);
        test::expectGolden (c, std::string ("right-aligned-") + f.name);
    }
}
