#pragma once

// Pictures of the control surface's sixteen OLED screens, for looking at the
// screens without the hardware.

#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "surface/OledCanvas.h"

class SorvaneProcessor;

namespace sv::render
{

/** Renders the sixteen screens over the processor as it stands (its patch,
    focus and surface position) and writes them into folder, created when
    missing, as screen-00.png ... screen-15.png, each OLED pixel a 4 x 4 block. */
bool writeScreens (SorvaneProcessor& processor, const juce::File& folder, juce::String& error);

/** Writes the given canvases into folder as writeScreens does, screen-00.png onwards. */
bool writeCanvases (const std::vector<const OledCanvas*>& screens, const juce::File& folder, juce::String& error);

/** Makes folder when it is missing; a file standing where it or a parent
    should be is named in the error. */
bool makeFolder (const juce::File& folder, juce::String& error);

/** Writes image as a PNG file through a temporary sibling and one rename, so
    an earlier picture stays whole when the write fails. */
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);

} // namespace sv::render
