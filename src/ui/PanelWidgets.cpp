/*
 * Draws and drives the panel widgets: OLED screens, pots, the encoder and panel buttons. Each
 * widget is polled through refresh(), reading the control surface and EditorHost and repainting
 * only on a change. The OLED copies the surface's published bytes into a 128-column pixel image,
 * and the knob eases its shown position toward the pot's value. Mouse input runs the other way:
 * widgets claim the controller, open undo steps and edit gestures through the host, and set values
 * via the surface or host.setValue. Drags and presses stay open until endDrag() or release(),
 * which the destructors and the next press also call.
 */
#include "ui/PanelWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "model/Choices.h"
#include "model/ParamText.h"
#include "model/Params.h"
#include "model/Patch.h"
#include "surface/Pages.h"
#include "surface/Surface.h"

namespace sv
{

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;
// A norm of 0 maps to -0.75π (about half past seven on a clock face), 0.5 to 0 (straight up) and 1
// to +0.75π (about half past four).
constexpr float kArcStart = -0.75f * kPi; // the knob's travel, radians clockwise from 12 o'clock
constexpr float kArcSweep = 1.5f * kPi;

// OLED glass.
const juce::Colour kUnlitPixel { 0xFF10161A };
const juce::Colour kBezelFill { 0xFF040607 };
const juce::Colour kBezelEdge { 0xFF2C3B41 };
const juce::Colour kGlass { 0xFF020202 };
constexpr float kGlowOpacity = 0.32f;

// Knobs and the encoder.
const juce::Colour kTrackInner { 0xFF1D2A30 };
const juce::Colour kBodyLight { 0xFF2B2622 };
const juce::Colour kBodyDark { 0xFF0C0B0A };
const juce::Colour kEncoderBodyLight { 0xFF2E2925 };
const juce::Colour kCapLight { 0xFFFBF5E8 };
const juce::Colour kCapDark { 0xFFC9BEA6 };
const juce::Colour kPointer { 0xFF2A2420 };
const juce::Colour kEncoderRim { 0xFF4A4440 };

// Panel buttons.
const juce::Colour kFaceTop { 0xFF27353B };
const juce::Colour kFaceBottom { 0xFF162025 };
const juce::Colour kFacePressedTop { 0xFF182227 };
const juce::Colour kFacePressedBottom { 0xFF1D282D };
const juce::Colour kButtonEdge { 0xFF35474E };
const juce::Colour kUnlitLed { 0xFF34454B };

/** The pot is shown as a marker only this far from the value: 2.5 of the controller's 127 steps. */
constexpr float kGhostDistance = 2.5f / 127.0f;
/** Knob easing: the share of the gap closed per refresh when not dragging, and where it snaps. */
constexpr float kEaseShare = 0.35f;
constexpr float kEaseSnap = 0.001f;
/** Wheel steps on a continuous knob, in normalised units. */
constexpr float kWheelStep = 0.02f, kFineWheelStep = 0.004f;

/** The point at radius r along angle a (clockwise from 12 o'clock). */
juce::Point<float> polar (float cx, float cy, float r, float a)
{
    // Angle 0 points up because screen y grows downward: a = 0 gives (cx, cy - r), and a = π/2
    // gives (cx + r, cy).
    return { cx + r * std::sin (a), cy - r * std::cos (a) };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float r, float from, float to, float thickness)
{
    juce::Path arc;
    // addCentredArc measures angles clockwise from 12 o'clock, the same convention as polar, so
    // arcs, pointers and markers line up.
    arc.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillDisc (juce::Graphics& g, float cx, float cy, float r)
{
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}

void fillShadedDisc (juce::Graphics& g, float cx, float cy, float r, juce::Colour light, juce::Point<float> lightAt,
                     juce::Colour dark, juce::Point<float> darkAt)
{
    // A radial gradient from lightAt to darkAt, clipped by the disc, gives a lit-from-above look.
    g.setGradientFill (juce::ColourGradient (light, lightAt, dark, darkAt, true));
    fillDisc (g, cx, cy, r);
}

/** The cream cap of knobs and encoder, radius u. */
void fillCap (juce::Graphics& g, float cx, float cy, float u)
{
    // The highlight sits up and to the left, the dark side down and to the right, matching the
    // knob bodies.
    fillShadedDisc (g, cx, cy, u, kCapLight, { cx - 0.35f * u, cy - 0.6f * u }, kCapDark, { cx + 0.4f * u, cy + u });
}

bool drawbarEngine (const SurfaceHost& host)
{
    // The focused part's engine row is rounded half away from zero and clamped into the engine
    // list before the comparison. A stored value slightly off a whole number therefore still
    // selects its engine.
    const float engine = host.getValue (host.focusPart() * kPartParams + local::engine);
    return std::clamp ((int) roundHalfAway (engine), 0, kNumEngineTypes - 1) == kDrawbar;
}
} // namespace

// ---- OledView ----------------------------------------------------------------------

OledView::OledView (EditorHost& editorHost, int screenIndex)
    : host (editorHost),
      screen (std::clamp (screenIndex, 0, Surface::kNumScreens - 1)),
      rows (screen == Surface::kMainScreen ? 64 : 32),
      pixelScale (screen == Surface::kCategoryScreen || screen == Surface::kPatchScreen ? 1.0f : 1.25f)
{
    // The main screen has 64 rows and the others 32. Category and patch screens draw one unit per
    // pixel, the rest 1.25, so the main screen is 160 x 80 inside its bezel.
    const int w = juce::roundToInt (128.0f * pixelScale), h = juce::roundToInt ((float) rows * pixelScale);
    setSize (w + 2 * kBezel, h + 2 * kBezel);

    // pixelImage holds one image pixel per display pixel and is scaled when painted. gridImage is
    // built once at display size with a dim square for every pixel, so unlit pixels still show
    // through the glass.
    pixelImage = juce::Image (juce::Image::ARGB, 128, rows, true, juce::SoftwareImageType());
    gridImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (gridImage);
        g.setColour (kUnlitPixel);
        // Each unlit square covers 70 % of the pixel pitch and is inset 0.25, leaving a dark gap
        // between neighbours; at scale 1.25 the squares are 0.875 wide.
        const float side = 0.7f * pixelScale;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 128; ++c)
                g.fillRect ((float) c * pixelScale + 0.25f, (float) r * pixelScale + 0.25f, side, side);
    }
    refresh();
}

void OledView::refresh()
{
    // The whole published buffer is copied into a local array, but only the first byteCount()
    // bytes are compared and kept.
    std::array<std::uint8_t, Surface::kPublishedBytes> bytes {};
    host.controlSurface().copyPublished (screen, bytes.data());
    const auto n = (size_t) byteCount();
    // When the bytes match the last ones nothing is redrawn, so an unchanged screen costs only a
    // copy and a compare per tick.
    if (std::memcmp (bytes.data(), lastBytes.data(), n) == 0)
        return;
    std::copy (bytes.begin(), bytes.begin() + (std::ptrdiff_t) n, lastBytes.begin());
    redrawPixels();
    // The cached painting is dropped so the next paint() rebuilds it from the new pixels.
    painted.invalidate();
    repaint();
}

void OledView::redrawPixels()
{
    // Page layout: byte c + (r / 8) * 128 holds column c of rows 8 (r / 8) .. +7, the lowest bit on top.
    const juce::Image::BitmapData data (pixelImage, juce::Image::BitmapData::writeOnly);
    for (int r = 0; r < rows; ++r)
    {
        // The main screen is a two-colour display: a yellow band of 16 rows above blue.
        const auto lit = rows == 64 ? (r < 16 ? theme::oledYellow : theme::oledBlue) : theme::oled;
        for (int c = 0; c < 128; ++c)
        {
            // For example, column 5, row 10 reads byte 5 + 128 = 133, bit 2.
            const bool on = ((lastBytes[(size_t) (c + (r / 8) * 128)] >> (r % 8)) & 1u) != 0;
            data.setPixelColour (c, r, on ? lit : juce::Colours::transparentBlack);
        }
    }
}

void OledView::paint (juce::Graphics& g)
{
    painted.paint (g, *this, [this] (juce::Graphics& pg) { paintScreen (pg); });
}

void OledView::paintScreen (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto inner = juce::Rectangle<float> ((float) kBezel, (float) kBezel, w - 2.0f * kBezel, h - 2.0f * kBezel);

    g.setColour (kBezelFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (kBezelEdge);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);

    g.setColour (kGlass);
    g.fillRect (inner);
    g.drawImage (gridImage, inner, juce::RectanglePlacement::stretchToFit);

    // The glow: the lit pixels smoothly enlarged a little beyond their place blur into a halo.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (kGlowOpacity);
    g.drawImage (pixelImage, inner.expanded (1.2f * pixelScale), juce::RectanglePlacement::stretchToFit);

    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Drawn again at full opacity with low-quality resampling, so each pixel stays a sharp block
    // over its blurred halo.
    g.drawImage (pixelImage, inner, juce::RectanglePlacement::stretchToFit);

    const float y0 = (float) kBezel;
    // A faint sheen over the top half of the glass fades from about 5 % white to nothing.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0D), (float) kBezel, y0,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), (float) kBezel,
                                             y0 + inner.getHeight() / 2.0f, false));
    g.fillRect (inner.withHeight (inner.getHeight() / 2.0f));
}

void OledView::mouseUp (const juce::MouseEvent& e)
{
    // A press that moved before release is not a click.
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void OledView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The raw wheel delta is passed on; the owner decides what it steps.
    if (onWheel)
        onWheel (wheel.deltaY);
}

// ---- KnobView ----------------------------------------------------------------------

KnobView::KnobView (EditorHost& editorHost, int potNumber, int knobDiameter, bool withLabel)
    : host (editorHost), pot (std::clamp (potNumber, 0, kNumPots - 1)), diameter (knobDiameter), showLabel (withLabel)
{
    refresh();
}

KnobView::~KnobView()
{
    // Closes any open edit gesture, so destroying the knob mid-drag never leaves the host with a
    // gesture begun.
    endDrag();
}

void KnobView::endDrag()
{
    dragging = false;
    // std::exchange sets gestureRow to -1 before the host call, so a second endDrag() ends nothing
    // twice.
    if (gestureRow >= 0)
        host.endEditGesture (std::exchange (gestureRow, -1));
}

void KnobView::refresh()
{
    const auto& surface = host.controlSurface();
    const int target = surface.potTarget (pot);
    const float newNorm = surface.potNorm (pot);

    // The controller pot's own position, while it stands apart from the value
    // and has not picked it up (in JUMP mode it takes the value at once).
    float newGhost = -1.0f;
    const int raw = surface.potRaw (pot);
    // A ghost needs four things: a real target row, a takeover mode other than JUMP, a known
    // hardware position (raw >= 0), and a pot that has not yet caught the value.
    if (target >= 0 && surface.takeover() != kTakeoverJump && raw >= 0 && ! surface.potCaught (pot))
    {
        const float d = (float) raw / 127.0f;
        // Raw 64 gives 0.504; against a value of 0.5 the gap is 0.004, below about 0.0197, so no
        // ghost shows. Raw 100 gives 0.787 and shows a marker.
        if (std::abs (d - newNorm) > kGhostDistance)
            newGhost = d;
    }

    juce::String newName;
    // Name precedence: an override wins, then the patch, mile and page targets, then blank for no
    // target. After that come the strip's fixed names, then front-pot names that depend on whether
    // the focused part uses the drawbar engine, and finally the parameter's short name.
    if (labelOverride.isNotEmpty())
        newName = labelOverride;
    else if (target == kPotPatch)
        newName = "PATCH";
    else if (target == kPotCategory)
        newName = "MILE";
    else if (target == kPotPage)
        newName = "PAGE";
    else if (target < 0)
        newName = {};
    else if (pot >= kFirstStripPot && pot < kFirstStripPot + kNumStripPots)
        newName = kStripNames[(size_t) (pot - kFirstStripPot)];
    else if (pot >= kFirstFrontPot && pot < kFirstFrontPot + kNumFrontPots)
        newName = frontName (pot - kFirstFrontPot, host.focusPart(), drawbarEngine (host));
    else
        newName = params()[(size_t) target].shortName;

    juce::String newValue;
    bool newBipolar = false;
    if (target == kPotPatch)
        newValue = host.currentPatch().name;
    else if (target == kPotCategory)
        newValue = kCategoryNames[(size_t) std::clamp (host.currentPatch().category, 0, kNumCategories - 1)];
    else if (target == kPotPage)
    {
        const auto& list = surface.pages();
        const int index = surface.pageIndex();
        if (index >= 0 && index < (int) list.size())
            newValue = list[(size_t) index].title;
    }
    else if (target >= 0)
    {
        const auto& info = params()[(size_t) target];
        newValue = formatValue (info, host.getValue (target), false);
        // Only a continuous row whose range spans zero is bipolar; its arc is then drawn from the
        // top of the travel.
        newBipolar = info.kind == ParamKind::Continuous && info.minValue < 0.0f && info.maxValue > 0.0f;
    }

    // Small tolerances on the norms keep float noise from forcing a repaint on every tick.
    bool changed = target != shownTarget || std::abs (newNorm - norm) > 0.00001f || std::abs (newGhost - ghostNorm) > 0.0001f
                   || newName != name || newValue != valueText || newBipolar != bipolar;
    shownTarget = target;
    norm = newNorm;
    ghostNorm = newGhost;
    hasGhost = newGhost >= 0.0f;
    name = newName;
    valueText = newValue;
    bipolar = newBipolar;

    // A negative shownNorm counts as unset, so the first refresh jumps straight to the value
    // instead of easing in.
    if (shownNorm < 0.0f)
        shownNorm = norm;
    if (std::abs (shownNorm - norm) > 0.0001f)
    {
        // While dragging the factor is 1, so the drawn knob follows the mouse exactly; otherwise
        // it closes 35 % of the gap.
        shownNorm += (norm - shownNorm) * (dragging ? 1.0f : kEaseShare);
        if (std::abs (shownNorm - norm) < kEaseSnap)
            shownNorm = norm;
        // changed stays true while easing, so the knob repaints on each refresh until it snaps.
        changed = true;
    }

    if (changed)
    {
        // The tooltip always carries the current name and value, whether or not the label is
        // shown.
        setTooltip (name + ": " + valueText);
        repaint();
    }
}

KnobView::Look KnobView::look() const
{
    return { shownTarget, shownNorm, hasGhost ? ghostNorm : -1.0f, hover, dragging, bipolar, knobColour.getARGB(), name,
             valueText };
}

void KnobView::paint (juce::Graphics& g)
{
    const auto now = look();
    // A Look gathers everything paintKnob reads. The cached drawing is invalidated only when the
    // Look differs from the one last painted, so repaints with nothing new reuse the cache.
    if (! paintedLook.has_value() || ! (*paintedLook == now))
    {
        painted.invalidate();
        paintedLook = now;
    }
    painted.paint (g, *this, [this] (juce::Graphics& kg) { paintKnob (kg); });
}

void KnobView::paintKnob (juce::Graphics& g)
{
    const int target = shownTarget;
    const float d = (float) diameter;
    // For a 48 diameter: cy is 26, the track radius r is 21, the body radius f is 15 and the cap
    // radius u is 10.8.
    const float cx = (float) getWidth() / 2.0f, cy = d / 2.0f + 2.0f;
    const float r = d / 2.0f - 3.0f, f = r - 6.0f, u = 0.72f * f;
    // A negative shownNorm draws the pointer at the start of the travel.
    const float a = shownNorm < 0.0f ? kArcStart : kArcStart + std::clamp (shownNorm, 0.0f, 1.0f) * kArcSweep;
    const bool hasTarget = target != kPotNothing;
    const bool lively = hover || dragging;

    g.setColour (theme::groove);
    // The groove covers the full travel: a dark 4.5-wide stroke with a 3-wide lighter core.
    strokeArc (g, cx, cy, r, kArcStart, -kArcStart, 4.5f);
    g.setColour (kTrackInner);
    strokeArc (g, cx, cy, r, kArcStart, -kArcStart, 3.0f);

    if (hasTarget)
    {
        // At norm 0.25 a bipolar knob gives a = -0.375π, so its arc runs from the top toward the
        // left. A unipolar arc always starts at the left end of the travel.
        const float from = bipolar ? 0.0f : kArcStart;
        if (std::abs (a - from) > 0.0001f)
        {
            g.setColour (knobColour.withAlpha ((juce::uint8) 0x33));
            strokeArc (g, cx, cy, r, from, a, 7.0f);
            // Hover or drag brightens the value arc by 15 %, capped at full brightness.
            const auto bright = lively ? knobColour.withBrightness (std::min (1.0f, knobColour.getBrightness() * 1.15f))
                                       : knobColour;
            g.setColour (bright);
            strokeArc (g, cx, cy, r, from, a, 3.0f);
        }
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));
    // The shadow is the body disc shifted 2.5 units down.
    fillDisc (g, cx, cy + 2.5f, f);
    fillShadedDisc (g, cx, cy, f, kBodyLight, { cx - 0.6f * f, cy - 0.8f * f }, kBodyDark, { cx + 0.6f * f, cy + f });

    // The knurling turns with the value.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    for (int i = 0; i < 24; ++i)
    {
        // 24 lines, 15° apart, are offset by the value angle so the grip turns with the knob.
        const float b = a + (float) i * kTwoPi / 24.0f;
        g.drawLine (juce::Line<float> (polar (cx, cy, 0.8f * f, b), polar (cx, cy, 0.97f * f, b)), 1.0f);
    }

    fillCap (g, cx, cy, u);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    g.drawEllipse (cx - u, cy - u, 2.0f * u, 2.0f * u, 0.8f);

    if (hasTarget)
    {
        g.setColour (kPointer);
        // The pointer runs from 18 % to 92 % of the cap radius, and a coloured dot marks the same
        // angle near the body's edge.
        g.drawLine (juce::Line<float> (polar (cx, cy, 0.18f * u, a), polar (cx, cy, 0.92f * u, a)), 2.2f);
        g.setColour (knobColour);
        const auto dot = polar (cx, cy, 0.885f * f, a);
        fillDisc (g, dot.x, dot.y, 2.0f);
    }

    if (hasGhost && ghostNorm >= 0.0f)
    {
        // A small triangle outside the track pointing in at the controller pot's position.
        const float b = kArcStart + ghostNorm * kArcSweep;
        const auto tip = polar (cx, cy, r + 1.0f, b);
        const auto base = polar (cx, cy, r + 6.0f, b);
        // This vector is perpendicular to the radial direction (sin b, -cos b), so the triangle's
        // base is 7 units wide across the track.
        const juce::Point<float> across { 3.5f * std::cos (b), 3.5f * std::sin (b) };
        juce::Path marker;
        marker.addTriangle (tip, base + across, base - across);
        g.setColour (theme::sun);
        g.fillPath (marker);
    }

    if (showLabel)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float top = d + 4.0f;
        // The label band is at most 13 units high, and zero when the component is too short below
        // the knob.
        const float band = std::min (std::max (h - top, 0.0f), 13.0f);
        g.setColour (hasTarget ? theme::text : theme::textFaint);
        g.setFont (theme::caps (10.5f));
        // An empty name draws a fixed placeholder glyph, dimmed, so a pot without a target still
        // shows a mark.
        g.drawText (name.isEmpty() ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) : name.toUpperCase(),
                    juce::Rectangle<float> (0.0f, top, w, band), juce::Justification::centred, true);
        // The value line appears only under hover or drag and uses its own band of up to 13 units.
        if (lively)
        {
            const float valueBand = std::min (std::max (h - top - band, 0.0f), 13.0f);
            g.setColour (knobColour);
            g.setFont (theme::font (11.0f, false));
            g.drawText (valueText, juce::Rectangle<float> (0.0f, top + band, w, valueBand), juce::Justification::centred,
                        true);
        }
    }
}

void KnobView::mouseDown (const juce::MouseEvent&)
{
    auto& surface = host.controlSurface();
    surface.claimController();
    endDrag(); // a press the framework never released (it cannot nest gestures)
    host.beginUndoStep(); // each press is its own undo step, even on the pot moved last
    // dragStart is the surface's current position, so the drag moves the value relative to where
    // it stood.
    dragStart = surface.potNorm (pot);
    dragging = true;
    // Negative targets (patch, mile, page, nothing) open no edit gesture.
    if (const int target = surface.potTarget (pot); target >= 0)
    {
        gestureRow = target;
        host.beginEditGesture (gestureRow);
    }
}

void KnobView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto offset = e.getOffsetFromDragStart();
    const float s = e.mods.isShiftDown() ? kDragRange * kFineFactor : kDragRange;
    // Moving up raises the value and moving right raises it at half that rate. kDragRange pixels
    // upward cover the whole 0..1 range, Shift multiplies the distance needed by kFineFactor, and
    // the result is clamped.
    const float value = std::clamp (dragStart - (float) offset.y / s + (float) offset.x / (2.0f * s), 0.0f, 1.0f);
    auto& surface = host.controlSurface();
    // The drag's own gesture covers the row it began on; anything else gets a gesture of its own.
    const bool ownGesture = gestureRow < 0 || surface.potTarget (pot) != gestureRow;
    // When the pot's target changed mid-drag, for example after a page switch, the surface is
    // asked to wrap this write in a gesture of its own.
    surface.guiSetPot (pot, value, ownGesture);
    refresh();
}

void KnobView::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    repaint();
}

void KnobView::mouseDoubleClick (const juce::MouseEvent&)
{
    endDrag(); // its gesture closes before the reset's own
    const int target = host.controlSurface().potTarget (pot);
    if (target >= 0)
    {
        host.beginUndoStep();
        // The reset to the row's default is its own undo step, separate from the one the first
        // click of the double click opened.
        host.setValue (target, params()[(size_t) target].defaultValue);
    }
    refresh();
}

void KnobView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (dragging)
        return; // the held drag owns the row's gesture
    auto& surface = host.controlSurface();
    const int target = surface.potTarget (pot);
    // Only the wheel's direction is used; its magnitude is ignored.
    const bool up = wheel.deltaY > 0.0f;
    host.beginUndoStep();
    if (target >= 0 && params()[(size_t) target].kind != ParamKind::Continuous)
    {
        // One option or whole number per event, whatever the wheel's delta.
        const auto& info = params()[(size_t) target];
        // Choice and whole-number rows move by exactly one, clamped to the row's range. A
        // continuous row goes through the pot instead, with takeover handled by the surface.
        host.setValue (target, std::clamp (host.getValue (target) + (up ? 1.0f : -1.0f), info.minValue, info.maxValue));
    }
    else
    {
        const float step = e.mods.isShiftDown() ? kFineWheelStep : kWheelStep;
        // 0.02 per event, or 0.004 with Shift, clamped to 0..1.
        surface.guiSetPot (pot, std::clamp (surface.potNorm (pot) + (up ? step : -step), 0.0f, 1.0f), true);
    }
    refresh();
}

void KnobView::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void KnobView::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

// ---- EncoderView -------------------------------------------------------------------

EncoderView::EncoderView (EditorHost& editorHost) : host (editorHost) {}

void EncoderView::paint (juce::Graphics& g)
{
    // A 3-unit margin on every side; the body is the largest circle that fits, centred in the
    // rest.
    const float side = (float) std::min (getWidth() - 6, getHeight() - 6);
    const float R = side / 2.0f;
    const float cx = 3.0f + (float) (getWidth() - 6) / 2.0f, cy = 3.0f + (float) (getHeight() - 6) / 2.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    fillDisc (g, cx, cy + 3.0f, R);
    fillShadedDisc (g, cx, cy, R, kEncoderBodyLight, { cx - 0.6f * R, cy - 0.7f * R }, kBodyDark,
                    { cx + 0.5f * R, cy + R });

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    for (int i = 0; i < 36; ++i)
    {
        // 36 knurl lines, 10° apart, turn with angle.
        const float b = angle + (float) i * kTwoPi / 36.0f;
        g.drawLine (juce::Line<float> (polar (cx, cy, 0.82f * R, b), polar (cx, cy, 0.98f * R, b)), 1.2f);
    }

    g.setColour (kEncoderRim);
    g.drawEllipse (cx - R + 0.5f, cy - R + 0.5f, 2.0f * R - 1.0f, 2.0f * R - 1.0f, 1.0f);

    const float o = 0.62f * R;
    // The cap covers 62 % of the body radius, and the coral dot sits at 62 % of the cap radius.
    fillCap (g, cx, cy, o);
    g.setColour (theme::coral);
    const auto dot = polar (cx, cy, 0.62f * o, angle);
    fillDisc (g, dot.x, dot.y, 2.5f);
}

void EncoderView::step (int direction)
{
    host.controlSurface().encoder (direction);
    // angle is only visual, so the drawn knob turns kStepAngle per detent sent to the surface.
    angle += kStepAngle * (float) direction;
}

void EncoderView::mouseDown (const juce::MouseEvent& e)
{
    host.controlSurface().claimController();
    // Tracking starts from this press: no leftover pixels and no step taken yet.
    lastY = e.y;
    dragAccumulator = 0.0f;
    moved = false;
}

void EncoderView::mouseDrag (const juce::MouseEvent& e)
{
    dragAccumulator += (float) (lastY - e.y); // upwards turns clockwise
    lastY = e.y;
    // Pixels accumulate until a step's worth is reached, and the remainder is kept. A move of 2.5
    // kDragPerStep upward gives two clockwise steps and keeps half a step.
    while (std::abs (dragAccumulator) >= (float) kDragPerStep)
    {
        const int direction = dragAccumulator > 0.0f ? 1 : -1;
        step (direction);
        dragAccumulator -= (float) (kDragPerStep * direction);
        moved = true;
        repaint();
    }
}

void EncoderView::mouseUp (const juce::MouseEvent&)
{
    // A press that turned no detent counts as a push on the encoder.
    if (! moved)
        host.controlSurface().encoderClick();
}

void EncoderView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    if (! wheel.isSmooth)
    {
        // A notch is one event: one detent, whatever size the platform gives the notch.
        wheelAccumulator = 0.0f;
        step (wheel.deltaY > 0.0f ? 1 : -1);
    }
    else
    {
        // Touchpads send small deltas: a detent per notch's worth, turning back at once.
        if ((wheelAccumulator > 0.0f) != (wheel.deltaY > 0.0f))
            wheelAccumulator = 0.0f;
        // Deltas of 0.4 of a notch step on the third event and leave 0.2 behind. Reversing
        // direction discards what was gathered, so the knob turns back at once.
        wheelAccumulator += wheel.deltaY / kWheelNotch;
        while (std::abs (wheelAccumulator) >= 1.0f)
        {
            const int direction = wheelAccumulator > 0.0f ? 1 : -1;
            step (direction);
            wheelAccumulator -= (float) direction;
        }
    }
    repaint();
}

// ---- PanelButton -------------------------------------------------------------------

PanelButton::PanelButton (EditorHost& editorHost, const juce::String& text, int id, std::function<bool()> litTest,
                          const juce::String& secondLine)
    : isLit (std::move (litTest)), host (editorHost), label (text), subText (secondLine), buttonId (id)
{
    // Reads the lit state once so the first paint is already correct.
    refresh();
}

void PanelButton::setSubText (const juce::String& secondLine)
{
    if (secondLine == subText)
        return;
    subText = secondLine;
    repaint();
}

PanelButton::~PanelButton()
{
    release();
}

void PanelButton::release()
{
    pressed = false;
    // std::exchange ensures the surface hears at most one release for each press it was sent.
    if (std::exchange (surfaceHeld, false))
        host.controlSurface().button (buttonId, false);
}

void PanelButton::refresh()
{
    // An empty lit test leaves the button unlit.
    const bool now = isLit ? isLit() : false;
    if (now != lit)
    {
        lit = now;
        repaint();
    }
}

void PanelButton::paint (juce::Graphics& g)
{
    // For a 120 x 36 button: d is 118, e is 34, the corner radius k is 8 (capped), and the LED's
    // centre f is at 18.
    const float d = (float) std::max (getWidth() - 2, 0), e = (float) std::max (getHeight() - 2, 0);
    const float k = std::min (e / 2.0f, 8.0f), f = e / 2.0f + 1.0f;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    // The shadow is offset 2.5 down, or 1.5 when pressed, so the face seems to sink onto it.
    g.fillRoundedRectangle (1.0f, pressed ? 1.5f : 2.5f, d, e, k);

    g.setGradientFill (juce::ColourGradient (pressed ? kFacePressedTop : kFaceTop, 1.0f, 1.0f,
                                             pressed ? kFacePressedBottom : kFaceBottom, 1.0f, e + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, d, e, k);

    g.setColour (lit ? ledColour.withAlpha ((juce::uint8) 0xE6) : kButtonEdge);
    g.drawRoundedRectangle (1.5f, 1.5f, d - 1.0f, e - 1.0f, k, lit ? 1.4f : 1.0f);

    if (lit)
    {
        // A horizontal wash of the LED colour, strongest at the left, plus a soft glow behind the
        // LED.
        g.setGradientFill (juce::ColourGradient (ledColour.withAlpha ((juce::uint8) 0x38), 1.0f, 0.0f,
                                                 ledColour.withAlpha ((juce::uint8) 0x0A), d + 1.0f, 0.0f, false));
        g.fillRoundedRectangle (1.0f, 1.0f, d, e, k);
        g.setColour (ledColour.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (5.0f, f - 7.0f, 14.0f, 14.0f);
    }

    g.setColour (lit ? ledColour : kUnlitLed);
    g.fillEllipse (9.5f, f - 2.5f, 5.0f, 5.0f);

    // Text starts at 21, right of the LED, with a 4-unit right margin; its width is never
    // negative.
    const float x = 21.0f, width = std::max (d + 1.0f - 21.0f - 4.0f, 0.0f);
    g.setColour (lit ? theme::text : theme::text.withAlpha ((juce::uint8) 0xD1));
    g.setFont (theme::caps (10.5f));
    if (subText.isEmpty())
    {
        g.drawText (label, juce::Rectangle<float> (x, 1.0f, width, e), juce::Justification::centredLeft, true);
        return;
    }
    // With a second line, the label takes the top 56 % of the face and the sub text the rest.
    const float top = std::min (e, 0.56f * e);
    g.drawText (label, juce::Rectangle<float> (x, 1.0f, width, top), juce::Justification::centredLeft, true);
    g.setColour (lit ? theme::text.withAlpha ((juce::uint8) 0xB2) : theme::textDim);
    g.setFont (theme::font (10.0f, false));
    g.drawText (subText, juce::Rectangle<float> (x, 1.0f + top, width, e - top), juce::Justification::centredLeft, true);
}

void PanelButton::mouseDown (const juce::MouseEvent&)
{
    host.controlSurface().claimController();
    release(); // a press the framework never released
    pressed = true;
    // A button with onClick gets an undo step from the host and handles the press itself.
    // Otherwise a positive id is pressed on the surface until release(). A button with neither
    // only shows the press.
    if (onClick)
    {
        host.beginUndoStep();
        onClick();
    }
    else if (buttonId > 0)
    {
        // The surface starts the undo step of each button that changes the sound.
        surfaceHeld = true;
        host.controlSurface().button (buttonId, true);
    }
    repaint();
}

void PanelButton::mouseUp (const juce::MouseEvent&)
{
    // Also when let go outside the button: the surface must see every press end.
    release();
    repaint();
}

} // namespace sv
