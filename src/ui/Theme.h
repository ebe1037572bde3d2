#pragma once

// The editor's look: every colour and typeface it draws with. A dark
// blue-green night panel with warm sunset accents; nothing is read from a
// file or from the desktop's theme, so the window looks the same everywhere.

#include <juce_graphics/juce_graphics.h>

namespace sv::theme
{

// Named colours, 0xAARRGGBB.
inline const juce::Colour bg { 0xFF0C1317 };         // editor and content background
inline const juce::Colour bg2 { 0xFF131C21 };        // tooltips, pop-up menus
inline const juce::Colour panel { 0xFF141D22 };      // panel surfaces
inline const juce::Colour panelEdge { 0xFF28383E };  // outlines of chips, arrows, text fields
inline const juce::Colour groove { 0xFF070D10 };     // knob tracks, meter troughs, unlit LEDs
inline const juce::Colour text { 0xFFF6EEDF };       // main text
inline const juce::Colour textDim { 0xFF94A3A0 };    // second lines, secondary text
inline const juce::Colour textFaint { 0xFF5A6B6B };  // captions, disabled labels
inline const juce::Colour sun { 0xFFFFB347 };        // accent: selection, focus, default LED and knob
inline const juce::Colour coral { 0xFFFF6F59 };      // the upper part; the encoder's dot
inline const juce::Colour sea { 0xFF2EC4B6 };        // the lower part; the controller when owned here
inline const juce::Colour flamingo { 0xFFFF8FA3 };   // the VARY button's LED
inline const juce::Colour ivory { 0xFFF4EBD7 };      // white keys, white drawbars
inline const juce::Colour walnut { 0xFF4A2F1C };     // wood
inline const juce::Colour signGreen { 0xFF0E6A45 };  // road-sign green
inline const juce::Colour oled { 0xFFEEF3FF };       // lit pixels of the 128 x 32 screens
inline const juce::Colour oledYellow { 0xFFFFD54A }; // lit pixels, top 16 rows of the 128 x 64 screen
inline const juce::Colour oledBlue { 0xFF3FD2EC };   // lit pixels, rows 16..63 of the 128 x 64 screen
inline const juce::Colour danger { 0xFFFF4F4F };     // delete confirmation, meter top, limiter lamp

/** Colour of control-surface section i (UPPER, LOWER, KEYS, TREMOLO, AMP,
    MOD, ROTARY, ECHO, SPACE), i clamped to 0..8. */
juce::Colour section (int i);
/** Colour of patch category i, clamped to 0..7 (7 is the user's own). */
juce::Colour category (int i);
/** Colour of drawbar i in footage order 16', 5 1/3', 8', 4', 2 2/3', 2',
    1 3/5', 1 1/3', 1' (clamped to 0..8). */
juce::Colour drawbarColour (int i);
/** The sunset sky from night (0) to the horizon's glow (1), eight stops;
    t is clamped to 0..1. */
juce::Colour sky (float t);

// Typefaces, sizes in component units. Built from typefaces compiled into
// the program, so text draws the same on every machine.
/** Running text, values, tooltips: medium, or demi-bold when bold. */
juce::Font font (float size, bool bold = false);
/** Upper-case captions and button labels: geometric, widely spaced. */
juce::Font caps (float size);
/** The title and large display text: geometric, heavy. */
juce::Font display (float size);
/** Large light text (the patch browser). */
juce::Font light (float size);

} // namespace sv::theme
