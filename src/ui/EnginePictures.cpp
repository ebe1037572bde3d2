/*
 * Paints a small animated picture of one sound engine into the area an EnginePicture gives. The
 * dispatcher picks a painter by engine number 0..5. Each painter reads only the fields it needs
 * from the EnginePicture: the clock and level for motion, the drawbar settings, the mallet
 * material and motor, or the clav pickup. Part-coloured strokes use the shared kPartAlpha, and the
 * rest use faint theme colours.
 */
#include "ui/EnginePictures.h"

#include <algorithm>
#include <cmath>

#include "ui/Theme.h"

namespace sv
{

namespace
{
enum Engine
{
    tine = 0, reed, drawbar, mallet, clav, strings
};
enum Material
{
    vibes = 0, marimba
};
enum Pickup
{
    neck = 0, bridge, both, outOfPhase
};

constexpr juce::uint8 kPartAlpha = 0xD9;

// Amplitude times level times a sine of the clock. At level 0 nothing moves; at amplitude 1.6 and
// level 0.5 the swing is ±0.8 px.
float wobble (float amplitude, float level, double rate, double clock)
{
    return amplitude * level * (float) std::sin (rate * clock);
}

void paintTines (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    const auto pc = p.partColour.withAlpha (kPartAlpha);
    for (int i = 0; i < 8; ++i)
    {
        // Eight tines run from 4 px below the top to 4 px above the bottom. Their length falls
        // from 92 % to 43 % of the width, and each shakes at its own rate, 40 + 9i.
        const float ty = a.getY() + 4.0f + (a.getHeight() - 8.0f) * (float) i / 7.0f;
        const float len = (0.92f - 0.07f * (float) i) * a.getWidth(); // higher tines are shorter
        g.setColour (theme::text.withAlpha ((juce::uint8) 0x38));
        g.fillRoundedRectangle (a.getX() + 10.0f, ty - 1.6f, 0.55f * len, 3.2f, 1.6f);
        g.setColour (pc);
        g.drawLine (a.getX() + 10.0f, ty, a.getX() + 10.0f + len, ty + wobble (1.6f, p.level, 9.0 * i + 40.0, p.clock),
                    1.2f);
        g.setColour (theme::ivory.withAlpha ((juce::uint8) 0x8C));
        g.fillEllipse (a.getX() + 13.0f + len, ty - 2.5f, 5.0f, 5.0f);
    }
}

void paintReeds (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    g.setColour (theme::text.withAlpha ((juce::uint8) 0x2E));
    g.fillRoundedRectangle (a.getX(), a.getY() + 0.62f * a.getHeight(), a.getWidth(), 0.38f * a.getHeight(), 3.0f);

    g.setColour (p.partColour.withAlpha (kPartAlpha));
    for (int i = 0; i < 14; ++i)
    {
        // Fourteen reeds are spread between 6 px margins. Their length falls from 85 % to about 40
        // % of the height, and their tips wobble at rates 32 + 7i.
        const float rx = a.getX() + 6.0f + (a.getWidth() - 12.0f) * (float) i / 13.0f;
        g.drawLine (rx, a.getY(), rx + wobble (1.8f, p.level, 7.0 * i + 32.0, p.clock),
                    a.getY() + (0.85f - 0.035f * (float) i) * a.getHeight(), 2.0f);
    }
}

// The index must be 0..8, one entry per drawbar in the kCaps table.
juce::Colour drawbarCap (int i)
{
    // Brown for the sub-octaves, cream for the octaves, black for the mutations.
    constexpr juce::uint32 brown = 0xFF7A4A2A, cream = 0xFFE9E2D2, black = 0xFF222222;
    constexpr std::array<juce::uint32, 9> kCaps { brown, brown, cream, cream, black, cream, black, black, cream };
    return juce::Colour (kCaps[(size_t) i]);
}

void paintDrawbars (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    // Nine slots with eight 5 px gaps, so 9 × sw + 40 fills the width exactly.
    const float sw = (a.getWidth() - 40.0f) / 9.0f;
    const float travel = a.getHeight() - 8.0f;
    for (int i = 0; i < 9; ++i)
    {
        const float x = a.getX() + (float) i * (sw + 5.0f);
        const float raw = p.drawbars[(size_t) i];
        // A non-finite reading counts as 0; others are rounded and clamped to stops 0..8. The cap
        // is travel × v / 8 + 6 long, so stop 0 still shows a 6 px cap.
        const int v = std::clamp (std::isfinite (raw) ? juce::roundToInt (raw) : 0, 0, 8);
        g.setColour (theme::groove);
        g.fillRoundedRectangle (x, a.getY(), sw, a.getHeight(), 2.0f);

        const auto cap = drawbarCap (i);
        g.setColour (cap);
        g.fillRoundedRectangle (x + 1.0f, a.getY(), sw - 2.0f, travel * (float) v / 8.0f + 6.0f, 2.0f);

        // The marks are sw - 6 px wide, so a slot of 6 px or less has no room for them.
        if (sw <= 6.0f)
            continue; // too narrow for the markings
        g.setColour (cap.contrasting (0.6f).withAlpha ((juce::uint8) 0x80));
        for (int j = 1; j <= v; ++j)
            g.fillRect (x + 3.0f, std::floor (a.getY() + travel * (float) j / 8.0f), sw - 6.0f, 1.0f);
    }
}

void paintMallets (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    // Ten bars, each a tenth of the inner width less a 3 px gap. Their height shrinks along the
    // row.
    const float bw = (a.getWidth() - 8.0f) / 10.0f - 3.0f;
    const bool tubes = p.material == vibes || p.material == marimba;
    const bool motor = p.material == vibes && p.motorDepth > 0.01f;
    const float spin = std::abs ((float) std::cos (p.motorPhase)); // the vane seen edge-on twice a turn

    for (int i = 0; i < 10; ++i)
    {
        const float bx = a.getX() + 4.0f + (a.getWidth() - 8.0f) * (float) i / 10.0f;
        const float barH = 0.55f * (0.66f - 0.035f * (float) i) * a.getHeight();
        g.setColour (p.partColour.withAlpha (kPartAlpha));
        g.fillRoundedRectangle (bx, a.getY(), bw, barH, 2.0f);

        if (tubes)
        {
            g.setColour (theme::text.withAlpha ((juce::uint8) 0x33));
            g.fillRect (bx + 0.3f * bw, a.getY() + barH + 2.0f, 0.4f * bw, a.getHeight() - barH - 2.0f);
        }
        if (motor)
        {
            // The vane's width follows |cos| of the motor phase, centred on the bar, with at least
            // 0.8 px so the edge-on vane still shows.
            const float half = 0.5f * 0.5f * bw * spin;
            g.setColour (theme::ivory.withAlpha ((juce::uint8) 0xB2));
            g.fillRect (bx + 0.5f * bw - half, a.getY() + barH + 5.0f, std::max (0.5f * bw * spin, 0.8f), 1.5f);
        }
    }
}

void paintClav (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    g.setColour (theme::text.withAlpha ((juce::uint8) 0x8C));
    for (int i = 0; i < 9; ++i)
    {
        const float sy = a.getY() + 2.0f + (a.getHeight() - 4.0f) * (float) i / 8.0f;
        // Nine strings, each wobbling at its own rate, 50 + 11i.
        g.drawLine (a.getX(), sy, a.getRight(), sy + wobble (1.2f, p.level, 50.0 + 11.0 * i, p.clock), 0.9f);
    }

    // outOfPhase lights both pickups, exactly as both does.
    const bool neckOn = p.pickup == neck || p.pickup == both || p.pickup == outOfPhase;
    const bool bridgeOn = p.pickup == bridge || p.pickup == both || p.pickup == outOfPhase;
    const auto pickup = [&] (float share, bool inUse)
    {
        g.setColour (inUse ? p.partColour.withAlpha ((juce::uint8) 0xE6) : theme::textFaint.withAlpha ((juce::uint8) 0x80));
        // The pickups are 14 px wide and centred at 42 % and 80 % of the width. Each overhangs the
        // strings by 2 px at top and bottom.
        g.fillRoundedRectangle (a.getX() + share * a.getWidth() - 7.0f, a.getY() - 2.0f, 14.0f, a.getHeight() + 4.0f, 3.0f);
    };
    pickup (0.42f, neckOn);
    pickup (0.8f, bridgeOn);
}

void paintStringWaves (juce::Graphics& g, const EnginePicture& p)
{
    const auto a = p.area;
    constexpr std::array<double, 3> kSwayRates { 0.5, 0.7, 0.9 }; // radians per second, one per layer
    const auto frac = [] (float z) { return z - std::trunc (z); };

    for (int k = 0; k < 3; ++k)
    {
        const float base = a.getY() + 12.0f + (a.getHeight() - 12.0f) * (float) k / 2.0f;
        // Each layer is a sawtooth with 3 + k teeth. Its phase sways by at most 4 / width of a
        // tooth at that layer's own rate.
        const float sway = 4.0f * (float) std::sin (kSwayRates[(size_t) k] * p.clock) / a.getWidth();
        juce::Path wave;
        wave.startNewSubPath (a.getX(), base);
        for (int i = 0; i <= 60; ++i)
            wave.lineTo (a.getX() + a.getWidth() * (float) i / 60.0f,
                         base - 12.0f * frac ((float) (3 + k) * (float) i / 60.0f + sway)); // 3 + k teeth
        // Opacity rises with the layer and the level, capped at 1. Layer 0 at level 0 gives 0.35;
        // layer 2 at level 1 would give 1.15, so it is capped at 1.
        g.setColour (p.partColour.withAlpha (std::min (0.35f + 0.25f * (float) k + 0.3f * p.level, 1.0f)));
        g.strokePath (wave, juce::PathStrokeType (1.3f));
    }
}
} // namespace

// An engine number outside 0..5 paints nothing.
void paintEnginePicture (juce::Graphics& g, int engine, const EnginePicture& picture)
{
    switch (engine)
    {
        case tine:    paintTines (g, picture); break;
        case reed:    paintReeds (g, picture); break;
        case drawbar: paintDrawbars (g, picture); break;
        case mallet:  paintMallets (g, picture); break;
        case clav:    paintClav (g, picture); break;
        case strings: paintStringWaves (g, picture); break;
        default:      break;
    }
}

} // namespace sv
