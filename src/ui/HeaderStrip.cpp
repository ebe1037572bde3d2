/*
 * Builds and updates the header strip. A fixed table places seven chips and two arrow buttons in
 * design units, and the constructor wires each click either to the owner's callbacks or straight
 * to the host and control surface, mostly followed by refresh(). refresh() pulls the patch, edit,
 * controller, takeover, quality and CPU states into Chip::setState, which repaints a chip only
 * when its texts, dot or outline changed. Pressable supplies hover tracking, repaint counting and
 * the rule that a click needs both press and release on the same item. Chip and Arrow add only
 * their painting.
 */
#include "ui/HeaderStrip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/Patch.h"
#include "surface/Pages.h"
#include "surface/Surface.h"
#include "ui/Theme.h"

namespace sv
{

namespace
{
// Chips and arrows share this fill. Their paint() picks the hover variant through isHovered(),
// which Pressable sets on mouse enter and exit.
const juce::Colour kFace { 0xFF152025 };      // chip and arrow fill
const juce::Colour kFaceHover { 0xFF1E2B31 }; // the same under the mouse
// Passing a transparent colour to Chip::setState means no dot. Chip::paint tests isTransparent(),
// then starts the text further left and centres a single label.
const juce::Colour noDot = juce::Colours::transparentBlack;

// One chip's rectangle in the strip and its tooltip. A null tooltip leaves the chip without one,
// because the constructor sets only non-null texts.
struct Place
{
    juce::Rectangle<int> bounds;
    const char* tooltip;
};

// In the order of HeaderStrip::ChipId; design units.
const std::array<Place, HeaderStrip::kNumChips> kChipPlaces { {
    { { 472, 10, 268, 34 }, nullptr },
    { { 792, 11, 84, 32 }, nullptr },
    { { 884, 11, 76, 32 }, "Show or hide the on-screen keyboard." },
    { { 1002, 9, 214, 36 },
      "The Brinevale Controller. Click to make this instance of Sorvane the one it plays "
      "(it takes it from Dunmarrow and Velkanto too)." },
    { { 1224, 11, 82, 32 },
      "How a hardware knob takes over a value: JUMP at once, SCALE meets it smoothly, PICKUP waits until it passes." },
    { { 1314, 11, 42, 32 }, "High quality: the voices run at twice the sample rate. Off halves the CPU." },
    { { 1364, 11, 64, 32 }, "Audio CPU load of this instance, and the voices sounding." },
} };

// The arrows flank the patch chip. Previous ends at 464, 8 units before the chip starts at 472,
// and next starts at 748, 8 units after the chip ends at 740.
const juce::Rectangle<int> kPreviousBounds { 432, 11, 32, 32 }, kNextBounds { 748, 11, 32, 32 };

// Keeps a takeover mode read from the surface inside kTakeoverNames. A mode of -1 shows and cycles
// as the first name, and a mode past the end shows as the last, so the array is never indexed
// outside its range.
int takeoverIndex (int mode) { return std::clamp (mode, 0, (int) kTakeoverNames.size() - 1); }
} // namespace

//==============================================================================
void HeaderStrip::Pressable::requestRepaint()
{
    ++repaints;
    repaint();
}

void HeaderStrip::Pressable::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    requestRepaint();
}

void HeaderStrip::Pressable::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    requestRepaint();
}

void HeaderStrip::Pressable::mouseDown (const juce::MouseEvent&)
{
    // Only the press is recorded here; mouseUp decides whether it became a click.
    pressed = true;
}

void HeaderStrip::Pressable::mouseUp (const juce::MouseEvent& e)
{
    // std::exchange clears the flag before any callback runs, so each press yields at most one
    // click. A release with no matching press here reads false and does nothing.
    const bool wasPressed = std::exchange (pressed, false);
    // The position is local to this component, so a press dragged off the item and released
    // elsewhere fails contains() and fires nothing.
    if (wasPressed && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick(); // last: it may change the whole strip
}

//==============================================================================
bool HeaderStrip::Chip::setState (const juce::String& newLabel, const juce::String& newSubText, juce::Colour newColour,
                                  bool newLit)
{
    // Colours compare with their alpha, so a dot that changes only in opacity still counts as a
    // change and repaints.
    if (newLabel == label && newSubText == subText && newColour == colour && newLit == lit)
        return false;
    label = newLabel;
    subText = newSubText;
    colour = newColour;
    lit = newLit;
    requestRepaint();
    return true;
}

void HeaderStrip::Chip::paint (juce::Graphics& g)
{
    // One unit comes off each side and the pill sits at 0.5, so its 1-unit outline lands on whole
    // pixels. The radius H/2 rounds the ends fully: a 34-high chip gives H 33 and radius 16.5.
    const float W = (float) getWidth() - 1.0f, H = (float) getHeight() - 1.0f;
    const juce::Rectangle<float> pill (0.5f, 0.5f, W, H);
    g.setColour (isHovered() ? kFaceHover : kFace);
    g.fillRoundedRectangle (pill, H / 2.0f);
    // A lit chip gets a roughly 70 % alpha accent outline; an unlit one gets the plain panel edge.
    g.setColour (lit ? theme::sun.withAlpha ((juce::uint8) 0xB2) : theme::panelEdge);
    g.drawRoundedRectangle (pill, H / 2.0f, 1.0f);

    const bool dot = ! colour.isTransparent();
    if (dot)
    {
        // Both discs centre at x 15.5 on the pill's vertical middle: a 12-unit halo at about 30 %
        // alpha, then a 6-unit solid core.
        const float middle = H / 2.0f + 0.5f;
        g.setColour (colour.withAlpha ((juce::uint8) 0x4C));
        g.fillEllipse (9.5f, middle - 6.0f, 12.0f, 12.0f);
        g.setColour (colour);
        g.fillEllipse (12.5f, middle - 3.0f, 6.0f, 6.0f);
    }
    const float x = dot ? 26.5f : 12.5f;
    // Text width is the space from x to the right edge, less a 10-unit margin, and never negative.
    // For the 268-wide patch chip with a dot: 267 + 0.5 - 26.5 - 10 = 231.
    const float width = std::max (std::max (W + 0.5f - x, 0.0f) - 10.0f, 0.0f);
    // A dotted chip's label dims slightly unless the chip is lit; chips without a dot keep the
    // full text colour.
    const auto labelColour = (lit || ! dot) ? theme::text : theme::text.withAlpha ((juce::uint8) 0xD9);

    if (subText.isNotEmpty())
    {
        // The label sits on the line at 55 % of the height, the second line hangs below it.
        const float split = std::min (H, 0.55f * H);
        g.setColour (labelColour);
        g.setFont (theme::caps (9.0f));
        g.drawText (label, juce::Rectangle<float> (x, 3.5f, width, std::max (split + 0.5f - 3.5f, 0.0f)),
                    juce::Justification::bottomLeft, true);
        g.setColour (theme::textDim);
        g.setFont (theme::font (9.5f, false));
        g.drawText (subText, juce::Rectangle<float> (x, split + 0.5f, width, H - split), juce::Justification::topLeft,
                    true);
    }
    else
    {
        g.setColour (labelColour);
        g.setFont (theme::caps (9.5f));
        // Without a dot the single label is centred across the whole pill; with a dot it starts
        // just after it.
        g.drawText (label, juce::Rectangle<float> (x, 0.5f, width, H),
                    dot ? juce::Justification::centredLeft : juce::Justification::centred, true);
    }
}

//==============================================================================
void HeaderStrip::Arrow::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> disc (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (isHovered() ? kFaceHover : kFace);
    g.fillEllipse (disc);
    g.setColour (theme::panelEdge);
    g.drawEllipse (disc, 1.0f);

    // Centre of the inner disc. For a 32-unit arrow cx is 16, so a right-pointing triangle has its
    // base at 13 and tip at 21, and a left-pointing one has base 19 and tip 11.
    const float cx = (w - 1.0f) / 2.0f + 0.5f, cy = (h - 1.0f) / 2.0f + 0.5f;
    const float base = right ? cx - 3.0f : cx + 3.0f, tip = right ? cx + 5.0f : cx - 5.0f;
    juce::Path triangle;
    triangle.addTriangle (base, cy - 5.5f, base, cy + 5.5f, tip, cy);
    // Hover turns the triangle to the accent colour; otherwise it is text colour at about 80 %.
    g.setColour (isHovered() ? theme::sun : theme::text.withAlpha ((juce::uint8) 0xCC));
    g.fillPath (triangle);
}

//==============================================================================
HeaderStrip::HeaderStrip (EditorHost& instrument) : host (instrument)
{
    for (size_t i = 0; i < chips.size(); ++i)
    {
        addAndMakeVisible (chips[i]);
        if (kChipPlaces[i].tooltip != nullptr)
            chips[i].setTooltip (kChipPlaces[i].tooltip);
    }
    addAndMakeVisible (previous);
    addAndMakeVisible (next);

    // Stepping changes the host's patch. refresh() follows at once, so the patch chip and save
    // light show the new patch without waiting for the owner's next tick.
    previous.onClick = [this] { host.stepPatch (-1); refresh(); };
    next.onClick = [this] { host.stepPatch (+1); refresh(); };
    // The owner's callbacks may be empty, so each is tested before it is called.
    chip (patchChip).onClick = [this] { if (onBrowse) onBrowse(); };
    chip (saveChip).onClick = [this] { if (onSave) onSave(); };
    chip (keysChip).onClick = [this] { if (onToggleKeys) onToggleKeys(); };
    chip (controllerChip).onClick = [this]
    {
        host.controlSurface().claimController();
        refresh();
    };
    chip (takeoverChip).onClick = [this]
    {
        auto& surface = host.controlSurface();
        // Cycles through the takeover modes in table order; the modulo wraps the last name back to
        // index 0.
        surface.setTakeover ((takeoverIndex (surface.takeover()) + 1) % (int) kTakeoverNames.size());
        refresh();
    };
    chip (hqChip).onClick = [this]
    {
        host.setHighQuality (! host.isHighQuality());
        refresh();
    };

    // refresh() never touches the KEYS chip, so its label and unlit state are set here, before the
    // first paint.
    setKeysVisible (false);
    // setSize triggers resized(), which places every chip and arrow from the tables.
    setSize (kWidth, kHeight);
    refresh();
}

void HeaderStrip::setKeysVisible (bool shown)
{
    chip (keysChip).setState ("KEYS", {}, noDot, shown);
}

juce::String HeaderStrip::patchPlace (int category, int index)
{
    // An out-of-range category is clamped to the nearest valid one rather than rejected.
    const auto c = (size_t) std::clamp (category, 0, kNumCategories - 1);
    const juce::String mile (kCategoryMile[c]);
    // An empty mile drops the "MM" prefix and leaves only the category name. A negative index adds
    // no number; index 2 appends "  3".
    auto place = mile.isNotEmpty() ? "MM " + mile + "  " + kCategoryNames[c] : juce::String (kCategoryNames[c]);
    if (index >= 0)
        place << "  " << (index + 1);
    return place;
}

void HeaderStrip::refresh()
{
    const auto patch = host.currentPatch(); // read under the processor's lock
    chip (patchChip).setState ("BROWSE PATCHES", patchPlace (patch.category, patch.index),
                               theme::category (patch.category), false);
    chip (saveChip).setState ("SAVE", {}, noDot, host.isEdited());

    auto& surface = host.controlSurface();
    const auto link = surface.controllerStatus(); // one reading, under the link's lock
    // The chip has three states. No link gives a faint dot; a link owned here lights the chip with
    // the sea dot; a link owned elsewhere gives an unlit chip with an accent dot naming the owner
    // when one is reported.
    if (! link.connected)
        chip (controllerChip).setState ("NO CONTROLLER", "plug it in, it is found by itself", theme::textFaint, false);
    else if (link.ownedHere)
        chip (controllerChip).setState ("BRINEVALE CONTROLLER", "connected, playing Sorvane", theme::sea, true);
    else
        chip (controllerChip).setState ("BRINEVALE CONTROLLER",
                                        "in use by " + (link.foreignOwner.isNotEmpty() ? link.foreignOwner
                                                                                        : juce::String ("another instance")),
                                        theme::sun, false);

    // The takeover chip shows only the current mode's name and is never lit.
    chip (takeoverChip).setState (kTakeoverNames[(size_t) takeoverIndex (surface.takeover())], {}, noDot, false);
    chip (hqChip).setState ("HQ", {}, noDot, host.isHighQuality());

    // The load is a share of the block's time (0..1, above 1 when late).
    const float load = host.outputReadings().cpuLoad;
    // A non-finite load shows 0 % and a negative load clamps to 0. A load of 0.734 shows 73 %, and
    // a late block at 1.2 shows 120 %.
    const int percent = std::isfinite (load) ? juce::roundToInt (std::max (load, 0.0f) * 100.0f) : 0;
    chip (cpuChip).setState (juce::String (percent) + "%", juce::String (host.soundingVoices()) + " voices", noDot,
                             false);
}

void HeaderStrip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF111B20), 0.0f, 0.0f, juce::Colour (0xFF0B1216), 0.0f, h,
                                             false));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    // The logo: a sun setting behind two dark bands of cloud, over two waves.
    {
        const juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (26, 16, 28, 17); // the upper half and a little: the sun is half down
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFFFE39A), 40.0f, 16.0f, theme::coral, 40.0f, 32.0f,
                                                 false));
        // The 28-unit disc is centred at (40, 30) and clipped to rows 16 to 33, so only its top
        // shows. The two dark bars cross it at 26 and 29.5.
        g.fillEllipse (26.0f, 16.0f, 28.0f, 28.0f);
        g.setColour (juce::Colour (0xFF0E171B));
        g.fillRect (26.0f, 26.0f, 28.0f, 1.6f);
        g.fillRect (26.0f, 29.5f, 28.0f, 2.2f);
    }
    g.setColour (theme::sea);
    // Two wave lines under the sun: a full-width one, then a shorter, fainter one below it.
    g.fillRoundedRectangle (24.0f, 35.0f, 32.0f, 1.8f, 0.9f);
    g.setColour (theme::sea.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (30.0f, 39.0f, 20.0f, 1.4f, 0.7f);

    g.setColour (theme::text);
    g.setFont (theme::display (30.0f).withExtraKerningFactor (0.06f));
    g.drawText ("SORVANE", juce::Rectangle<float> (66.0f, 5.0f, 300.0f, 32.0f), juce::Justification::centredLeft, true);
    g.setColour (theme::coral.withAlpha ((juce::uint8) 0xE6));
    g.setFont (theme::caps (8.0f).withExtraKerningFactor (0.4f));
    g.drawText ("FERNCASTLE STUDIO", juce::Rectangle<float> (67.0f, 35.0f, 300.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

void HeaderStrip::resized()
{
    // chips and kChipPlaces share the ChipId order, so index i places chip i.
    for (size_t i = 0; i < chips.size(); ++i)
        chips[i].setBounds (kChipPlaces[i].bounds);
    previous.setBounds (kPreviousBounds);
    next.setBounds (kNextBounds);
}

} // namespace sv
