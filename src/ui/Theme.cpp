/*
 * Maps indices to colours from fixed ARGB tables and builds the editor's fonts from the embedded
 * typefaces. Every table lookup goes through pick, which clamps the index, and sky blends between
 * adjacent stops. Every font helper goes through fromFace, which fetches the typeface for a role
 * and sets its height.
 */
#include "ui/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/Typefaces.h"

namespace sv::theme
{

namespace
{
    constexpr std::array<juce::uint32, 9> kSections {
        0xFFFF6F59, // UPPER (coral)
        0xFF2EC4B6, // LOWER (sea)
        0xFFE9DCC0, // KEYS
        0xFFFF8FA3, // TREMOLO (flamingo)
        0xFFFF9A3C, // AMP
        0xFFB98CFF, // MOD
        0xFFE0B55A, // ROTARY
        0xFF4AA8FF, // ECHO
        0xFFC4B8FF, // SPACE
    };

    constexpr std::array<juce::uint32, 8> kCategories {
        0xFF2EC4B6, 0xFF5AD1A0, 0xFFE0B55A, 0xFF4AA8FF, 0xFFFF9A3C, 0xFFFF6F59, 0xFFB98CFF, 0xFFFF8FA3,
    };

    constexpr juce::uint32 kDrawbarBrown = 0xFFB0703F, kDrawbarWhite = 0xFFF4EBD7, kDrawbarGrey = 0xFF8A8F94;
    constexpr std::array<juce::uint32, 9> kDrawbars {
        kDrawbarBrown, kDrawbarBrown, kDrawbarWhite, kDrawbarWhite, kDrawbarGrey,
        kDrawbarWhite, kDrawbarGrey,  kDrawbarGrey,  kDrawbarWhite,
    };

    constexpr std::array<juce::uint32, 8> kSky {
        0xFF0F1433, 0xFF23214F, 0xFF4A2A68, 0xFF86346F, 0xFFC8466A, 0xFFF26B5B, 0xFFFFA25A, 0xFFFFD189,
    };

    template <size_t N>
    juce::Colour pick (const std::array<juce::uint32, N>& table, int i)
    {
        // The index is clamped, so out-of-range input gets an end entry. For kSections, i = -2
        // gives entry 0 and i = 20 gives entry 8.
        return juce::Colour (table[(size_t) std::clamp (i, 0, (int) N - 1)]);
    }

    juce::Font fromFace (typefaces::Face face, float size)
    {
        return juce::Font (typefaces::get (face)).withHeight (size);
    }
} // namespace

juce::Colour section (int i) { return pick (kSections, i); }
juce::Colour category (int i) { return pick (kCategories, i); }
juce::Colour drawbarColour (int i) { return pick (kDrawbars, i); }

juce::Colour sky (float t)
{
    // A non-finite t is treated as 0, the night end. For example, t = 0.5 gives x = 3.5, which
    // blends stops 3 and 4 half and half.
    const float x = std::clamp (std::isfinite (t) ? t : 0.0f, 0.0f, 1.0f) * (float) (kSky.size() - 1);
    // Capping i at size - 2 keeps i + 1 in range when t = 1. Then x = 7 gives i = 6 with a
    // fraction of 1, which lands exactly on the last stop.
    const int i = std::min ((int) std::floor (x), (int) kSky.size() - 2);
    return juce::Colour (kSky[(size_t) i]).interpolatedWith (juce::Colour (kSky[(size_t) i + 1]), x - (float) i);
}

juce::Font font (float size, bool bold)
{
    return fromFace (bold ? typefaces::Face::textBold : typefaces::Face::text, size);
}

juce::Font caps (float size)
{
    // The extra kerning gives the caption style its wide letter spacing.
    return fromFace (typefaces::Face::caps, size).withExtraKerningFactor (0.16f);
}

juce::Font display (float size)
{
    return fromFace (typefaces::Face::display, size);
}

juce::Font light (float size)
{
    return fromFace (typefaces::Face::light, size);
}

} // namespace sv::theme
