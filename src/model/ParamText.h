#pragma once

// How parameter values read as text: on the OLED screens, in the editor and
// in the host's own parameter list. One formatter for every place.

#include <juce_core/juce_core.h>

#include "model/Params.h"

namespace sv
{

/** The one formatter of displayed values; compact is for the 128-pixel screens. */
juce::String formatValue (const ParamInfo& info, float value, bool compact);
juce::String noteName (int note);
/** Drops trailing zeros after a decimal point, then a trailing point. */
juce::String trimZeros (const juce::String& text);

} // namespace sv
