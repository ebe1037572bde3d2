// The fifteen pot screens (128 x 32): section and page, the page and play
// pots' parameter screens, the category and the patch (the main screen is
// in SurfaceMain.cpp). Positions are pixels, text positions are the pen and
// the baseline.

#include <algorithm>
#include <cmath>

#include "model/ParamText.h"
#include "model/PatchLibrary.h"
#include "surface/SurfaceDrawing.h"
#include "surface/SurfacePainter.h"

namespace sv
{

using namespace drawing;

// Every screen starts from a cleared canvas with draw colour 1 and font mode 1. A screen index
// that matches no branch leaves the canvas blank.
void SurfacePainter::render (int screenIndex, OledCanvas& canvas) const
{
    canvas.clear();
    canvas.setDrawColor (1);
    canvas.setFontMode (1);

    if (screenIndex == kSectionScreen)
    {
        drawSectionScreen (canvas);
    }
    else if (screenIndex >= kFirstPageScreen && screenIndex < kFirstPlayScreen)
    {
        // Page screens take their parameter slot from the screen number. For example, screen 3
        // shows params[2] of the current page under that page's title.
        const PageDef& p = view.pages()[(size_t) view.pageIndex()];
        drawParamScreen (canvas, screenIndex, p.params[(size_t) (screenIndex - kFirstPageScreen)], p.title);
    }
    else if (screenIndex >= kFirstPlayScreen && screenIndex < kCategoryScreen)
    {
        // playPage comes from the copied state and is clamped before it indexes kPlayPageNames.
        // The title gets a "U " prefix for focus part 0 and "L " for part 1.
        const int play = std::clamp (view.state.playPage, 0, kNumPlayPages - 1);
        const juce::String title = juce::String (view.focusPart() == 0 ? "U " : "L ") + kPlayPageNames[(size_t) play];
        // The screen index is passed as the pot number, so screens 9..12 show whatever pots 9..12
        // control. That may be a parameter row or a pot code, which drawParamScreen treats as
        // empty.
        drawParamScreen (canvas, screenIndex, view.potTarget (screenIndex), title);
    }
    else if (screenIndex == kCategoryScreen)
    {
        drawCategoryScreen (canvas);
    }
    else if (screenIndex == kPatchScreen)
    {
        drawPatchScreen (canvas);
    }
    else if (screenIndex == kMainScreen)
    {
        drawMenu (canvas);
    }
}

// The section screen draws, top to bottom: the section name, then the page title, then a tab per
// section. In the top-right corner it puts the page's position within its section and, when the
// page has a switch parameter, an ON/OFF badge.
void SurfacePainter::drawSectionScreen (OledCanvas& canvas) const
{
    const auto& list = view.pages();
    const int index = view.pageIndex();
    const PageDef& p = list[(size_t) index];

    canvas.setFont (fonts::helvB12);
    // The section is clamped only for the name lookup. The tabs and the star test below use the
    // raw value.
    canvas.drawStr (0, 13, kSectionNames[(size_t) std::clamp (p.section, 0, kNumSections - 1)]);

    // A part section marks the part the surface is editing.
    juce::String title (p.title);
    // The star test compares the section number directly with focusPart(), which is 0 or 1.
    if ((p.section == kSectionUpper || p.section == kSectionLower) && p.section == view.focusPart())
        title << "  *";
    canvas.setFont (fonts::f6x10);
    // The title is cut to 92 px, so it stays clear of the page dots that start at x = 94 and of
    // the switch badge on the right.
    canvas.drawStr (0, 24, canvas.fit (title, 92));

    // One pass finds the first page of the current section and how many pages it has. For pages
    // with sections [0,0,1,1,1] and index 3: first = 2, count = 3, current = 1, which shows "2/3".
    int first = -1, count = 0;
    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].section == p.section)
        {
            if (first < 0)
                first = i;
            ++count;
        }
    const int current = index - std::max (first, 0);

    canvas.setFont (fonts::f5x7);
    drawRightAligned (canvas, 7, juce::String (current + 1) + "/" + juce::String (count));

    if (p.switchParam >= 0)
    {
        // A switch parameter reads as on above 0.5.
        const bool on = view.value (p.switchParam) > 0.5f;
        const char* text = on ? "ON" : "OFF";
        const int w = canvas.getStrWidth (text);
        // The badge is w + 6 px wide and starts at 122 - w, so it ends at the right edge (128).
        // The text at 125 - w keeps 3 px of padding on each side.
        const int x = w >= 123 ? 0 : 122 - w;
        if (on)
        {
            canvas.drawRBox (x, 15, w + 6, 10, 2);
            // When on, the text is drawn in colour 0 so it is cut out of the filled box. Colour 1
            // is restored for the drawing that follows.
            canvas.setDrawColor (0);
            canvas.drawStr (125 - w, 23, text);
            canvas.setDrawColor (1);
        }
        else
        {
            canvas.drawRFrame (x, 15, w + 6, 10, 2);
            canvas.drawStr (125 - w, 23, text);
        }
    }

    // The section tabs sit 14 px apart from x = 2, so section 2 sits at x = 30. The current
    // section is a filled 10x4 box; the others are 10x3 outlines one row lower.
    for (int i = 0; i < kNumSections; ++i)
    {
        const int x = 2 + 14 * i;
        if (i == p.section)
            canvas.drawBox (x, 28, 10, 4);
        else
            canvas.drawFrame (x, 29, 10, 3);
    }

    // There is one dot per page in the section, 5 px apart from x = 94. The current dot is 4 px
    // wide and the others 2 px, so a section of more than 6 pages reaches past x = 124.
    for (int j = 0; j < count; ++j)
        canvas.drawBox (94 + 5 * j, 25, j == current ? 4 : 2, 2);
}

// A row outside 0..kNumParams, which includes every negative pot code, draws only the title and a
// 20 px dash, then returns.
void SurfacePainter::drawParamScreen (OledCanvas& canvas, int pot, int row, const juce::String& title) const
{
    if (row < 0 || row >= kNumParams)
    {
        canvas.setFont (fonts::f5x7);
        canvas.drawStr (0, 7, title);
        canvas.drawHLine (54, 18, 20);
        return;
    }

    const ParamInfo& info = params()[(size_t) row];

    canvas.setFont (fonts::f6x10);
    // The name is cut to 70 px and the title to 56 px, so the two share the top line with a small
    // gap between them.
    canvas.drawStr (0, 8, canvas.fit (juce::String (info.shortName), 70));

    canvas.setFont (fonts::f5x7);
    drawRightAligned (canvas, 7, canvas.fit (title, 56));

    const auto text = formatValue (info, view.value (row), true);
    canvas.setFont (fonts::f7x14B);
    // The value uses the large font unless it is wider than 76 px. In that case it drops to
    // helvB08, and fit() then trims whatever is still too wide.
    if (canvas.getStrWidth (text) > 76)
        canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 24, canvas.fit (text, 76));

    // The pickup marker is drawn last because it inverts pixels (colour 2) over the bar that
    // drawValueBar has just drawn.
    drawPicture (canvas, row);
    drawValueBar (canvas, row);
    drawPickupMarker (canvas, pot);
}

void SurfacePainter::drawValueBar (OledCanvas& canvas, int row) const
{
    const ParamInfo& info = params()[(size_t) row];
    const float v = view.value (row);
    const float span = info.maxValue - info.minValue;

    // The number of segments is 2 for a Toggle, and span + 1 for a Choice or for an Integer
    // spanning at most 12; an Integer 0..7 gives 8. A Continuous row, or an Integer spanning more
    // than 12, keeps n = 0 and gets a plain bar.
    int n = 0;
    if (info.kind == ParamKind::Toggle)
        n = 2;
    else if (info.kind == ParamKind::Choice)
        n = (int) std::lround (span) + 1;
    else if (info.kind == ParamKind::Integer && span <= 12.0f)
        n = (int) std::lround (span) + 1;

    if (n <= 0)
    {
        // Only a continuous range that straddles zero, such as -1..1, is drawn bipolar, filling
        // outward from the centre line.
        const bool bipolar = info.kind == ParamKind::Continuous && info.minValue < 0.0f && info.maxValue > 0.0f;
        drawBar (canvas, 0, 27, 128, 5, bipolar, toNorm (info, v));
        return;
    }

    // One segment per option; more options than fit are cut at the right edge.
    int t = info.kind == ParamKind::Toggle ? 62 : (128 - 2 * n) / n;
    if (t < 4)
        t = 3;
    const int shown = std::min (n, 127 / (t + 2) + 1);
    // The selected segment is counted from the minimum. On a 1..5 choice, a value of 3 fills
    // segment 2; a value past the shown segments fills none.
    const int selected = (int) roundHalfAway (v - info.minValue);
    for (int i = 0; i < shown; ++i)
    {
        const int x = 1 + i * (t + 2);
        if (i == selected)
            canvas.drawBox (x, 27, t, 5);
        else
            canvas.drawFrame (x, 28, t, 3);
    }
}

void SurfacePainter::drawPickupMarker (OledCanvas& canvas, int pot) const
{
    // The marker is drawn only while the takeover mode waits for the pot (anything but jump), the
    // pot controls something, and its hardware position is known.
    if (pot < 0 || pot >= kNumPots || view.state.takeover == kTakeoverJump || view.potTarget (pot) < 0)
        return;
    const int raw = view.state.potRaw[(size_t) pot];
    if (raw < 0)
        return;
    // A raw position of 0..127 maps to x = 0..125, so the 3 px marker always ends inside the 128
    // px width.
    const float position = (float) raw / 127.0f;
    // Within 2.5 raw steps of the shown value the marker is hidden. For a shown value of 0.5 (63.5
    // steps), raw positions 61..66 draw nothing.
    if (std::abs (position - view.potNorm (pot)) <= 2.5f / 127.0f)
        return;

    // Inverted, so the marker shows on the bar's filled and empty parts alike.
    canvas.setDrawColor (2);
    canvas.drawBox (iround (position * 125.0f), 26, 3, 6);
    canvas.setDrawColor (1);
}

void SurfacePainter::drawBar (OledCanvas& canvas, int x, int y, int w, int h, bool bipolar, float norm)
{
    canvas.drawFrame (x, y, w, h);
    // The fill is inset 2 px inside the frame, so a 128 px bar fills at most 124 px. A non-bipolar
    // bar skips the box when the fill rounds to 0.
    const int f = iround (std::clamp (norm, 0.0f, 1.0f) * (float) (w - 4));
    if (! bipolar)
    {
        if (f >= 1)
            canvas.drawBox (x + 2, y + 2, f, h - 4);
        return;
    }

    // A bipolar bar fills between f and the centre line at x + 2 + half. With w = 128 (half = 62):
    // norm 0.25 gives f = 31, a box from x + 33 that is 31 px wide; norm 0.5 gives a 1 px box at
    // the centre.
    const int half = (w - 4) / 2;
    canvas.drawVLine (x + 2 + half, y, h);
    if (f < half)
        canvas.drawBox (x + 2 + f, y + 2, half - f, h - 4);
    else
        canvas.drawBox (x + 2 + half, y + 2, f - half + 1, h - 4);
}

void SurfacePainter::drawCategoryScreen (OledCanvas& canvas) const
{
    // The screen shows the current patch's category. A browsed category replaces it only while
    // category browsing is on with a patch index and an in-range category; the result is then
    // clamped.
    int c = view.host.currentPatch().category;
    const int browsed = view.state.browseCategory;
    if (view.state.categoryBrowse && view.state.browseIndex >= 0 && browsed >= 0 && browsed < kNumCategories)
        c = browsed;
    c = std::clamp (c, 0, kNumCategories - 1);

    // The mile-marker sign, drawn as a white plate with the text cut out.
    canvas.drawRBox (0, 0, 34, 32, 3);
    canvas.setDrawColor (0);
    canvas.setFont (fonts::f4x6);
    // This text and the mile text below are drawn in colour 0, cut out of the white plate, until
    // colour 1 is restored after the plate.
    drawCentredOn (canvas, 17, 7, c == kUserCategory ? "YOURS" : "MILE");

    const juce::String mile (kCategoryMile[(size_t) c]);
    if (mile.isEmpty())
    {
        // No mile for the user's own patches: a small key instead.
        canvas.drawCircle (11, 19, 4);
        if (canvas.height() > 19)
            canvas.drawHLine (15, 19, 12);
        canvas.drawVLine (23, 19, 4);
        canvas.drawVLine (26, 19, 3);
    }
    else
    {
        // A mile of fewer than 4 characters uses the large font; longer ones use helvB08 so they
        // fit the 34 px plate.
        canvas.setFont (mile.length() < 4 ? fonts::f7x14B : fonts::helvB08);
        drawCentredOn (canvas, 17, 24, mile);
    }
    canvas.setDrawColor (1);

    canvas.setFont (fonts::helvB08);
    // The text column starts at x = 38 and is cut to 90 px, which ends at the right edge.
    canvas.drawStr (38, 10, canvas.fit (kCategoryShort[(size_t) c], 90));
    canvas.setFont (fonts::f4x6);
    canvas.drawStr (38, 19, canvas.fit (kCategoryTag[(size_t) c], 90));
    canvas.setFont (fonts::f5x7);
    canvas.drawStr (38, 30, juce::String (PatchLibrary::get().count (c)) + " patches");
}

void SurfacePainter::drawPatchScreen (OledCanvas& canvas) const
{
    auto& library = PatchLibrary::get();
    const int browsedIndex = view.state.browseIndex;
    // A browse index of 0 or more means browsing. The name then comes from the library for the
    // browsed category, labelled "NEXT"; otherwise the current patch is shown, labelled "PATCH".
    const bool browsing = browsedIndex >= 0;

    int category, index;
    juce::String name;
    if (browsing)
    {
        category = view.state.browseCategory;
        index = browsedIndex;
        name = library.name (category, index);
    }
    else
    {
        const auto current = view.host.currentPatch();
        category = current.category;
        index = current.index;
        name = current.name;
    }
    const bool validCategory = category >= 0 && category < kNumCategories;
    // An out-of-range category counts as 0 patches. The "i/n" counter then stays hidden, as it
    // does for a negative index.
    const int n = validCategory ? library.count (category) : 0;

    canvas.setFont (fonts::f5x7);
    canvas.drawStr (0, 7, browsing ? "NEXT" : "PATCH");
    if (validCategory && index >= 0 && n > 0)
        drawRightAligned (canvas, 7, juce::String (index + 1) + "/" + juce::String (n));

    canvas.setFont (fonts::f7x14B);
    if (canvas.getStrWidth (name) > 128)
        canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 23, canvas.fit (name, 128));

    if (browsing)
    {
        // The browse position fills a 124 px line. Patch 4 of 7 (index 3) gives 3/6, so 62 px;
        // fewer than 2 patches gives 0.
        const float p = n < 2 ? 0.0f : (float) index / (float) (n - 1);
        canvas.drawFrame (0, 27, 128, 5);
        canvas.drawBox (2, 29, iround (std::clamp (p, 0.0f, 1.0f) * 124.0f), 1);
    }
    else if (view.host.isEdited())
    {
        canvas.setFont (fonts::f4x6);
        canvas.drawStr (0, 31, "EDITED");
    }
}

} // namespace sv
