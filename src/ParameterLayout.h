#pragma once

// The instrument's parameters as the host sees them: one host parameter per
// row of the table, in row order, grouped by section, each showing the
// panel's own text for its value.

#include <juce_audio_processors/juce_audio_processors.h>

namespace sv
{

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

} // namespace sv
