#pragma once

// The look of the few framework controls the editor uses: text editors in the
// patch browser, scroll bars, pop-up menus and tooltips. Only colours are set
// up front; everything else is drawn on demand and no state is kept.
//
// Install one instance on the editor (children inherit it) AND as the
// framework's default look-and-feel: the framework resolves every Font it
// builds by name (a text editor's or a pop-up menu's default font, which on
// Linux names a system family it may not find) through the *default*
// look-and-feel, never through the component's own. After making it the
// default, call juce::Typeface::clearTypefaceCache(), since the framework
// caches typefaces by name and may already hold one resolved elsewhere; undo
// both (setDefaultLookAndFeel (nullptr)) before this instance is destroyed.

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv
{

class SorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SorvaneLookAndFeel();

    /** Rounded field (corner 6) in the editor's own background colour. */
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /** The accent outline, 1.4 thick, only while an enabled, editable field
        has the keyboard focus; else the plain outline, 1.0 thick. */
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /** A rounded thumb inset by 2 across the bar, brighter under the mouse
        and brighter still while dragged; no track. */
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    /** One line of text, 26 units high: below-right of the mouse in the upper
        left of the area, above or left of it towards the other sides, always
        inside parentArea. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    /** Rounded tip with an accent edge; the text is cut with an ellipsis. */
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    /** Every font resolved by name gets one of the typefaces compiled into the
        program: the geometric family's and Inter's own weights by their style,
        any other family (the framework's default sans) the running-text face,
        demi-bold when its style is bold. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};

} // namespace sv
