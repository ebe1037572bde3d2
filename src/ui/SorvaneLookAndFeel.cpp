/*
 * Gives the editor's text fields, scrollbars, popup menus and tooltips the theme's colours and
 * rounded shapes, and routes every font request to the bundled typefaces. The constructor sets the
 * colour ids once, and the drawing methods read them back through findColour, so a colour set on a
 * single component still takes precedence. Tooltips are sized from the text's measured width, and
 * getTooltipBounds and drawTooltip share the same corner size, font size and 26-unit height.
 */
#include "ui/SorvaneLookAndFeel.h"

#include <cmath>

#include "ui/Theme.h"
#include "ui/Typefaces.h"

namespace sv
{

namespace
{
    constexpr float kCorner = 6.0f;           // corner size of fields and tips, in component units
    constexpr int kTipHeight = 26;            // tooltip height
    constexpr float kTipFontSize = 13.0f;
    // Read back through findColour in fillTextEditorBackground, so a field given its own
    // background colour keeps it.
    const juce::Colour kFieldBackground { 0xFF0A1114 };
} // namespace

SorvaneLookAndFeel::SorvaneLookAndFeel()
{
    using juce::TextEditor;
    setColour (TextEditor::textColourId, theme::text);
    setColour (TextEditor::highlightColourId, theme::sun.withAlpha ((juce::uint8) 0x59));
    setColour (TextEditor::highlightedTextColourId, theme::text);
    setColour (juce::CaretComponent::caretColourId, theme::sun);
    setColour (TextEditor::backgroundColourId, kFieldBackground);
    setColour (TextEditor::outlineColourId, theme::panelEdge);
    setColour (TextEditor::focusedOutlineColourId, theme::sun.withAlpha ((juce::uint8) 0xCC));
    setColour (juce::ScrollBar::thumbColourId, theme::text.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::backgroundColourId, theme::bg2);
    setColour (juce::PopupMenu::textColourId, theme::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::sun.withAlpha ((juce::uint8) 0x40));
    setColour (juce::PopupMenu::highlightedTextColourId, theme::text);
    setColour (juce::TooltipWindow::backgroundColourId, theme::bg2);
    setColour (juce::TooltipWindow::textColourId, theme::text);
}

void SorvaneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, kCorner);
}

// Inset by half a unit and shrunk by one so the stroke falls fully inside the component's bounds.
void SorvaneLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A read-only field never looks editable, focused or not.
    const bool focused = editor.isEnabled() && editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    // A focused field gets both the brighter outline colour and a 1.4-unit stroke instead of 1.0.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, kCorner, focused ? 1.4f : 1.0f);
}

void SorvaneLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    // A pressed thumb is brightest, then a hovered one, then an idle one; the track itself is
    // never painted.
    const auto alpha = (juce::uint8) (isMouseDown ? 0x73 : isMouseOver ? 0x59 : 0x33);
    // The thumb is inset 2 units on each side across the bar. A bar 4 units or less across, or a
    // zero thumbSize, gives an empty rectangle, and nothing is drawn.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);
    if (thumb.isEmpty())
        return;
    g.setColour (theme::text.withAlpha (alpha));
    // A corner radius of half the shorter side rounds the thumb's ends fully.
    g.fillRoundedRectangle (thumb.toFloat(), (float) juce::jmin (thumb.getWidth(), thumb.getHeight()) * 0.5f);
}

juce::Rectangle<int> SorvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const int textWidth = (int) std::ceil (theme::font (kTipFontSize).getStringWidthFloat (tipText));
    // The extra 22 units cover drawTooltip's 10-unit text inset on each side plus the outline. The
    // width is capped at the parent's width.
    const int w = juce::jmin (parentArea.getWidth(), textWidth + 22);
    const int h = juce::jmin (kTipHeight, parentArea.getHeight());

    // Away from the nearer corner: right of the mouse in the left half (18 clear
    // of the pointer), else ending 12 left of it; below in the upper half,
    // else above.
    int x = screenPos.x < parentArea.getCentreX() ? screenPos.x + 18 : screenPos.x - textWidth - 34;
    int y = screenPos.y < parentArea.getCentreY() ? screenPos.y + 14 : screenPos.y - 34;

    // Clamping keeps the tip inside parentArea. Example: text 178 wide gives w = 200; with the
    // pointer at x = 1900 in the right half, x = 1900 - 178 - 34 = 1688, so the tip ends at 1888,
    // 12 left of the pointer.
    x = juce::jlimit (parentArea.getX(), parentArea.getX() + juce::jmax (0, parentArea.getWidth() - w), x);
    // When the parent is shorter than 26, the upper bound equals its top, and the tip is pinned
    // there.
    y = juce::jlimit (parentArea.getY(), parentArea.getY() + juce::jmax (parentArea.getHeight(), kTipHeight) - kTipHeight, y);
    return { x, y, w, h };
}

void SorvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (theme::bg2);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, kCorner);
    g.setColour (theme::sun.withAlpha ((juce::uint8) 0x80));
    // jmax keeps the outline's size from going negative for a zero-sized tip.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), kCorner, 1.0f);
    g.setColour (theme::text);
    g.setFont (theme::font (kTipFontSize));
    // Text that overflows the inset area is cut short with an ellipsis.
    g.drawText (text, juce::Rectangle<int> (10, 0, juce::jmax (width - 20, 0), height),
                juce::Justification::centredLeft, true);
}

// Bold means any style containing bold, black or heavy. The caps family maps to display when bold,
// else caps. The text family maps to light for light or thin styles. Everything else, including
// any other family name, becomes text or textBold.
juce::Typeface::Ptr SorvaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    using typefaces::Face;
    const auto family = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();
    const bool bold = style.containsIgnoreCase ("bold") || style.containsIgnoreCase ("black")
                      || style.containsIgnoreCase ("heavy");

    if (family == typefaces::get (Face::caps)->getName())
        return typefaces::get (bold ? Face::display : Face::caps);
    if (family == typefaces::get (Face::text)->getName()
        && (style.containsIgnoreCase ("light") || style.containsIgnoreCase ("thin")))
        return typefaces::get (Face::light);
    return typefaces::get (bold ? Face::textBold : Face::text);
}

} // namespace sv
