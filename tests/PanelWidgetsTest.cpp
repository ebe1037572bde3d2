// The panel's widgets driven with the framework's own mouse events and wheel
// details against a headless instrument: knob drags, fine drags, resets and
// wheel steps, the controller pot's marker under each takeover mode, the
// encoder's detents and clicks, panel buttons reaching the surface, the host
// gestures they open (always closed, never nested, also when the editor
// closes mid-drag) and one undo step per action. Pictures of each widget.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GuiGoldenSupport.h"
#include "PluginProcessor.h"
#include "model/Params.h"
#include "surface/Pages.h"
#include "surface/Surface.h"
#include "ui/PanelWidgets.h"
#include "ui/SorvaneLookAndFeel.h"

namespace
{
using sv::EncoderView;
using sv::KnobView;
using sv::OledView;
using sv::PanelButton;

constexpr int kTonePot = 22;      // front row: TONE of the part in focus, 0..1 linear
constexpr int kSplitButton = 14;  // a short press cycles the keyboard mode on release
constexpr int kSustainButton = 19; // toggles the sustain latch on press

/** Counts the host gestures of every row and remembers any that nested or
    closed without opening. */
struct GestureCounter : juce::AudioProcessorListener
{
    std::map<int, int> open;
    int begins = 0, ends = 0, faults = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins;
        faults += open[index]++ > 0 ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends;
        faults += open[index]-- < 1 ? 1 : 0;
    }
    int stillOpen() const
    {
        int n = 0;
        for (const auto& [row, count] : open)
            n += count;
        return n;
    }
};

class PanelWidgetsTest : public ::testing::Test
{
protected:
    SorvaneProcessor processor;
    sv::Surface& surface = processor.controlSurface();
    GestureCounter gestures;

    void SetUp() override { processor.addListener (&gestures); }
    void TearDown() override { processor.removeListener (&gestures); }

    float value (int row) const { return processor.getValue (row); }
    float norm (int row) const { return sv::toNorm (sv::params()[(size_t) row], value (row)); }
    int toneRow() const { return surface.potTarget (kTonePot); }

    static juce::MouseEvent mouse (juce::Component& target, juce::Point<float> at, juce::Point<float> downAt,
                                   juce::ModifierKeys mods = {}, int clicks = 1, bool dragged = false)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time(), downAt, juce::Time(), clicks, dragged);
    }

    /** Press at the centre, move by each offset in turn (units from the press), release. */
    static void drag (juce::Component& c, std::vector<juce::Point<float>> offsets, juce::ModifierKeys mods = {},
                      bool release = true)
    {
        const auto down = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouse (c, down, down, mods));
        for (const auto offset : offsets)
            c.mouseDrag (mouse (c, down + offset, down, mods, 1, true));
        if (release)
            c.mouseUp (mouse (c, down + (offsets.empty() ? juce::Point<float>() : offsets.back()), down, mods, 1,
                              ! offsets.empty()));
    }

    static void click (juce::Component& c, int clicks = 1)
    {
        const auto at = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (mouse (c, at, at, {}, clicks));
        c.mouseUp (mouse (c, at, at, {}, clicks));
    }

    static void wheel (juce::Component& c, float deltaY, bool smooth = false, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        const auto at = c.getLocalBounds().getCentre().toFloat();
        c.mouseWheelMove (mouse (c, at, at, mods), details);
    }

    static constexpr float kNotch = 50.0f / 256.0f; // one wheel notch on Linux

    std::unique_ptr<KnobView> knob (int pot, bool label = true)
    {
        auto k = std::make_unique<KnobView> (processor, pot, 48, label);
        k->setSize (72, 48 + 4 + 26);
        return k;
    }

    /** A page pot that drives nothing on the first page (of any section) with an empty slot. */
    int emptyPot()
    {
        for (int section = 0; section < sv::kNumSections; ++section)
        {
            surface.selectSection (section);
            for (int p = 1; p <= 8; ++p)
                if (surface.potTarget (p) == sv::kPotNothing)
                    return p;
        }
        return -1;
    }

    /** The first page pot on section's first page whose row is of a non-continuous kind. */
    int choicePot (int section)
    {
        surface.selectSection (section);
        for (int p = 1; p <= 8; ++p)
            if (const int row = surface.potTarget (p); row >= 0 && sv::params()[(size_t) row].kind != sv::ParamKind::Continuous)
                return p;
        return -1;
    }
};

// ---- OLED screens ------------------------------------------------------------------

TEST_F (PanelWidgetsTest, OledViewClicksOnlyWithoutDraggingPassesTheWheelAndShowsThePublishedScreen)
{
    OledView view (processor, 1);
    int clicks = 0;
    std::vector<float> wheels;
    view.onClick = [&clicks] { ++clicks; };
    view.onWheel = [&wheels] (float delta) { wheels.push_back (delta); };
    click (view);
    drag (view, { { 30.0f, 0.0f } });
    wheel (view, -kNotch);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (wheels, std::vector<float> { -kNotch });

    // Nothing is published before the surface's first cycle: a blank glass, then the pot's screen.
    auto litPixels = [&view]
    {
        const auto image = sv::test::snapshot (view);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return n;
    };
    EXPECT_EQ (litPixels(), 0);
    processor.runSurface (processor.surfaceClock().nowMs());
    view.refresh();
    EXPECT_GT (litPixels(), 100);
}

// ---- knobs -------------------------------------------------------------------------

TEST_F (PanelWidgetsTest, DragOf180UnitsSweepsTheWholeRangeAndShiftIsFiveTimesFiner)
{
    auto k = knob (kTonePot);
    const int row = toneRow();
    ASSERT_GE (row, 0);

    struct Case
    {
        const char* name;
        float from;
        juce::Point<float> offset;
        juce::ModifierKeys mods;
        float expected;
    };
    const Case cases[] = {
        { "up 180", 0.0f, { 0.0f, -180.0f }, {}, 1.0f },
        { "down 90", 1.0f, { 0.0f, 90.0f }, {}, 0.5f },
        { "up 180 with shift", 0.0f, { 0.0f, -180.0f }, juce::ModifierKeys::shiftModifier, 0.2f },
        { "sideways counts half", 0.0f, { 180.0f, 0.0f }, {}, 0.5f },
        { "beyond the top clamps", 0.5f, { 0.0f, -400.0f }, {}, 1.0f },
    };
    for (const auto& c : cases)
    {
        processor.setNormalised (row, c.from, true);
        k->refresh();
        drag (*k, { c.offset * 0.5f, c.offset }, c.mods);
        EXPECT_NEAR (norm (row), c.expected, 1.0e-4f) << c.name;
    }
}

TEST_F (PanelWidgetsTest, DoubleClickRestoresTheDefaultAndAKnobWithoutTargetIgnoresIt)
{
    auto k = knob (kTonePot);
    const int row = toneRow();
    drag (*k, { { 0.0f, 50.0f } });
    ASSERT_NE (value (row), sv::params()[(size_t) row].defaultValue);
    k->mouseDoubleClick (mouse (*k, {}, {}, {}, 2));
    EXPECT_EQ (value (row), sv::params()[(size_t) row].defaultValue);

    // An empty slot of a page drives nothing: no change anywhere, no gesture.
    const int empty = emptyPot();
    ASSERT_GE (empty, 0);
    auto none = knob (empty);
    const int before = gestures.begins;
    none->mouseDoubleClick (mouse (*none, {}, {}, {}, 2));
    drag (*none, { { 0.0f, -60.0f } });
    EXPECT_EQ (gestures.begins, before);
    EXPECT_EQ (none->getName(), "");
}

TEST_F (PanelWidgetsTest, WheelStepsAChoiceOneOptionPerEventAndAContinuousRowByFixedSteps)
{
    const int pot = choicePot (sv::kSectionKeys);
    ASSERT_GE (pot, 0);
    const int row = surface.potTarget (pot);
    auto k = knob (pot);
    processor.setValue (row, 0.0f);
    wheel (*k, 3.0f); // a big delta is still one option
    EXPECT_EQ (value (row), 1.0f);
    wheel (*k, kNotch);
    wheel (*k, kNotch);
    wheel (*k, kNotch); // clamped at the last option
    EXPECT_EQ (value (row), sv::params()[(size_t) row].maxValue);
    wheel (*k, 0.0f); // no vertical delta steps down
    EXPECT_EQ (value (row), sv::params()[(size_t) row].maxValue - 1.0f);

    auto tone = knob (kTonePot);
    processor.setNormalised (toneRow(), 0.5f, true);
    wheel (*tone, kNotch);
    EXPECT_NEAR (norm (toneRow()), 0.52f, 1.0e-4f);
    wheel (*tone, -kNotch, false, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (norm (toneRow()), 0.516f, 1.0e-4f);
}

TEST_F (PanelWidgetsTest, ControllerPotMarkerShowsOnlyOutsideJumpWhileThePotHasNotPickedUpTheValue)
{
    struct Case
    {
        const char* name;
        int takeover;
        int raw;
        float expected; // the marker's position, -1 none
    };
    const Case cases[] = {
        { "scale, 64 against 0.5: within 2.5 steps", sv::kTakeoverScale, 64, -1.0f },
        { "scale, 70 against 0.5", sv::kTakeoverScale, 70, 70.0f / 127.0f },
        { "pickup, 70 against 0.5", sv::kTakeoverPickup, 70, 70.0f / 127.0f },
        { "jump never", sv::kTakeoverJump, 70, -1.0f },
        { "position unknown", sv::kTakeoverPickup, -1, -1.0f },
    };
    auto k = knob (kTonePot);
    for (const auto& c : cases)
    {
        surface.setTakeover (c.takeover);
        processor.setNormalised (toneRow(), 0.5f, true);
        surface.setPotRaw (kTonePot, c.raw);
        k->refresh();
        EXPECT_NEAR (k->getGhostNorm(), c.expected, 1.0e-6f) << c.name;
        EXPECT_EQ (k->hasGhostMarker(), c.expected >= 0.0f) << c.name;
    }

    // PICKUP: the pot far away shows; once it picks the value up the marker goes;
    // a drag on screen leaves the pot behind, so it shows again.
    surface.setTakeover (sv::kTakeoverPickup);
    processor.setNormalised (toneRow(), 0.5f, true);
    surface.pot (kTonePot, 110);
    k->refresh();
    EXPECT_TRUE (k->hasGhostMarker());
    surface.pot (kTonePot, 64);
    k->refresh();
    EXPECT_TRUE (surface.potCaught (kTonePot));
    EXPECT_FALSE (k->hasGhostMarker());
    drag (*k, { { 0.0f, -90.0f } });
    EXPECT_FALSE (surface.potCaught (kTonePot));
    EXPECT_NEAR (k->getGhostNorm(), 64.0f / 127.0f, 1.0e-6f);

    // A pot caught on one part's row has not picked up the other part's.
    processor.setNormalised (toneRow(), 64.0f / 127.0f, true);
    surface.pot (kTonePot, 64);
    ASSERT_TRUE (surface.potCaught (kTonePot));
    processor.setNormalised (sv::kPartParams + sv::local::tone, 0.0f, true); // the lower part's TONE
    surface.toggleFocus();
    k->refresh();
    EXPECT_FALSE (surface.potCaught (kTonePot));
    EXPECT_NEAR (k->getGhostNorm(), 64.0f / 127.0f, 1.0e-6f);
}

TEST_F (PanelWidgetsTest, KnobNamesAndValuesFollowTheTarget)
{
    struct Case
    {
        int pot;
        const char* name;
    };
    const Case cases[] = { { 0, "PAGE" }, { 13, "MILE" }, { 14, "PATCH" }, { 15, "DRIVE" }, { 19, "REVERB" },
                           { 22, "TONE" }, { 29, "VOLUME" } };
    for (const auto& c : cases)
        EXPECT_EQ (knob (c.pot)->getName(), c.name) << c.pot;

    auto tone = knob (kTonePot);
    tone->labelOverride = "BRIGHT";
    tone->refresh();
    EXPECT_EQ (tone->getName(), "BRIGHT");
    EXPECT_EQ (tone->getTooltip(), "BRIGHT: " + tone->getValueText());

    processor.setValue (sv::local::engine, (float) sv::kDrawbar);
    EXPECT_EQ (knob (20)->getName(), "16'");
    EXPECT_EQ (knob (29)->getName(), "LEVEL");
    EXPECT_EQ (knob (14)->getValueText(), processor.currentPatch().name);
}

// ---- the encoder -------------------------------------------------------------------

struct EncoderCase
{
    const char* name;
    std::vector<float> drags; // y offsets from the press, in turn
    int steps;                // detents sent, clockwise positive
    int clicks;
};

class EncoderDrag : public PanelWidgetsTest, public ::testing::WithParamInterface<EncoderCase>
{
};

TEST_P (EncoderDrag, StepsOncePer14UnitsAndClicksOnlyWithoutMovement)
{
    // The encoder browses patches in the normal mode: each detent is one patch on.
    EncoderView encoder (processor);
    encoder.setSize (80, 80);
    const auto& c = GetParam();
    std::vector<juce::Point<float>> offsets;
    for (const float y : c.drags)
        offsets.push_back ({ 0.0f, y });
    drag (encoder, offsets);

    EXPECT_NEAR (encoder.getAngle(), 0.25f * (float) c.steps, 1.0e-5f);
    // A click alone opens browsing at the current patch; a detent browses to another one.
    EXPECT_EQ (surface.mode() == sv::kModeBrowse && surface.browseIndex() < 0, c.clicks == 1);
}

INSTANTIATE_TEST_SUITE_P (Cases, EncoderDrag,
                          ::testing::Values (EncoderCase { "still", {}, 0, 1 },
                                             EncoderCase { "13 up", { -13.0f }, 0, 1 },
                                             EncoderCase { "14 up", { -14.0f }, 1, 0 },
                                             EncoderCase { "29 up in steps", { -5.0f, -20.0f, -29.0f }, 2, 0 },
                                             EncoderCase { "28 down", { 28.0f }, -2, 0 },
                                             EncoderCase { "up 14 and back", { -14.0f, 0.0f }, 0, 0 }),
                          [] (const auto& info)
                          {
                              auto n = juce::String (info.param.name).replaceCharacter (' ', '_');
                              return n.toStdString();
                          });

TEST_F (PanelWidgetsTest, EncoderWheelTakesOneStepPerNotch)
{
    EncoderView encoder (processor);
    encoder.setSize (80, 80);
    for (int i = 0; i < 4; ++i)
        wheel (encoder, kNotch);
    EXPECT_NEAR (encoder.getAngle(), 4 * 0.25f, 1.0e-5f);
    wheel (encoder, -kNotch);
    wheel (encoder, -3.0f); // a platform with bigger notches: still one each
    EXPECT_NEAR (encoder.getAngle(), 2 * 0.25f, 1.0e-5f);
    wheel (encoder, 0.0f);
    EXPECT_NEAR (encoder.getAngle(), 2 * 0.25f, 1.0e-5f);

    // Smooth scrolling adds up to a notch's worth per detent.
    for (int i = 0; i < 4; ++i)
        wheel (encoder, kNotch / 4.0f, true);
    EXPECT_NEAR (encoder.getAngle(), 3 * 0.25f, 1.0e-5f);
}

// ---- panel buttons -----------------------------------------------------------------

TEST_F (PanelWidgetsTest, PanelButtonPressAndReleaseReachTheSurfaceEvenWhenReleasedOutside)
{
    PanelButton split (processor, "SPLIT", kSplitButton);
    split.setSize (90, 30);
    const float mode = value (sv::row::kb_mode);
    const juce::Point<float> in { 45.0f, 15.0f }, outside { 300.0f, -40.0f };
    split.mouseDown (mouse (split, in, in));
    EXPECT_TRUE (split.isPressed());
    EXPECT_EQ (value (sv::row::kb_mode), mode) << "a short press acts on release";
    split.mouseUp (mouse (split, outside, in, {}, 1, true));
    EXPECT_FALSE (split.isPressed());
    EXPECT_EQ (value (sv::row::kb_mode), mode + 1.0f);

    {
        PanelButton sustain (processor, "SUSTAIN", kSustainButton, [this] { return processor.isSustainLatched(); });
        sustain.setSize (90, 30);
        sustain.mouseDown (mouse (sustain, in, in));
        EXPECT_TRUE (processor.isSustainLatched());
        sustain.refresh();
        EXPECT_TRUE (sustain.isLitNow());

        // The editor closes with SPLIT held: the surface still sees it let go.
        PanelButton held (processor, "SPLIT", kSplitButton);
        held.mouseDown (mouse (held, in, in));
    }
    EXPECT_EQ (value (sv::row::kb_mode), mode + 2.0f);

    // With onClick the button is the editor's own: the surface button never moves.
    int clicks = 0;
    PanelButton own (processor, "SPLIT", kSplitButton);
    own.onClick = [&clicks] { ++clicks; };
    click (own);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (value (sv::row::kb_mode), mode + 2.0f);
}

// ---- host gestures and undo --------------------------------------------------------

TEST_F (PanelWidgetsTest, HostGesturesOpenAndCloseInPairsAlsoWhenTheEditorClosesMidDrag)
{
    auto k = knob (kTonePot);
    drag (*k, { { 0.0f, -10.0f }, { 0.0f, -40.0f } }, {}, false);
    EXPECT_EQ (gestures.begins, 1) << "the drag is one gesture";
    EXPECT_EQ (gestures.stillOpen(), 1);
    k->mouseUp (mouse (*k, {}, {}));
    EXPECT_EQ (gestures.stillOpen(), 0);
    k->mouseUp (mouse (*k, {}, {})); // a stray release closes nothing more

    // A double click arriving mid-drag closes the drag's gesture before the reset's.
    drag (*k, { { 0.0f, -30.0f } }, {}, false);
    k->mouseDoubleClick (mouse (*k, {}, {}, {}, 2));
    k->mouseUp (mouse (*k, {}, {}));
    EXPECT_EQ (gestures.stillOpen(), 0);

    // A wheel step and a drag on a pot whose target changes mid-drag.
    wheel (*k, kNotch);
    surface.selectSection (sv::kSectionUpper);
    auto page = knob (1);
    const auto down = page->getLocalBounds().getCentre().toFloat();
    page->mouseDown (mouse (*page, down, down));
    page->mouseDrag (mouse (*page, down + juce::Point<float> (0, -20), down, {}, 1, true));
    surface.selectSection (sv::kSectionAmp); // now pot 1 drives another row
    page->mouseDrag (mouse (*page, down + juce::Point<float> (0, -40), down, {}, 1, true));
    EXPECT_EQ (gestures.stillOpen(), 1) << "only the drag's own gesture stays open";

    page.reset(); // the editor closes with the mouse still held
    k.reset();
    EXPECT_EQ (gestures.stillOpen(), 0);
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_EQ (gestures.faults, 0) << "a gesture nested or closed without opening";
}

TEST_F (PanelWidgetsTest, EachKnobPressWheelStepDoubleClickAndButtonActionUndoesAlone)
{
    struct Case
    {
        const char* name;
        std::function<void (KnobView&, PanelButton&)> act;
    };
    const Case cases[] = {
        { "second drag", [] (KnobView& k, PanelButton&) { drag (k, { { 0.0f, -30.0f } }); } },
        { "wheel step", [] (KnobView& k, PanelButton&) { wheel (k, kNotch); } },
        { "double click", [] (KnobView& k, PanelButton&) { k.mouseDoubleClick (mouse (k, {}, {}, {}, 2)); } },
        { "button", [] (KnobView&, PanelButton& b) { click (b); } },
    };
    for (const auto& c : cases)
    {
        processor.loadPatch (0, 0); // a fresh history
        const float loaded = value (toneRow());
        auto k = knob (kTonePot);
        PanelButton button (processor, "TONE UP", 0);
        button.onClick = [this] { processor.setValue (toneRow(), value (toneRow()) + 0.05f); };

        drag (*k, { { 0.0f, 20.0f } }); // the same pot a moment earlier: no pause between
        const float first = value (toneRow());
        ASSERT_NE (first, loaded) << c.name;
        c.act (*k, button);
        ASSERT_NE (value (toneRow()), first) << c.name;

        processor.undo();
        EXPECT_EQ (value (toneRow()), first) << c.name;
        processor.undo();
        EXPECT_EQ (value (toneRow()), loaded) << c.name;
    }
}

// ---- pictures ----------------------------------------------------------------------

class PanelPictures : public PanelWidgetsTest
{
protected:
    sv::SorvaneLookAndFeel lookAndFeel;
    void SetUp() override
    {
        PanelWidgetsTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        PanelWidgetsTest::TearDown();
    }
};

TEST_F (PanelPictures, OledScreens)
{
    processor.runSurface (processor.surfaceClock().nowMs());
    OledView main (processor, sv::Surface::kMainScreen);
    EXPECT_EQ (main.getWidth(), 172);
    EXPECT_EQ (main.getHeight(), 92);
    sv::test::expectGolden (main, "panel-oled-main", 2.0f);

    OledView potScreen (processor, 1);
    EXPECT_EQ (potScreen.getHeight(), 52);
    sv::test::expectGolden (potScreen, "panel-oled-pot", 2.0f);

    OledView patchScreen (processor, sv::Surface::kPatchScreen);
    EXPECT_EQ (patchScreen.getWidth(), 140) << "the category and patch screens are smaller";
}

TEST_F (PanelPictures, KnobStates)
{
    // Left to right: at rest, hovered with its value, a bipolar knob below its
    // centre, the controller pot's marker away from the value, a pot without target.
    juce::Component row;
    row.setSize (5 * 72, 78);
    std::vector<std::unique_ptr<KnobView>> knobs;
    auto add = [&] (int pot)
    {
        knobs.push_back (knob (pot));
        knobs.back()->setTopLeftPosition (72 * ((int) knobs.size() - 1), 0);
        row.addAndMakeVisible (*knobs.back());
        return knobs.back().get();
    };

    processor.setNormalised (toneRow(), 0.3f, true);
    add (kTonePot);
    auto* hovered = add (29);
    hovered->mouseEnter (mouse (*hovered, {}, {}));
    processor.setValue (sv::row::eq_bass, -6.0f);
    auto* bass = add (25);
    bass->knobColour = sv::theme::sea;

    surface.setTakeover (sv::kTakeoverPickup);
    surface.setPotRaw (28, 110);
    add (28);
    ASSERT_GE (emptyPot(), 0);
    add (emptyPot());
    for (auto& k : knobs)
        k->refresh();
    EXPECT_TRUE (knobs[3]->hasGhostMarker());
    sv::test::expectGolden (row, "panel-knobs", 2.0f);
}

TEST_F (PanelPictures, EncoderAndButtons)
{
    EncoderView encoder (processor);
    encoder.setSize (70, 70);
    drag (encoder, { { 0.0f, -28.0f } }); // turned two detents
    sv::test::expectGolden (encoder, "panel-encoder", 2.0f);

    juce::Component panel;
    panel.setSize (220, 80);
    bool litNow = true;
    PanelButton lit (processor, "ROTARY", 11, [&litNow] { return litNow; }, "FAST");
    PanelButton unlit (processor, "SPLIT", kSplitButton, {}, "HOLD: LEARN");
    PanelButton plainLit (processor, "SUSTAIN", kSustainButton, [] { return true; });
    PanelButton pressed (processor, "A LONG LABEL TO CUT SHORT", 0);
    plainLit.ledColour = sv::theme::flamingo;
    for (auto* b : { &lit, &unlit, &plainLit, &pressed })
    {
        b->setSize (104, 34);
        panel.addAndMakeVisible (*b);
        b->refresh();
    }
    lit.setTopLeftPosition (4, 4);
    unlit.setTopLeftPosition (112, 4);
    plainLit.setTopLeftPosition (4, 42);
    pressed.setTopLeftPosition (112, 42);
    pressed.onClick = [] {};
    pressed.mouseDown (mouse (pressed, {}, {}));
    EXPECT_TRUE (lit.isLitNow());
    EXPECT_FALSE (unlit.isLitNow());
    sv::test::expectGolden (panel, "panel-buttons", 2.0f);
}

} // namespace
