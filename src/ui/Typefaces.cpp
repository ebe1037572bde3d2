#include "ui/Typefaces.h"

namespace sv::typefaces
{

// Placeholder until the typefaces are embedded: the framework's default sans.
juce::Typeface::Ptr get (Face)
{
    return juce::Typeface::createSystemTypefaceFor (juce::Font());
}

} // namespace sv::typefaces
