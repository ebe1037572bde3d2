/*
 * Draws the two part cards (part name, engine, octave, level bar and engine picture) above a strip
 * of keys C2..C7 that shows which part plays and sounds each key, plus the split marker and, when
 * the rotary is on, a small horn badge. Parameter values are read from the host at paint time,
 * while tick(dt) advances the clock, eases the level bars towards the part meters, turns the
 * mallet motor's phase and copies the held and sounding key sets and the horn angle. tick repaints
 * only when something shown moved, or at least every kIdleRepaint seconds, so time-driven pictures
 * keep going. A release over a card reports its part, 0 or 1, through onClick.
 */
#include "ui/PartsView.h"

#include <algorithm>
#include <cmath>

#include "model/ParamText.h"
#include "model/Params.h"
#include "ui/EnginePictures.h"
#include "ui/Theme.h"

namespace sv
{

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// Indices of the keyboard mode choice; paintKeyStrip uses the same index into choice::kModes.
enum Mode
{
    single = 0, layer, split
};
// Matches "Mallets" at index 3 of kEngineNames.
constexpr int kMallet = 3; // in the engine choice list

// Indexed by the engine choice; choiceOf(..., 6) keeps the index within these six.
constexpr std::array<const char*, 6> kEngineNames { "Tine piano", "Reed piano", "Drawbar organ",
                                                    "Mallets",    "Clav",       "String machine" };

// Layout, in units.
constexpr float kMargin = 12.0f;   // left and right margins, and the gap between the cards
constexpr float kCardTop = 14.0f, kCardHeight = 112.0f;
constexpr float kCardCorner = 9.0f;
constexpr float kModeBarY = 140.0f, kKeysY = 148.0f;
constexpr float kLabelGap = 8.0f; // units between the split marker (or the mode's name) and a label beside it
// Five octaves of seven white keys plus the top C make the 36 white keys that share the strip's
// width.
constexpr int kFirstKey = 36, kLastKey = 96; // C2..C7: 36 white keys
constexpr int kWhiteKeys = 36;

// Each tick closes min(12 * dt, 1) of the gap: at dt = 1/30 s that is 0.4 of it.
constexpr float kLevelResponse = 12.0f;   // 1/s: the level bars follow within about 1/12 s
constexpr float kLevelGain = 1.3f;        // on the square root of the part meter, so quiet parts still show
constexpr float kMovedEnough = 0.001f;    // smaller changes of level or horn angle are not worth a repaint
constexpr double kIdleRepaint = 0.5;      // seconds: the cards repaint at least this often

const juce::Colour kCardFill (0xFF17232A);
const juce::Colour kBlackKey (0xFF12100E);

// note must be 0 or more; the table starts at C, so 36, 48, 60 and 96 are all white.
bool isBlackKey (int note)
{
    constexpr std::array<bool, 12> kBlack { false, true, false, true, false, false, true, false, true, false, true, false };
    return kBlack[(size_t) (note % 12)];
}

// A 128-note set in two 64-bit words: note 70 is word 1, bit 6. note must be 0..127.
bool has (const std::array<std::uint64_t, 2>& set, int note)
{
    return ((set[(size_t) (note >> 6)] >> (note & 63)) & 1u) != 0;
}

juce::Colour bothParts() { return theme::coral.interpolatedWith (theme::sea, 0.5f); }

// Keys sounded by both parts get the blend; the upper part wins over the lower, and a held key no
// part sounds is shaded.
juce::Colour whiteKeyColour (bool upper, bool lower, bool held)
{
    if (upper && lower)
        return bothParts();
    if (upper)
        return theme::coral;
    if (lower)
        return theme::sea;
    return held ? theme::ivory.darker (0.15f) : theme::ivory; // held but silent: the part is off for this key
}

juce::Colour blackKeyColour (bool upper, bool lower)
{
    if (upper && lower)
        return bothParts().darker (0.3f);
    if (upper)
        return theme::coral.darker (0.3f);
    if (lower)
        return theme::sea.darker (0.3f);
    return kBlackKey;
}

// Counts white keys from C2 up to but not including note, capped at C7: note 48 gives 7, any note
// at or below 36 gives 0 and any above 96 gives 36, the strip's right end.
int whiteKeysBelow (int note)
{
    int n = 0;
    for (int k = kFirstKey; k < std::min (note, kLastKey + 1); ++k)
        n += isBlackKey (k) ? 0 : 1;
    return n;
}

/** One step of a level bar towards its part's meter. */
float smoothedLevel (float level, float meter, double dt)
{
    // A non-finite meter reads as silence and a negative one as zero.
    const float target = std::isfinite (meter) ? std::min (std::sqrt (std::max (meter, 0.0f)) * kLevelGain, 1.0f) : 0.0f;
    // A dt of 1/12 s or more jumps straight to the target.
    return level + (target - level) * std::min (kLevelResponse * (float) dt, 1.0f);
}

// Rounds a float choice to an index: 2.6 with count 3 rounds to 3 and is clamped to 2; NaN or
// infinity gives 0. count must be at least 1.
int choiceOf (float value, int count)
{
    return std::clamp (std::isfinite (value) ? juce::roundToInt (value) : 0, 0, count - 1);
}
} // namespace

PartsView::PartsView (EditorHost& editorHost) : host (editorHost)
{
    // paint fills the whole area with its gradient, so nothing behind needs drawing.
    setOpaque (true);
}

float PartsView::row (int part, int localRow) const
{
    // Each part's parameters are a block of kPartParams rows, the lower part's block after the
    // upper's.
    return host.getValue (part * kPartParams + localRow);
}

bool PartsView::partActive (int part) const
{
    const bool on = row (part, local::on) > 0.5f;
    // The upper part plays whenever it is on; the lower plays only in layer or split mode.
    return on && (part == 0 || choiceOf (host.getValue (row::kb_mode), 3) != single);
}

bool PartsView::motorTurns() const
{
    // Either part's Mallets engine with a motor depth above 0.01 keeps the motor turning.
    for (int part = 0; part < 2; ++part)
        if (choiceOf (row (part, local::engine), 6) == kMallet && row (part, local::ml_motordepth) > 0.01f)
            return true;
    return false;
}

void PartsView::tick (double dt)
{
    clock += dt;
    const auto readings = host.engineReadings();

    // Any change in held or sounding keys recolours the strip, so it always repaints.
    bool changed = readings.heldKeys != held || readings.soundingKeys != sounding;
    held = readings.heldKeys;
    sounding = readings.soundingKeys;

    for (size_t p = 0; p < 2; ++p)
    {
        const float next = smoothedLevel (levels[p], readings.partMeter[p], dt);
        // Level steps below kMovedEnough still update levels but ask for no repaint.
        changed = changed || std::abs (next - levels[p]) > kMovedEnough;
        levels[p] = next;
    }

    if (motorTurns())
    {
        // The motor of the part being edited sets the speed, as its knob turns.
        const float rate = row (std::clamp (host.focusPart(), 0, 1), local::ml_motorrate);
        // rate is in turns per second: 0.5 over dt = 0.1 s adds about 0.314 radians; fmod keeps
        // the phase within one turn, and a non-finite rate stops it.
        motor = std::fmod (motor + dt * kTwoPi * (std::isfinite (rate) ? rate : 0.0f), kTwoPi);
        // The phase moves every tick while the motor turns, so the picture repaints every tick.
        changed = true;
    }

    const bool rotary = host.getValue (row::ro_on) > 0.5f;
    // The horn only counts as a change while the badge is shown; its angle is stored either way.
    changed = changed || (rotary && std::abs (readings.hornAngle - hornAngle) > kMovedEnough);
    hornAngle = readings.hornAngle;

    // Without this, a still scene would never repaint and the clock-driven pictures would freeze.
    if (changed || clock - lastRepaint >= kIdleRepaint)
    {
        lastRepaint = clock;
        ++repaints;
        repaint();
    }
}

float PartsView::cardWidth() const noexcept
{
    // Three margins (left, between, right) are taken off: a width of 600 gives cards 282 wide.
    return ((float) getWidth() - 3.0f * kMargin) / 2.0f;
}

juce::Rectangle<float> PartsView::cardBounds (int part) const noexcept
{
    const float cw = cardWidth();
    // With width 600, card 1 starts at 12 + 282 + 12 = 306.
    return { kMargin + (float) part * (cw + kMargin), kCardTop, cw, kCardHeight };
}

void PartsView::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF111B21), 0.0f, 0.0f, juce::Colour (0xFF0B1317), 0.0f, h, false));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, 0.0f, 1.0f, h); // parts it from the sunset

    paintCard (g, 0);
    paintCard (g, 1);
    paintKeyStrip (g);
    if (host.getValue (row::ro_on) > 0.5f)
        paintRotaryBadge (g);
}

void PartsView::paintCard (juce::Graphics& g, int part) const
{
    // Fill, outline, texts, level bar, then the picture, which stays left of the bar.
    const auto card = cardBounds (part);
    const bool active = partActive (part);
    const auto pc = part == 0 ? theme::coral : theme::sea;

    g.setColour (kCardFill);
    g.fillRoundedRectangle (card, kCardCorner);
    // The focused part's card gets a thicker outline in its part colour.
    const bool focused = std::clamp (host.focusPart(), 0, 1) == part;
    g.setColour (focused ? pc.withAlpha ((juce::uint8) 0xD9) : theme::panelEdge);
    g.drawRoundedRectangle (card.reduced (0.5f), kCardCorner, focused ? 1.5f : 1.0f);

    paintCardTexts (g, part, card, active);

    // The level bar along the right edge.
    const float barH = card.getHeight() - 44.0f;
    // The bar starts 34 units below the card top and ends 10 above its bottom: 68 units for a
    // 112-unit card.
    const juce::Rectangle<float> bar (card.getRight() - 12.0f, card.getY() + 34.0f, 4.0f, barH);
    g.setColour (theme::groove);
    g.fillRoundedRectangle (bar, 2.0f);
    const float level = levels[(size_t) part];
    // A part that does not play shows an empty groove whatever its meter says.
    if (active && level > 0.005f)
    {
        g.setColour (pc.withAlpha ((juce::uint8) 0xE6));
        g.fillRoundedRectangle (bar.withTop (bar.getBottom() - level * barH), 2.0f);
    }

    paintPicture (g, part, card, active);
}

void PartsView::paintCardTexts (juce::Graphics& g, int part, juce::Rectangle<float> card, bool active) const
{
    const auto pc = part == 0 ? theme::coral : theme::sea;
    const auto line = juce::Rectangle<float> (card.getX() + 12.0f, card.getY() + 8.0f, card.getWidth() - 24.0f, 12.0f);

    g.setFont (theme::caps (9.0f));
    g.setColour (active ? pc : pc.withAlpha ((juce::uint8) 0x73));
    g.drawText (part == 0 ? "UPPER" : "LOWER", line, juce::Justification::centredLeft, false);

    g.setFont (theme::font (15.0f, true));
    g.setColour (theme::text.withAlpha ((juce::uint8) (active ? 0xF2 : 0x66)));
    g.drawText (kEngineNames[(size_t) choiceOf (row (part, local::engine), 6)], line.translated (0.0f, 12.0f).withHeight (18.0f),
                juce::Justification::centredLeft, true);

    g.setFont (theme::caps (8.5f));
    const auto corner = line.translated (0.0f, 1.0f);
    // Shown as "OCT +1" or "OCT -2"; octave 0 shows nothing, and NOT PLAYING takes the corner over
    // any octave.
    const int octave = juce::roundToInt (row (part, local::octave));
    if (! active)
    {
        g.setColour (theme::textFaint);
        g.drawText ("NOT PLAYING", corner, juce::Justification::centredRight, false);
    }
    else if (octave != 0)
    {
        g.setColour (pc);
        g.drawText ("OCT " + juce::String (octave > 0 ? "+" : "") + juce::String (octave), corner,
                    juce::Justification::centredRight, false);
    }
}

void PartsView::paintPicture (juce::Graphics& g, int part, juce::Rectangle<float> card, bool active) const
{
    EnginePicture picture;
    // The area ends 24 units short of the card's right edge, clear of the level bar 12 units in.
    picture.area = { card.getX() + 12.0f, card.getY() + 42.0f, card.getWidth() - 36.0f, card.getHeight() - 52.0f };
    picture.partColour = part == 0 ? theme::coral : theme::sea;
    picture.level = levels[(size_t) part];
    picture.clock = clock;
    picture.motorPhase = motor;
    // The nine drawbar rows follow db_16 one after another.
    for (int i = 0; i < 9; ++i)
        picture.drawbars[(size_t) i] = row (part, local::db_16 + i);
    picture.material = choiceOf (row (part, local::ml_material), (int) choice::kMaterials.size());
    picture.motorDepth = row (part, local::ml_motordepth);
    picture.pickup = choiceOf (row (part, local::cl_pickup), (int) choice::kClavPickups.size());

    // A part that does not play keeps its picture, faded, so the card still tells what it would play.
    if (! active)
        g.beginTransparencyLayer (0.4f);
    paintEnginePicture (g, choiceOf (row (part, local::engine), 6), picture);
    if (! active)
        g.endTransparencyLayer();
}

void PartsView::paintKeyStrip (juce::Graphics& g) const
{
    const int mode = choiceOf (host.getValue (row::kb_mode), 3);
    // Clamped to the MIDI range before whiteKeysBelow uses it.
    const int splitKey = std::clamp (juce::roundToInt (host.getValue (row::kb_split)), 0, 127);

    paintModeBars (g, mode, splitKey);
    paintKeys (g);
    // Stays empty unless the mode is split, so the mode name is then drawn.
    juce::Rectangle<float> splitLabel;
    if (mode == split)
        splitLabel = paintSplitMarker (g, splitKey);

    // The mode's name on the left, unless a split near the bottom of the
    // keyboard has put its own label there; that label names the mode too.
    const auto font = theme::caps (8.0f);
    const juce::String modeName (choice::kModes[(size_t) mode]);
    // The gap is part of the area, so a split label closer than 8 units also hides the mode name.
    const juce::Rectangle<float> modeArea (kMargin, 127.0f, font.getStringWidthFloat (modeName) + kLabelGap, 12.0f);
    if (! modeArea.intersects (splitLabel))
    {
        g.setFont (font);
        g.setColour (theme::textFaint);
        g.drawText (modeName, modeArea.withWidth (120.0f), juce::Justification::centredLeft, false);
    }
}

void PartsView::paintModeBars (juce::Graphics& g, int mode, int splitKey) const
{
    // Which part each key plays: coral for the upper, sea for the lower.
    const float kw = ((float) getWidth() - 2.0f * kMargin) / (float) kWhiteKeys;
    const bool lowerOn = row (1, local::on) > 0.5f;
    int n = 0;
    for (int note = kFirstKey; note <= kLastKey; ++note)
    {
        if (isBlackKey (note))
            continue;
        const float x = kMargin + (float) n++ * kw;
        // In split mode the keys below the split key go to the lower part, greyed while that part
        // is off.
        const bool lowerKey = mode == split && note < splitKey;
        const auto colour = lowerKey ? (lowerOn ? theme::sea : theme::textFaint) : theme::coral;
        g.setColour (colour.withAlpha ((juce::uint8) 0xD9));
        // Half a unit of overlap leaves no hairline between neighbouring bars.
        g.fillRect (x, kModeBarY, kw + 0.5f, 3.0f);
        // In layer mode a second bar under the first shows that the lower part plays every key
        // too.
        if (mode == layer && lowerOn)
        {
            g.setColour (theme::sea.withAlpha ((juce::uint8) 0xD9));
            g.fillRect (x, kModeBarY + 3.0f, kw + 0.5f, 3.0f);
        }
    }
}

void PartsView::paintKeys (juce::Graphics& g) const
{
    const float kw = ((float) getWidth() - 2.0f * kMargin) / (float) kWhiteKeys;
    int n = 0;
    for (int note = kFirstKey; note <= kLastKey; ++note)
    {
        if (isBlackKey (note))
            continue;
        g.setColour (whiteKeyColour (has (sounding[0], note), has (sounding[1], note), has (held, note)));
        g.fillRoundedRectangle (kMargin + (float) n++ * kw + 0.5f, kKeysY, kw - 1.0f, 50.0f, 2.0f);
    }

    // Black keys on top, each straddling the edge after the white key to its left (index n - 1).
    n = 0;
    for (int note = kFirstKey; note <= kLastKey; ++note)
    {
        if (! isBlackKey (note))
        {
            ++n;
            continue;
        }
        g.setColour (blackKeyColour (has (sounding[0], note), has (sounding[1], note)));
        // n counts the white keys so far, so each black key spans 0.66 to 1.34 key widths past the
        // left edge of the white key below it: C#2 after C2 runs from 0.66 kw to 1.34 kw.
        g.fillRoundedRectangle (kMargin + ((float) (n - 1) + 0.66f) * kw, kKeysY, 0.68f * kw, 30.0f, 1.5f);
    }
}

juce::Rectangle<float> PartsView::paintSplitMarker (juce::Graphics& g, int splitKey) const
{
    const float kw = ((float) getWidth() - 2.0f * kMargin) / (float) kWhiteKeys;
    // With width 600 and split key 60 (C4), whiteKeysBelow gives 14 and x = 12 + 14 * 16 = 236.
    const float x = kMargin + kw * (float) whiteKeysBelow (splitKey); // the left edge of the split key

    juce::Path triangle;
    // Points down onto the mode bars at y 140.
    triangle.addTriangle (x - 5.0f, 134.0f, x + 5.0f, 134.0f, x, 141.0f);
    g.setColour (theme::text);
    g.fillPath (triangle);

    // Right of the marker, or left of it where the keyboard's end leaves
    // no room (the highest split points).
    const auto font = theme::caps (8.0f);
    const auto text = "SPLIT " + noteName (splitKey);
    const float width = font.getStringWidthFloat (text);
    // If the label would run past the component's right edge, it goes left of the marker with the
    // same gap.
    const float left = x + kLabelGap + width <= (float) getWidth() ? x + kLabelGap : x - kLabelGap - width;
    const juce::Rectangle<float> label (left, 127.0f, width, 12.0f);
    g.setFont (font);
    g.drawText (text, label.withWidth (width + 2.0f), juce::Justification::centredLeft, false);
    // paintKeyStrip tests this rectangle to keep the mode name from overlapping it.
    return label;
}

void PartsView::paintRotaryBadge (juce::Graphics& g) const
{
    // The badge sits in the top right corner, 74 units in from the right edge.
    const float o = (float) getWidth() - 74.0f;
    // A non-finite angle is drawn as 0.
    const float a = std::isfinite (hornAngle) ? hornAngle : 0.0f;
    g.setColour (theme::section (6));
    g.drawEllipse (o + 2.0f, 2.0f, 10.0f, 10.0f, 1.0f);
    // The horn seen from above, foreshortened: it turns as the real one does.
    g.drawLine (o + 7.0f - 6.0f * std::cos (a), 7.0f - 3.0f * std::sin (a), o + 7.0f + 6.0f * std::cos (a),
                7.0f + 3.0f * std::sin (a), 1.4f);

    // Clamped to the three speed names.
    const int speed = std::clamp (host.engineReadings().rotarySpeed, 0, 2);
    g.setFont (theme::caps (8.0f));
    g.drawText (choice::kRotarySpeeds[(size_t) speed], juce::Rectangle<float> (o + 16.0f, 1.0f, 46.0f, 12.0f),
                juce::Justification::centredLeft, false);
}

void PartsView::mouseUp (const juce::MouseEvent& e)
{
    const float cw = cardWidth();
    const auto p = e.position;
    // Nothing happens without onClick, or when the release is above or below the cards.
    if (! onClick || p.y < kCardTop || p.y > kCardTop + kCardHeight)
        return;
    if (p.x >= kMargin && p.x <= kMargin + cw)
        onClick (0);
    else if (p.x >= cw + 2 * kMargin && p.x <= 2 * cw + 2 * kMargin)
        onClick (1); // the gap between the cards selects nothing
}

} // namespace sv
