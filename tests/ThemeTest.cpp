// The editor's theme: its tables and the sunset sky.

#include <gtest/gtest.h>

#include "GuiGoldenSupport.h"
#include "ui/Theme.h"

namespace
{
namespace theme = sv::theme;

TEST (Theme, IndexedColoursClampTheirIndex)
{
    EXPECT_EQ (theme::section (-3), theme::coral);
    EXPECT_EQ (theme::section (1), theme::sea);
    EXPECT_EQ (theme::section (12), juce::Colour (0xFFC4B8FF)); // SPACE
    EXPECT_EQ (theme::category (9), theme::category (7));
    EXPECT_EQ (theme::category (-1), juce::Colour (0xFF2EC4B6));
    EXPECT_EQ (theme::drawbarColour (0), theme::drawbarColour (1)) << "16' and 5 1/3' are both brown";
    EXPECT_EQ (theme::drawbarColour (2), theme::ivory);
    EXPECT_EQ (theme::drawbarColour (4), juce::Colour (0xFF8A8F94));
}

TEST (Theme, SkyRunsFromNightToGlowAndClampsOutside)
{
    EXPECT_EQ (theme::sky (-1.0f), juce::Colour (0xFF0F1433));
    EXPECT_EQ (theme::sky (0.0f), juce::Colour (0xFF0F1433));
    EXPECT_EQ (theme::sky (1.0f), juce::Colour (0xFFFFD189));
    EXPECT_EQ (theme::sky (2.0f), juce::Colour (0xFFFFD189));
    // 0.5 lies halfway between stops 3 and 4.
    EXPECT_EQ (theme::sky (0.5f), juce::Colour (0xFF86346F).interpolatedWith (juce::Colour (0xFFC8466A), 0.5f));
}

} // namespace
