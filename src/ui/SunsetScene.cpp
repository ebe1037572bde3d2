/*
 * Paints the still sunset in view units as a fixed stack of layers, back to front, each placed
 * from the SunsetGeometry it is given. paintSunsetScene makes one juce::Random from a fixed seed
 * and passes it first to the stars, then to the clouds, so every star and streak position depends
 * on how many draws come before it. Later layers cover earlier ones: the sea hides the glow's
 * lower half, the key, bridge and near palm stand over the sea, and the vignettes darken
 * everything last. Nothing is kept between calls, so each call draws the same picture for the same
 * size.
 */
#include "ui/SunsetScene.h"

#include <array>
#include <cmath>

#include "ui/Theme.h"

namespace sv
{

namespace
{
using Point = juce::Point<float>;
constexpr float kPi = juce::MathConstants<float>::pi;

// Stars and cloud streaks come from one seeded sequence, so the sky is the
// same on every run and every machine.
constexpr juce::int64 kSkySeed = 106;
constexpr int kStars = 46;
constexpr float kStarDiameter = 1.2f;
// For h = 300 the horizon is at 210 and stars fall between 0 and 88.2 units down.
constexpr float kStarBand = 0.42f; // stars fill the top of the sky, a share of the horizon height

struct CloudStreak
{
    juce::uint8 alpha;
    float thickness;
    float height; // share of the horizon height
};
// Lower streaks are thicker and more opaque; heights run from 0.38 to 0.83 of the horizon height.
constexpr std::array<CloudStreak, 6> kClouds { {
    { 0x1A, 2.0f, 0.38f }, { 0x26, 2.6f, 0.47f }, { 0x33, 3.2f, 0.56f },
    { 0x40, 3.8f, 0.65f }, { 0x4C, 4.4f, 0.74f }, { 0x59, 5.0f, 0.83f },
} };

// The sun's lower half is cut by gaps of growing height, further apart each time.
constexpr std::array<float, 7> kSunGapHeights { 1.2f, 2.45f, 3.7f, 4.95f, 6.2f, 7.45f, 8.7f };
constexpr std::array<float, 6> kSunGapSteps { 7.2f, 7.9f, 8.6f, 9.3f, 10.0f, 10.7f };

constexpr juce::uint32 kFarKey = 0xE6120D1C, kBridge = 0xFF120D1C, kPalm = 0xFF0A0811;

// A small palm's fronds from the top of its trunk: control x offset a, end x
// offset b, extra droop c.
struct FrondShape
{
    float a, b, c;
};
constexpr std::array<FrondShape, 5> kSmallFronds { {
    { -2.9631f, -4.9384f, 0.1564f }, { -1.8573f, -3.0955f, 0.7853f }, { 0.2354f, 0.3923f, 0.9969f },
    { 2.203f, 3.6716f, 0.6788f },    { 3.0f, 5.0f, 0.0f },
} };
constexpr std::array<float, 3> kSmallPalms { 0.86f, 0.885f, 0.93f }; // shares of the width

// The quadratic Bezier point at t; t = 0.5 gives 0.25·p0 + 0.5·p1 + 0.25·p2.
Point quadraticAt (Point p0, Point p1, Point p2, float t)
{
    const float s = 1.0f - t;
    return p0 * (s * s) + p1 * (2.0f * s * t) + p2 * (t * t);
}

void strokeQuadratic (juce::Graphics& g, Point from, Point control, Point to, const juce::PathStrokeType& stroke)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.quadraticTo (control, to);
    g.strokePath (path, stroke);
}

void fillQuad (juce::Graphics& g, Point a, Point b, Point c, Point d)
{
    juce::Path path;
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    path.lineTo (d);
    path.closeSubPath();
    g.fillPath (path);
}

void paintSky (juce::Graphics& g, const SunsetGeometry& s)
{
    const float hy = s.horizon();
    // A vertical gradient with the theme's sky sampled at eight evenly spaced stops from the top
    // (0) to the horizon (1).
    juce::ColourGradient gradient (theme::sky (0.0f), 0.0f, 0.0f, theme::sky (1.0f), 0.0f, hy, false);
    for (int k = 1; k < 8; ++k)
        gradient.addColour (k / 8.0, theme::sky ((float) k / 8.0f));
    g.setGradientFill (gradient);
    // One unit past the horizon, so the sea drawn later overlaps the sky's edge.
    g.fillRect (0.0f, 0.0f, s.w, hy + 1.0f);
}

void paintStars (juce::Graphics& g, const SunsetGeometry& s, juce::Random& random)
{
    const float band = s.horizon() * kStarBand;
    for (int i = 0; i < kStars; ++i)
    {
        // One draw per statement: the order of draws is the sky's identity.
        const float x = random.nextFloat() * s.w;
        const float y = random.nextFloat() * band;
        // 0.15 to 0.55 at the top of the band, falling to 0.15 at its bottom.
        const float alpha = 0.15f + random.nextFloat() * 0.4f * (1.0f - y / band); // dimmer near the glow
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (x - kStarDiameter / 2, y - kStarDiameter / 2, kStarDiameter, kStarDiameter);
    }
}

void paintClouds (juce::Graphics& g, const SunsetGeometry& s, juce::Random& random)
{
    for (const auto& cloud : kClouds)
    {
        // Each streak sits at its share of the horizon height plus up to 6 units of jitter.
        const float y = cloud.height * s.horizon() + random.nextFloat() * 6.0f;
        // Centres fall between 0.15 and 0.9 of the width and widths between 0.18 and 0.4, so a
        // streak may run past the right edge.
        const float centre = (0.15f + random.nextFloat() * 0.75f) * s.w;
        const float width = (0.18f + random.nextFloat() * 0.22f) * s.w;
        g.setColour (theme::flamingo.withAlpha (cloud.alpha));
        g.fillRoundedRectangle (centre - width / 2, y - cloud.thickness / 2, width, cloud.thickness, 2.0f);
    }
}

void paintSunGlow (juce::Graphics& g, const SunsetGeometry& s)
{
    const auto c = s.sunCentre();
    // Radial, from alpha 0x73 at the sun's centre to clear at 3.2 sun radii.
    const float r = 3.2f * s.sunRadius();
    g.setGradientFill (juce::ColourGradient (theme::sun.withAlpha ((juce::uint8) 0x73), c, theme::sun.withAlpha (0.0f),
                                             c.translated (r, 0.0f), true));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
}

void paintSunGaps (juce::Graphics& g, const SunsetGeometry& s, juce::Rectangle<float> disc)
{
    const float hy = s.horizon();
    // Gaps start just below the centre. For h = 300: radius 99, horizon 210, centre 182.28, so
    // gaps start at 187.23, 194.43 and 202.33, and the next would start at 210.93, past the
    // horizon, so three are drawn.
    float y = s.sunCentre().y + 0.05f * s.sunRadius();
    for (size_t i = 0; i < kSunGapHeights.size() && y < hy; ++i)
    {
        const float height = kSunGapHeights[i];
        // Coloured like the sky at the gap's mid-height, as a share of the horizon height.
        g.setColour (theme::sky ((y + height / 2) / hy)); // the sky behind the gap shows through
        g.fillRect (disc.getX(), y, disc.getWidth(), height);
        y += i < kSunGapSteps.size() ? kSunGapSteps[i] : s.h; // no band after the last
    }
}

void paintSunDisc (juce::Graphics& g, const SunsetGeometry& s)
{
    const auto c = s.sunCentre();
    const float r = s.sunRadius();
    const juce::Rectangle<float> disc (c.x - r, c.y - r, 2 * r, 2 * r);

    // Restores the clip on return, so later layers are not limited to the disc.
    juce::Graphics::ScopedSaveState saved (g);
    // The gaps cut the disc only, and the sea hides its lower part.
    juce::Path aboveSea, inDisc;
    aboveSea.addRectangle (0.0f, 0.0f, s.w, s.horizon());
    inDisc.addEllipse (disc);
    g.reduceClipRegion (aboveSea);
    g.reduceClipRegion (inDisc);

    // A vertical gradient over the disc's own height, with a middle stop at 0.5.
    juce::ColourGradient gradient (juce::Colour (0xFFFFE9A6), c.x, disc.getY(), juce::Colour (0xFFFF5F5A), c.x,
                                   disc.getBottom(), false);
    gradient.addColour (0.5, juce::Colour (0xFFFFA94D));
    g.setGradientFill (gradient);
    g.fillEllipse (disc);
    paintSunGaps (g, s, disc);
}

void paintSea (juce::Graphics& g, const SunsetGeometry& s)
{
    const float hy = s.horizon();
    juce::ColourGradient gradient (juce::Colour (0xFF5C3A63), 0.0f, hy, juce::Colour (0xFF07141A), 0.0f, s.h, false);
    gradient.addColour (0.25, juce::Colour (0xFF2A2A4A));
    gradient.addColour (0.6, juce::Colour (0xFF0E2030));
    g.setGradientFill (gradient);
    g.fillRect (0.0f, hy, s.w, s.h - hy);

    g.setColour (theme::sun.withAlpha ((juce::uint8) 0x80));
    // A one-unit line centred on the horizon.
    g.fillRect (0.0f, hy - 0.5f, s.w, 1.0f);
}

void paintSmallPalm (juce::Graphics& g, const SunsetGeometry& s, float p)
{
    const float hy = s.horizon();
    const Point foot (p * s.w, hy - 4.0f);
    // Palms at 0.86, 0.885 and 0.93 of the width have tops 13, 14.5 and 17.2 units above the
    // horizon; feet stand 4 above it.
    const Point top (p * s.w + 1.0f, hy - 13.0f - 60.0f * (p - 0.86f)); // further palms stand taller
    g.drawLine ({ foot, top }, 0.9f);

    const juce::PathStrokeType stroke (0.8f);
    for (const auto& frond : kSmallFronds)
        strokeQuadratic (g, top, top.translated (frond.a, -2.0f), top.translated (frond.b, 2.0f + frond.c), stroke);
}

void paintFarKey (juce::Graphics& g, const SunsetGeometry& s)
{
    const float hy = s.horizon(), w = s.w;
    juce::Path land;
    land.startNewSubPath (0.8f * w, hy);
    land.quadraticTo (0.86f * w, hy - 5.0f, 0.95f * w, hy - 4.0f);
    land.lineTo (w, hy - 3.0f);
    land.lineTo (w, hy);
    land.closeSubPath();
    g.setColour (juce::Colour (kFarKey));
    g.fillPath (land);

    for (float p : kSmallPalms)
        paintSmallPalm (g, s, p);
}

/** The bridge runs from beyond the left edge down to the far key; u is 0..1 along it. */
struct Bridge
{
    float hy, length;
    // x runs from -10 at u = 0 to length - 10 at u = 1, which paintBridge makes 0.84 of the width;
    // y falls from 13 to 4 units above the horizon.
    float x (float u) const noexcept { return length * u - 10.0f; }
    float y (float u) const noexcept { return hy - 13.0f + 9.0f * u; }
    Point at (float u, float dy = 0.0f) const noexcept { return { x (u), y (u) + dy }; }
};

void paintBridgeDecks (juce::Graphics& g, const Bridge& b)
{
    // The span between 0.58 and 0.615 has fallen: two decks, each with its rail.
    fillQuad (g, b.at (0.0f), b.at (0.58f), b.at (0.58f, 2.24f), b.at (0.0f, 3.4f));
    g.drawLine ({ b.at (0.0f, -2.0f), b.at (0.58f, -2.0f) }, 0.6f);
    fillQuad (g, b.at (0.615f), b.at (1.0f), b.at (1.0f, 1.4f), b.at (0.615f, 2.17f));
    g.drawLine ({ b.at (0.615f, -2.0f), b.at (1.0f, -2.0f) }, 0.6f);
}

void paintBridgePiers (juce::Graphics& g, const Bridge& b)
{
    constexpr float kSpacing = 0.028f; // along u, shrinking towards the far end
    const juce::PathStrokeType archStroke (0.7f);
    // The step shrinks from 0.028 at u = 0 to 0.0126 at u = 1, so piers crowd together in the
    // distance.
    for (float u = 0.0f; u < 1.0f; u += kSpacing * (1.0f - 0.55f * u))
    {
        // Slightly wider than the deck gap (0.58 to 0.615), so no pier stands at either broken
        // end.
        if (u > 0.575f && u < 0.62f)
            continue; // the broken span has no piers

        // Piers thin from 2.6 to 1.0 units and reach from the deck into the sea, ending 9 below
        // the horizon near the viewer and 1 below at the far end.
        const float width = 2.6f - 1.6f * u;
        const float bottom = b.hy + 9.0f - 8.0f * u;
        g.fillRect (b.x (u) - width / 2, b.y (u), width, bottom - b.y (u));

        // Arches hang under only the nearer part, each from 3 units below the deck at one pier
        // towards the next, dipping 8 - 6u below the deck.
        if (u < 0.45f)
        {
            const float next = b.x (u + kSpacing);
            strokeQuadratic (g, b.at (u, 3.0f), { (b.x (u) + next) / 2, b.y (u) + 8.0f - 6.0f * u },
                             { next, b.y (u) + 3.0f }, archStroke);
        }
    }
}

void paintBridge (juce::Graphics& g, const SunsetGeometry& s)
{
    const Bridge bridge { s.horizon(), 0.84f * s.w + 10.0f };
    g.setColour (juce::Colour (kBridge));
    paintBridgeDecks (g, bridge);
    paintBridgePiers (g, bridge);
}

void paintNearPalm (juce::Graphics& g, const SunsetGeometry& s)
{
    const float x = 0.965f * s.w, hy = s.horizon();
    const Point crown (x - 36.0f, 0.22f * s.h);
    g.setColour (juce::Colour (kPalm));

    juce::Path trunk;
    // Starts 4 units below the view so the rounded cap is out of sight.
    trunk.startNewSubPath (x, s.h + 4.0f);
    trunk.cubicTo ({ x - 6.0f, hy }, { x - 22.0f, 0.45f * s.h }, crown);
    g.strokePath (trunk, juce::PathStrokeType (5.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const juce::PathStrokeType frondStroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (int k = 0; k < 9; ++k)
    {
        // Nine directions spaced 2π/9 apart around the crown, offset from -π by 0.3 radians.
        const float a = -kPi + 0.3f + 2.0f * kPi * (float) k / 9.0f;
        // Lengths range between 24 and 44 units.
        const float len = 34.0f + 10.0f * std::sin (1.7f * (float) k); // uneven fronds look grown
        const Point control (crown.x + 0.5f * len * std::cos (a), crown.y + 0.3f * len * std::sin (a) - 6.0f);
        // The end drops a further 0.35 of the length, so every frond droops.
        const Point end (crown.x + len * std::cos (a), crown.y + 0.55f * len * std::sin (a) + 0.35f * len);
        strokeQuadratic (g, crown, control, end, frondStroke);

        // Five leaflet pairs at t = 1/6 to 5/6 along the frond, each leaf 5 units down and splayed
        // 0.9 radians either side of the frond's direction.
        for (int j = 1; j <= 5; ++j)
        {
            const auto p = quadraticAt (crown, control, end, (float) j / 6.0f);
            g.drawLine ({ p, { p.x + 6.0f * std::cos (a + 0.9f), p.y + 5.0f } }, 1.1f);
            g.drawLine ({ p, { p.x + 6.0f * std::cos (a - 0.9f), p.y + 5.0f } }, 1.1f);
        }
    }
}

void paintVignettes (juce::Graphics& g, const SunsetGeometry& s)
{
    const juce::Rectangle<float> all (0.0f, 0.0f, s.w, s.h);
    // Radial from the point at half the width and 0.45 of the height, clear there and alpha 0x73
    // at the distance to the bottom-left corner, so the edges and corners darken most.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, s.w / 2, 0.45f * s.h,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x73), 0.0f, s.h, true));
    g.fillRect (all);
    // Darker on the left, where the sign and the name stand.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x8C), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, s.w / 2, 0.0f, false));
    g.fillRect (all);
}
} // namespace

void paintSunsetScene (juce::Graphics& g, const SunsetGeometry& geometry)
{
    // Seeded afresh on every call, so repeated renders at any size draw the same stars and clouds.
    juce::Random random (kSkySeed);
    paintSky (g, geometry);
    paintStars (g, geometry, random);
    paintClouds (g, geometry, random);
    paintSunGlow (g, geometry);
    paintSunDisc (g, geometry);
    paintSea (g, geometry);
    paintFarKey (g, geometry);
    paintBridge (g, geometry);
    paintNearPalm (g, geometry);
    paintVignettes (g, geometry);
}

} // namespace sv
