#include "ui/SunsetView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/Params.h"
#include "model/Patch.h"
#include "model/PatchLibrary.h"
#include "ui/DevicePixels.h"
#include "ui/SunsetScene.h"
#include "ui/Theme.h"

namespace sv
{

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

constexpr double kIdleShimmerHz = 0.7;   // the water still moves a little with the tremolo off
constexpr float kLevelResponse = 6.0f;   // 1/s: the sun's pulse follows the output within about 1/6 s
constexpr float kFadePerSecond = 2.5f;   // a new patch's sign settles in 0.4 s
constexpr float kRescaleTolerance = 0.05f; // pixels per unit; smaller changes keep the old image

// The sign drops this far into place while it fades in; units.
constexpr float kSignTop = 34.0f, kSignDrop = 10.0f;
constexpr float kSignX = 30.0f, kSignW = 54.0f, kSignH = 46.0f;
constexpr float kTextX = 100.0f; // category line, name and place line start here

constexpr int kPathStrokes = 18;
constexpr int kSparkles = 10;

struct Gull
{
    float speed;  // units per second, right to left
    float offset; // units along the flight, so the three never fly together
    float height; // share of the view's height
    float flapHz;
};
constexpr std::array<Gull, 3> kGulls { { { 9.0f, 0.0f, 0.16f, 3.2f },
                                         { 11.0f, 70.0f, 0.23f, 3.6f },
                                         { 13.0f, 140.0f, 0.30f, 4.0f } } };
constexpr juce::uint32 kGullColour = 0xD9140F1F;

juce::String placeTextFor (const PatchIdentity& patch, bool comparing, bool edited)
{
    juce::String text = patch.index < 0 ? juce::String ("not stored")
                                        : juce::String (patch.index + 1) + " of "
                                              + juce::String (PatchLibrary::get().count (patch.category));
    if (comparing)
        text << "   COMPARING";
    else if (edited)
        text << "   EDITED";
    return text;
}

void paintSunPath (juce::Graphics& g, const SunsetGeometry& s, double phase, float level, float sway)
{
    for (int k = 0; k < kPathStrokes; ++k)
    {
        const float t = (float) k / (float) (kPathStrokes - 1); // 0 at the horizon, 1 at the bottom
        const float width = (6.0f + 58.0f * t) * (0.55f + 0.45f * (float) std::sin (1.9 * k + phase));
        const float centre = 0.7f * s.w + 3.0f * (float) std::sin (0.5 * phase + k) + sway * (t + 0.3f);
        const float top = s.horizon() + 3.0f + t * t * (0.3f * s.h - 5.0f);
        g.setColour (theme::sun.withAlpha ((0.55f - 0.35f * t) * (0.6f + 0.4f * level)));
        g.fillRoundedRectangle (centre - width / 2, top, width, 1.4f + 1.4f * t, 0.8f);
    }
}

void paintSparkles (juce::Graphics& g, const SunsetGeometry& s, double phase)
{
    for (int k = 0; k < kSparkles; ++k)
    {
        const float v = std::max ((float) std::sin (0.37 * phase + 2.3 * k), 0.0f);
        if (v < 0.6f)
            continue; // each sparkle shows only near the crest of its own slow wave
        const float x = 0.7f * s.w + 80.0f * std::sin (12.9898f * (float) k);
        const float y = s.horizon() + 8.0f + (float) ((37 * k) % 40);
        g.setColour (juce::Colours::white.withAlpha ((v - 0.6f) * 1.2f));
        g.fillEllipse (x - 1.0f, y - 0.5f, 2.0f, 1.0f);
    }
}

void paintGulls (juce::Graphics& g, const SunsetGeometry& s, double clock)
{
    g.setColour (juce::Colour (kGullColour));
    const juce::PathStrokeType stroke (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    for (size_t k = 0; k < kGulls.size(); ++k)
    {
        const auto& gull = kGulls[k];
        const float x = 1.05f * s.w - (float) std::fmod (clock * gull.speed + gull.offset, 1.25 * s.w);
        const float y = gull.height * s.h + 3.0f * (float) std::sin (0.5 * clock + (double) k);
        const float f = 2.2f * (float) std::sin (gull.flapHz * clock + (double) k); // wing tips rise and fall
        juce::Path bird;
        bird.startNewSubPath (x - 6.0f, y - f);
        bird.quadraticTo (x - 3.0f, y - 2.5f - 0.3f * f, x, y);
        bird.quadraticTo (x + 3.0f, y - 2.5f - 0.3f * f, x + 6.0f, y - f);
        g.strokePath (bird, stroke);
    }
}
} // namespace

SunsetView::SunsetView (EditorHost& editorHost)
    : host (editorHost),
      lastGeneration (editorHost.currentPatchGeneration()) // the patch loaded when the window opens shows settled
{
    setOpaque (true);
}

void SunsetView::tick (double dt)
{
    clock += dt;

    const float rms = host.outputReadings().rms;
    const float target = std::isfinite (rms) ? std::min (rms * 4.0f, 1.0f) : 0.0f;
    level += (target - level) * std::min (kLevelResponse * (float) dt, 1.0f);

    const int base = std::clamp (host.focusPart(), 0, 1) * kPartParams;
    const bool tremolo = host.getValue (base + local::trem_on) > 0.5f;
    phase += dt * kTwoPi * (tremolo ? (double) host.getValue (base + local::trem_rate) : kIdleShimmerHz);

    const auto generation = host.currentPatchGeneration();
    if (generation != lastGeneration)
    {
        lastGeneration = generation;
        fade = 0.0f;
    }
    fade = std::min (fade + kFadePerSecond * (float) dt, 1.0f);

    juce::RectangleList<int> shown (getLocalBounds());
    shown.subtract (covered);
    for (const auto& area : shown)
        repaint (area);
}

void SunsetView::setRenderScale (float pixelsPerUnit)
{
    renderScale = pixelsPerUnit > 0.0f ? pixelsPerUnit : 1.0f;
}

float SunsetView::signTop() const noexcept { return kSignTop + kSignDrop * (1.0f - fade); }
float SunsetView::signOpacity() const noexcept { return 0.25f + 0.75f * fade; }

juce::Rectangle<float> SunsetView::signArea() const noexcept
{
    // The sign and the name together, however short the name.
    const float right = std::max (0.6f * (float) getWidth() + 99.0f, kSignX + kSignW);
    return { kSignX, signTop(), right - kSignX, 59.0f };
}

juce::String SunsetView::placeText() const
{
    return placeTextFor (host.currentPatch(), host.isComparing(), host.isEdited());
}

float SunsetView::physicalScale() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return renderScale;

    // On screen: the display's density times the window's desktop scale times
    // any scaling of the editor inside it (the whole panel scales as one).
    juce::AffineTransform transform;
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
    {
        transform = transform.followedBy (c->getTransform());
        if (c->isOnDesktop())
            transform = transform.scaled (c->getDesktopScaleFactor());
    }
    return (float) peer->getPlatformScaleFactor() * std::sqrt (std::abs (transform.getDeterminant()));
}

void SunsetView::renderBackground (float scale)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const int pw = std::max (1, juce::roundToInt (w * scale)), ph = std::max (1, juce::roundToInt (h * scale));
    background = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
    backgroundScale = scale;
    ++renders;

    juce::Graphics g (background);
    g.addTransform (juce::AffineTransform::scale ((float) pw / std::max (w, 1.0f), (float) ph / std::max (h, 1.0f)));
    paintSunsetScene (g, { w, h });
}

void SunsetView::resized()
{
    backgroundScale = 0.0f; // the scene depends on the size: draw it again at the next paint
}

void SunsetView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const float scale = physicalScale();
    if (backgroundScale <= 0.0f || std::abs (scale - backgroundScale) > kRescaleTolerance)
        renderBackground (scale);
    // At the scale it was made for the scene is a plain copy; within the
    // tolerance (a window being resized) it is stretched over the view.
    drawAtDevicePixels (g, background, backgroundScale);

    paintMovingLayers (g);
    const auto patch = host.currentPatch();
    paintSign (g, patch);
    paintTexts (g, patch);
}

void SunsetView::paintMovingLayers (juce::Graphics& g) const
{
    const SunsetGeometry s { (float) getWidth(), (float) getHeight() };

    if (level > 0.01f)
    {
        // The sun swells with the output level.
        const auto c = s.sunCentre();
        const float r = 2.0f * s.sunRadius();
        g.setGradientFill (juce::ColourGradient (theme::sun.withAlpha (0.22f * level), c, theme::sun.withAlpha (0.0f),
                                                 c.translated (r, 0.0f), true));
        g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    }

    // The reflection sways with the rotary's horn while the rotary is on.
    const float sway = host.getValue (row::ro_on) > 0.5f ? 6.0f * std::sin (host.engineReadings().hornAngle) : 0.0f;
    paintSunPath (g, s, phase, level, std::isfinite (sway) ? sway : 0.0f);
    paintSparkles (g, s, phase);
    paintGulls (g, s, clock);
}

void SunsetView::paintSign (juce::Graphics& g, const PatchIdentity& patch) const
{
    const float alpha = signOpacity(), top = signTop();
    const int category = std::clamp (patch.category, 0, kNumCategories - 1);

    g.setColour (juce::Colours::black.withAlpha (0.35f * alpha));
    g.fillRoundedRectangle (kSignX + 1.5f, top + 2.0f, kSignW, kSignH, 5.0f);
    g.setColour (theme::signGreen.withAlpha (alpha));
    g.fillRoundedRectangle (kSignX, top, kSignW, kSignH, 5.0f);

    const auto white = juce::Colours::white.withAlpha (0.9f * alpha);
    g.setColour (white);
    g.drawRoundedRectangle (kSignX + 2.5f, top + 2.5f, kSignW - 5.0f, kSignH - 5.0f, 3.5f, 1.2f);

    g.setFont (theme::caps (8.0f));
    g.drawText (category == kUserCategory ? "YOURS" : "MILE", juce::Rectangle<float> (kSignX, top + 4.0f, kSignW, 14.0f),
                juce::Justification::centred, false);

    // The user's own category has no mile of its own.
    juce::String mile (kCategoryMile[(size_t) category]);
    if (mile.isEmpty())
        mile = "MY";
    g.setFont (theme::display (mile.length() >= 4 ? 17.0f : 22.0f));
    g.drawText (mile, juce::Rectangle<float> (kSignX, top + 15.0f, kSignW, 27.0f), juce::Justification::centred, false);
}

void SunsetView::paintTexts (juce::Graphics& g, const PatchIdentity& patch) const
{
    const float alpha = signOpacity(), top = signTop(), nameWidth = 0.6f * (float) getWidth();
    const auto category = (size_t) std::clamp (patch.category, 0, kNumCategories - 1);

    g.setFont (theme::caps (9.5f));
    g.setColour (theme::text.withAlpha (0.55f * alpha));
    g.drawText (juce::String (kCategoryNames[category]).toUpperCase() + "   " + kCategoryBlurb[category],
                juce::Rectangle<float> (kTextX, top - 1.0f, 560.0f, 14.0f), juce::Justification::centredLeft, false);

    g.setFont (theme::display (46.0f));
    g.setColour (juce::Colours::black.withAlpha (0.4f * alpha));
    g.drawText (patch.name, juce::Rectangle<float> (kTextX + 0.5f, top + 11.0f, nameWidth, 50.0f),
                juce::Justification::centredLeft, true);
    g.setColour (theme::text.withAlpha (alpha));
    g.drawText (patch.name, juce::Rectangle<float> (kTextX - 1.0f, top + 9.0f, nameWidth, 50.0f),
                juce::Justification::centredLeft, true);

    // Warm while the sound differs from the stored patch, so unsaved work stands out.
    const bool comparing = host.isComparing(), edited = host.isEdited();
    g.setFont (theme::caps (9.0f));
    g.setColour (comparing || edited ? theme::sun.withAlpha (alpha) : theme::text.withAlpha (0.45f * alpha));
    g.drawText (placeTextFor (patch, comparing, edited), juce::Rectangle<float> (kTextX, top + 58.0f, 400.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void SunsetView::mouseUp (const juce::MouseEvent& e)
{
    // A little slack around the sign, so a hurried click still opens the browser.
    if (signArea().expanded (8.0f).contains (e.position) && onClick)
        onClick();
}

} // namespace sv
