#pragma once

// The small moving picture of each sound engine on a part's card: tines,
// reeds, drawbars, mallet bars, clav strings and string-machine waves. They
// move with the part's level and the view's clock, and show a few of the
// part's settings (drawbar positions, mallet material and motor, clav pickups).

#include <array>

#include <juce_graphics/juce_graphics.h>

namespace sv
{

/** What one engine picture draws from. Plain record. */
struct EnginePicture
{
    juce::Rectangle<float> area;
    juce::Colour partColour;
    float level = 0.0f;      // the part's smoothed level, 0..1
    double clock = 0.0;      // seconds
    double motorPhase = 0.0; // radians, the vibes' motor
    // The part's rows the pictures show.
    std::array<float, 9> drawbars {}; // 16' first, 0..8
    int material = 0;                 // mallet material choice
    float motorDepth = 0.0f;
    int pickup = 0;                   // clav pickup choice
};

/** Draws engine 0..5 (TINE, REED, DRAWBAR, MALLET, CLAV, STRINGS); others draw nothing. */
void paintEnginePicture (juce::Graphics& g, int engine, const EnginePicture& picture);

} // namespace sv
