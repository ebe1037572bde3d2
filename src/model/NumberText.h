#pragma once

// Numbers read from text that came from outside the program (patch files,
// host state, the settings file). The framework's own readers accumulate
// exponents and digits in a plain int, which overflows (undefined behaviour)
// on texts such as "1e99999999999"; these never do.
//
// Both read a leading number the way the framework's readers do, so files
// written by earlier versions load the same: leading blanks are skipped, a
// sign may precede the digits, anything after the number is ignored, and a
// text that starts with no number reads as 0.

#include <juce_core/juce_core.h>

namespace sv
{

/** The leading decimal number of the text. Beyond the range of a double the
    result is +-infinity (or 0 for vanishingly small values); "inf" and "nan"
    read as such. Callers sanitise what they store. */
double parseNumber (const juce::String& text) noexcept;

/** The leading whole number of the text ("12.7" reads as 12), saturated to
    the range of int instead of wrapping. */
int parseInteger (const juce::String& text) noexcept;

} // namespace sv
