// The editor's theme: its tables, the sunset sky, the typefaces compiled into
// the program and the look-and-feel of the framework's controls.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiGoldenSupport.h"
#include "WindowlessPeer.h"
#include "ui/SorvaneLookAndFeel.h"
#include "ui/Theme.h"
#include "ui/Typefaces.h"

namespace
{
namespace theme = sv::theme;
using sv::typefaces::Face;

// Indices below zero map to the first entry and indices past the end map to the last, so
// section(-3) is coral, section(12) is the last section colour and category(9) equals category(7).
TEST (Theme, IndexedColoursClampTheirIndex)
{
    EXPECT_EQ (theme::section (-3), theme::coral);
    EXPECT_EQ (theme::section (1), theme::sea);
    EXPECT_EQ (theme::section (12), juce::Colour (0xFFC4B8FF)); // SPACE
    EXPECT_EQ (theme::category (9), theme::category (7));
    EXPECT_EQ (theme::category (-1), juce::Colour (0xFF2EC4B6));
    EXPECT_EQ (theme::drawbarColour (0), theme::drawbarColour (1)) << "16' and 5 1/3' are both brown";
    EXPECT_EQ (theme::drawbarColour (2), theme::ivory);
    EXPECT_EQ (theme::drawbarColour (4), juce::Colour (0xFF8A8F94));
}

// The argument is clamped to 0..1 before the stops are looked up, so -1 draws the same night
// colour as 0 and 2 the same glow as 1.
TEST (Theme, SkyRunsFromNightToGlowAndClampsOutside)
{
    EXPECT_EQ (theme::sky (-1.0f), juce::Colour (0xFF0F1433));
    EXPECT_EQ (theme::sky (0.0f), juce::Colour (0xFF0F1433));
    EXPECT_EQ (theme::sky (1.0f), juce::Colour (0xFFFFD189));
    EXPECT_EQ (theme::sky (2.0f), juce::Colour (0xFFFFD189));
    // 0.5 lies halfway between stops 3 and 4.
    EXPECT_EQ (theme::sky (0.5f), juce::Colour (0xFF86346F).interpolatedWith (juce::Colour (0xFFC8466A), 0.5f));
}

// ---------------------------------------------------------------------------
// Typefaces

struct Role
{
    // Each role pairs the font a theme helper builds with the embedded face it must use, and the
    // family and style names that face has to report.
    const char* name;
    juce::Font font;
    Face face;
    const char* family;
    const char* style;
};

// Fonts are built afresh on each call, so every test sees what the theme helpers return at that
// moment.
std::vector<Role> roles()
{
    return {
        { "font", theme::font (14.0f), Face::text, "Inter", "Medium" },
        { "font bold", theme::font (14.0f, true), Face::textBold, "Inter", "Semi Bold" },
        { "light", theme::light (26.0f), Face::light, "Inter", "Extra Light" },
        { "caps", theme::caps (10.0f), Face::caps, "League Spartan", "Medium" },
        { "display", theme::display (30.0f), Face::display, "League Spartan", "Black" },
    };
}

TEST (ThemeFonts, EachRoleDrawsFromItsEmbeddedTypeface)
{
    for (const auto& role : roles())
    {
        SCOPED_TRACE (role.name);
        const auto face = sv::typefaces::get (role.face);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), role.family);
        EXPECT_EQ (face->getStyle(), role.style);
        // Comparing pointers, not names, proves the font holds the embedded face itself rather
        // than a system face found under the same family.
        EXPECT_EQ (role.font.getTypefacePtr(), face) << "the font must not be resolved by name";
        // A face without glyphs (a family the system lacks) measures zero.
        EXPECT_GT (role.font.getStringWidthFloat ("Sorvane 88"), 1.0f);
        // A second lookup must return the identical pointer, which shows each face is created only
        // once and then kept.
        EXPECT_EQ (sv::typefaces::get (role.face), face) << "loaded once";
    }
    // Caps carry extra tracking of 0.16 of the font height; plain text carries none.
    EXPECT_FLOAT_EQ (theme::caps (10.0f).getExtraKerningFactor(), 0.16f);
    EXPECT_FLOAT_EQ (theme::font (14.0f).getExtraKerningFactor(), 0.0f);
}

// The look-and-feel maps any requested font onto an embedded face: default and unknown families
// fall back to the text face (bold to textBold), while Inter and League Spartan styles pick their
// matching role.
TEST (ThemeFonts, FontsResolvedByNameGetAnEmbeddedTypeface)
{
    sv::SorvaneLookAndFeel lnf;
    struct Case
    {
        juce::Font font;
        Face expected;
    };
    const Case cases[] = {
        { juce::Font (14.0f), Face::text }, // a text editor's or pop-up menu's default font
        { juce::Font (14.0f, juce::Font::bold), Face::textBold },
        { juce::Font ("DejaVu Sans", "Book", 14.0f), Face::text },
        { juce::Font ("Inter", "Extra Light", 14.0f), Face::light },
        { juce::Font ("League Spartan", "Medium", 14.0f), Face::caps },
        { juce::Font ("League Spartan", "Black", 14.0f), Face::display },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.font.getTypefaceName() + " " + c.font.getTypefaceStyle()).toStdString());
        EXPECT_EQ (lnf.getTypefaceForFont (c.font), sv::typefaces::get (c.expected));
    }

    // The framework resolves names through the default look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    // The framework caches resolved typefaces, so without clearing the cache the next font could
    // still come from a face cached before this look-and-feel became the default.
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (juce::Font (17.0f).getTypefacePtr(), sv::typefaces::get (Face::text));
    // The default is reset before the local look-and-feel is destroyed, and the cache is cleared
    // again, so later tests neither hold a pointer to it nor inherit its faces.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

// ---------------------------------------------------------------------------
// Tooltip placement

TEST (ThemeLookAndFeel, TooltipOpensAwayFromTheNearerEdgesAndStaysInside)
{
    sv::SorvaneLookAndFeel lnf;
    const juce::String tip ("Rotary speed");
    // The tip is measured in the 13-point text font; the bounds add 22 to this width and are 26
    // high.
    const int textWidth = (int) std::ceil (theme::font (13.0f).getStringWidthFloat (tip));
    const juce::Rectangle<int> window (100, 50, 800, 600);

    struct Case
    {
        const char* name;
        juce::Point<int> mouse;
        bool right, below; // of the mouse
    };
    // Each mouse position sits near one corner of the window, which spans x 100..900 and y
    // 50..650, so the tip has to open towards the far side.
    const Case cases[] = {
        { "top left", { 110, 60 }, true, true },
        { "top right", { 880, 60 }, false, true },
        { "bottom left", { 110, 640 }, true, false },
        { "bottom right", { 890, 645 }, false, false },
        { "on the very corner", { 900, 650 }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = lnf.getTooltipBounds (tip, c.mouse, window);
        EXPECT_EQ (r.getWidth(), textWidth + 22);
        EXPECT_EQ (r.getHeight(), 26);
        EXPECT_TRUE (window.contains (r)) << r.toString();
        // For example, "top left" at (110, 60) gives a box starting at x 128 and y 74; above the
        // mouse, y is mouse - 34, which is the 26-high box plus an 8-unit gap.
        if (c.right)
            EXPECT_EQ (r.getX(), c.mouse.x + 18);
        else
            EXPECT_EQ (r.getRight(), c.mouse.x - 12);
        if (c.below)
            EXPECT_EQ (r.getY(), c.mouse.y + 14);
        else
            EXPECT_EQ (r.getY(), c.mouse.y - 34);
    }

    // Pushed back inside near an edge; cut to an area smaller than the tip.
    ASSERT_GT (70 + 18 + textWidth + 22, 160);
    // With the mouse at 70 the box would end past 160, so it is shifted left until its right edge
    // meets the area's edge.
    EXPECT_EQ (lnf.getTooltipBounds (tip, { 70, 60 }, { 0, 0, 160, 300 }).getRight(), 160);
    // The area is only 20 high, less than the 26-high tip, so the bounds shrink to the whole area.
    EXPECT_EQ (lnf.getTooltipBounds (tip, { 40, 30 }, { 0, 0, 60, 20 }), juce::Rectangle<int> (0, 0, 60, 20));
}

// ---------------------------------------------------------------------------
// Pictures

/** Draws into a fresh image of the given size (in units) at this scale. */
juce::Image drawn (int width, int height, float scale, const std::function<void (juce::Graphics&)>& paint)
{
    // Pixel size is the unit size times the scale, rounded: 184 x 34 at scale 3 gives 552 x 102.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Filling with the theme background first means golden images compare against it, not against
    // transparency.
    g.fillAll (theme::bg);
    paint (g);
    return image;
}


/** A top-level component on a WindowlessPeer, using the look-and-feel as a
    window of the editor would (on itself and as the default). */
class WindowlessStage : public juce::Component
{
public:
    // The look-and-feel is made the default and the cache cleared, so child components' fonts
    // resolve to the embedded faces.
    WindowlessStage()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
        juce::Typeface::clearTypefaceCache();
        setLookAndFeel (&lnf);
        setOpaque (true);
    }

    // The body runs before the member look-and-feel is destroyed, so the peer, the children
    // (created with new and owned here) and every reference to it are gone first.
    ~WindowlessStage() override
    {
        removeFromDesktop();
        deleteAllChildren();
        setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    void show (int width, int height)
    {
        setSize (width, height);
        // Going on the desktop creates the peer through createNewPeer, so keyboard focus works
        // without a display.
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::bg); }

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new sv::test::WindowlessPeer (*this, styleFlags); }

private:
    sv::SorvaneLookAndFeel lnf;
};

TEST (ThemeLookAndFeel, FocusedFieldsOutlinedOnlyWhenEditable)
{
    WindowlessStage stage;
    // Both editors are raw pointers because the stage deletes its children in its destructor.
    auto* readOnly = new juce::TextEditor ("read-only");
    auto* editable = new juce::TextEditor ("editable");
    for (auto* editor : { readOnly, editable })
    {
        stage.addAndMakeVisible (editor);
        editor->setText (editor->getName(), false);
        editor->setIndents (8, 5);
    }
    readOnly->setReadOnly (true);
    editable->setHighlightedRegion ({ 0, 4 }); // shows the selection's colours too
    readOnly->setBounds (8, 8, 120, 26);
    editable->setBounds (136, 8, 120, 26);
    stage.show (264, 42);

    // One field has the focus at a time: draw each while it has it.
    const auto drawFocused = [&stage] (juce::TextEditor& editor)
    {
        // Only one component holds focus at a time, so each editor takes focus just before it is
        // drawn; the second call moves focus away from the first.
        editor.grabKeyboardFocus();
        EXPECT_TRUE (editor.hasKeyboardFocus (true)) << editor.getName();
        // Growing by 4 captures any focus outline drawn outside the field's bounds.
        const auto area = editor.getBounds().expanded (4);
        return drawn (area.getWidth(), area.getHeight(), 3.0f, [&] (juce::Graphics& g)
        {
            // Moving the origin by minus the area's position puts that area's corner at the
            // image's top-left.
            g.setOrigin (-area.getPosition());
            stage.paintEntireComponent (g, true);
        });
    };
    const auto left = drawFocused (*readOnly), right = drawFocused (*editable);

    // The two captures are placed side by side, so the width is the sum of both.
    juce::Image both (juce::Image::ARGB, left.getWidth() + right.getWidth(), left.getHeight(), true,
                      juce::SoftwareImageType());
    {
        juce::Graphics g (both);
        g.drawImageAt (left, 0, 0);
        g.drawImageAt (right, left.getWidth(), 0);
    }
    sv::test::expectGoldenImage (both, "theme-text-editors-focused");
}

TEST (ThemeLookAndFeel, TooltipCutsLongTextWithAnEllipsis)
{
    sv::SorvaneLookAndFeel lnf;
    const auto image = drawn (184, 34, 3.0f, [&] (juce::Graphics& g)
    {
        // The 176 x 26 tip sits 4 units in from each edge of the 184 x 34 image; its long text
        // cannot fit and must end with an ellipsis.
        g.setOrigin (4, 4);
        lnf.drawTooltip (g, "Drawbar 16' of the upper part, pulled out to 8", 176, 26);
    });
    sv::test::expectGoldenImage (image, "theme-tooltip-ellipsis");
}

TEST (ThemeLookAndFeel, ScrollbarThumbsInTheirThreeStates)
{
    sv::SorvaneLookAndFeel lnf;
    juce::ScrollBar vertical (true), horizontal (false);
    // Left to right: idle, under the mouse, dragged. Vertical bars 12 wide,
    // horizontal bars 12 high below them; the track is never drawn.
    const auto image = drawn (150, 110, 3.0f, [&] (juce::Graphics& g)
    {
        for (int state = 0; state < 3; ++state)
        {
            // State 0 is idle, 1 is under the mouse and 2 is under the mouse and pressed.
            const bool over = state >= 1, down = state == 2;
            lnf.drawScrollbar (g, vertical, 10 + 20 * state, 6, 12, 60, true, 16, 30, over, down);
            lnf.drawScrollbar (g, horizontal, 74, 10 + 20 * state, 70, 12, false, 84, 40, over, down);
        }
        // Thinner 8-high horizontal bars at y 76, 86 and 96 move their thumb from 6 to 46 to 86 as
        // the state advances.
        for (int state = 0; state < 3; ++state)
            lnf.drawScrollbar (g, horizontal, 6, 76 + 10 * state, 138, 8, false, 6 + 40 * state, 50, state >= 1, state == 2);
    });
    sv::test::expectGoldenImage (image, "theme-scrollbars");
}

TEST (ThemeFonts, TypeSpecimen)
{
    // One line of each role, so a change of typeface shows in review.
    const auto image = drawn (420, 160, 2.0f, [] (juce::Graphics& g)
    {
        struct Line
        {
            juce::Font font;
            juce::String text;
            float height;
        };
        const Line lines[] = {
            { theme::font (14.0f), "font 14: Tine bark, 1 3/5' drawbar, -12.5 dB", 22.0f },
            { theme::font (14.0f, true), "font 14 bold: Tine bark, 1 3/5' drawbar", 22.0f },
            { theme::caps (10.0f), "CAPS 10: ROTARY  TREMOLO  SPACE", 20.0f },
            { theme::display (30.0f).withExtraKerningFactor (0.06f), "SORVANE", 42.0f },
            { theme::light (26.0f), "light 26: Warm Wurly", 40.0f },
        };
        // Line heights add up to 146, plus the 6 top margin, 152, which fits the 160-unit image.
        float y = 6.0f;
        for (const auto& line : lines)
        {
            g.setColour (theme::text);
            g.setFont (line.font);
            g.drawText (line.text, juce::Rectangle<float> (10.0f, y, 400.0f, line.height),
                        juce::Justification::centredLeft, false);
            y += line.height;
        }
    });
    sv::test::expectGoldenImage (image, "theme-font-roles");
}

} // namespace
