#pragma once

// The typefaces the editor draws with, compiled into the program. On Linux
// the framework matches a family name exactly and draws nothing at all when
// it is missing, so the editor never asks the system for a font by name.

#include <juce_graphics/juce_graphics.h>

namespace sv::typefaces
{

enum class Face
{
    text,     ///< running text, values (humanist, medium)
    textBold, ///< the same, demi-bold
    light,    ///< large light text (humanist, ultra light)
    caps,     ///< captions and button labels (geometric, medium)
    display,  ///< title and large display text (geometric, heavy)
};

/** The typeface for a role; never null. Thread-safe; each is loaded once. */
juce::Typeface::Ptr get (Face face);

} // namespace sv::typefaces
