// The editor window against a headless instrument: it opens and closes
// without a window on screen, chooses and remembers its scale, lays the panel
// out, answers the computer keyboard's shortcuts (not while the browser is
// open), keeps the keyboard focus for them, shows the output meters and the
// limiter, opens without animating from a stale state, and pictures of the
// whole window: one per engine, edited, comparing and at a fitted scale.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "FakeMidiPorts.h"
#include "GuiGoldenSupport.h"
#include "WindowlessPeer.h"
#include "PluginProcessor.h"
#include "model/ParamText.h"
#include "model/Params.h"
#include "model/Settings.h"
#include "model/Choices.h"
#include "ui/SorvaneLookAndFeel.h"
#include "ui/Theme.h"
#include "surface/Surface.h"
#include "ui/SorvaneEditor.h"

namespace
{
using sv::SorvaneEditor;

/** A top-level window on a peer that is no window: showing and focused without a display server. */
struct Window : juce::Component
{
    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new sv::test::WindowlessPeer (*this, flags); }
};

class EditorTest : public ::testing::Test
{
protected:
    SorvaneProcessor processor;
    sv::Surface& surface = processor.controlSurface();
    std::unique_ptr<SorvaneEditor> editor;

    void open() { editor = std::make_unique<SorvaneEditor> (processor, processor); }
    SorvaneEditor::Content& content() { return editor->getContent(); }
    std::optional<juce::String> setting (const char* name) { return sv::settings::read (processor.settingsFile(), name); }

    bool press (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return editor->keyPressed (juce::KeyPress (keyCode, mods, text));
    }

    /** Opens the editor in window, a top-level component on a windowless peer. */
    void openIn (juce::Component& window)
    {
        open();
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    /** The stage animates for this long in 16 ms steps; the panel refreshes at its own rate. */
    void run (double seconds)
    {
        for (double t = 0.0; t < seconds; t += 0.016)
            editor->advance (0.016);
    }
};

TEST_F (EditorTest, TheProcessorCreatesItAndItPaintsAndClosesHeadless)
{
    EXPECT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* sorvane = dynamic_cast<SorvaneEditor*> (created.get());
    ASSERT_NE (sorvane, nullptr);
    const auto picture = created->createComponentSnapshot (created->getLocalBounds());
    EXPECT_EQ (picture.getWidth(), created->getWidth());
    created.reset();
    EXPECT_EQ (setting ("editorScale"), juce::String ("1.000"));
}

TEST_F (EditorTest, ScaleComesFromTheSettingOrTheDisplayWithinLimits)
{
    const juce::Rectangle<int> laptop (0, 0, 1280, 710), big (0, 0, 3840, 2160);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::optional<juce::String> stored;
        std::optional<juce::Rectangle<int>> display;
        double expected;
    };
    const Case cases[] = {
        { "stored", juce::String ("1.250"), laptop, 1.25 },
        { "stored above the limit", juce::String ("3"), laptop, 1.6 },
        { "stored below the limit", juce::String ("0.2"), laptop, 0.55 },
        { "none: the display", std::nullopt, laptop, 1240.0 / 1440.0 < 620.0 / 920.0 ? 1240.0 / 1440.0 : 620.0 / 920.0 },
        { "the default 0: the display", juce::String ("0"), laptop, 620.0 / 920.0 },
        { "a large display: no larger than the design", std::nullopt, big, 1.0 },
        { "not a number", juce::String ("large"), laptop, 620.0 / 920.0 },
        { "nan", juce::String (nan), laptop, 620.0 / 920.0 },
        { "infinite", juce::String ("inf"), laptop, 620.0 / 920.0 },
        { "negative", juce::String ("-1"), laptop, 620.0 / 920.0 },
        { "no display either", std::nullopt, std::nullopt, 1.0 },
        { "a tiny display", std::nullopt, juce::Rectangle<int> (0, 0, 640, 480), 0.55 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SorvaneEditor::chooseScale (c.stored, c.display), c.expected, 1e-9) << c.name;
}

TEST_F (EditorTest, OpensAtTheStoredScaleLetterBoxedAndRemembersAResize)
{
    sv::settings::write (processor.settingsFile(), "editorScale", "3");
    open();
    EXPECT_EQ (editor->getWidth(), 2304);
    EXPECT_EQ (editor->getHeight(), 1472);
    EXPECT_TRUE (editor->isResizable());

    // The design keeps its proportions, centred in whatever the host gives.
    editor->setBoundsConstrained ({ 0, 0, 1080, 700 });
    EXPECT_NEAR (editor->getWidth() / (double) editor->getHeight(), 1440.0 / 920.0, 0.002);
    editor->setBoundsConstrained ({ 0, 0, 400, 300 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 792, 506)) << "the smallest it goes";
    editor->setSize (1080, 720); // a host that ignores the aspect ratio
    const auto placed = content().getBoundsInParent();
    EXPECT_EQ (placed, juce::Rectangle<int> (0, 15, 1080, 690));

    editor.reset();
    EXPECT_EQ (setting ("editorScale"), juce::String ("0.750"));
}

TEST_F (EditorTest, PanelLayout)
{
    open();
    auto& c = content();
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 1440, 920));
    EXPECT_EQ (c.header.getBounds(), juce::Rectangle<int> (0, 0, 1440, 54));
    EXPECT_EQ (c.oleds[1]->getBounds(), juce::Rectangle<int> (228, 352, 172, 52));
    EXPECT_EQ (c.knobs[5]->getBounds(), juce::Rectangle<int> (228, 552, 172, 86)) << "under its screen";
    EXPECT_EQ (c.oleds[13]->getBounds(), juce::Rectangle<int> (400, 664, 140, 44));
    EXPECT_EQ (c.oleds[15]->getBounds(), juce::Rectangle<int> (32, 664, 172, 92));
    EXPECT_EQ (c.knobs[29]->getBounds(), juce::Rectangle<int> (1276, 806, 124, 92));
    EXPECT_EQ (c.performButtons[5]->getBounds(), juce::Rectangle<int> (1284, 714, 124, 42));
    EXPECT_FALSE (c.browser.isVisible());

    // Every panel button's surface number, each once: sections 2..10, then 11..24.
    std::vector<int> ids;
    for (auto& b : c.sectionButtons)
        ids.push_back (b->getButtonId());
    for (auto& b : c.namedButtons)
        ids.push_back (b->getButtonId());
    for (auto& b : c.performButtons)
        ids.push_back (b->getButtonId());
    std::sort (ids.begin(), ids.end());
    std::vector<int> expected { 0 }; // COMPARE acts itself
    for (int id = 2; id <= 24; ++id)
        expected.push_back (id);
    EXPECT_EQ (ids, expected);
}

TEST_F (EditorTest, ButtonsLightAndSecondLinesFollowTheInstrument)
{
    open();
    auto& c = content();
    auto& split = *c.namedButtons[SorvaneEditor::Content::splitButton];
    auto& focus = *c.namedButtons[SorvaneEditor::Content::focusButton];
    EXPECT_TRUE (c.sectionButtons[0]->isLitNow());
    EXPECT_EQ (split.getSubText(), "SINGLE,  hold to set a split");
    EXPECT_FALSE (split.isLitNow());

    processor.setValue (sv::row::kb_mode, 2.0f);
    processor.setValue (sv::row::kb_split, 60.0f);
    processor.setFocus (1);
    surface.selectSection (4);
    processor.toggleSustainLatch();
    c.tick();
    EXPECT_TRUE (split.isLitNow());
    EXPECT_EQ (split.getSubText(), "SPLIT  at " + sv::noteName (60) + ",  hold to set");
    EXPECT_TRUE (focus.isLitNow());
    EXPECT_TRUE (focus.getSubText().startsWith ("lower:  "));
    EXPECT_TRUE (c.sectionButtons[4]->isLitNow());
    EXPECT_FALSE (c.sectionButtons[0]->isLitNow());
    EXPECT_TRUE (c.performButtons[0]->isLitNow()) << "SUSTAIN";

    processor.setLearningSplit (true);
    c.tick();
    EXPECT_EQ (split.getSubText(), "play the split key");

    // COMPARE acts itself, on the instrument's compare mode.
    auto& compare = *c.namedButtons[SorvaneEditor::Content::compareButton];
    compare.onClick();
    c.tick();
    EXPECT_EQ (compare.isLitNow(), processor.isComparing());
}

TEST_F (EditorTest, ShortcutsByKeyCodeAndNotWhileTheBrowserIsOpen)
{
    processor.loadPatch (0, 0);
    open();
    auto& c = content();
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

    // Arrows step through the patches, but not with a modifier held.
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (processor.currentPatch().index, 1);
    EXPECT_FALSE (press (juce::KeyPress::rightKey, shift));
    EXPECT_FALSE (press (juce::KeyPress::leftKey, ctrl));
    EXPECT_EQ (processor.currentPatch().index, 1);
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_EQ (processor.currentPatch().index, 0);

    // Letters in either case; F flips the focus, R the rotary.
    const int focus = processor.focusPart();
    EXPECT_TRUE (press ('f', {}, 'f'));
    EXPECT_NE (processor.focusPart(), focus);
    processor.setValue (sv::row::ro_speed, 0.0f);
    EXPECT_TRUE (press ('R', shift, 'R'));
    processor.runSurface (processor.surfaceClock().nowMs() + 16.0); // runs the surface's posted work
    EXPECT_EQ (processor.getValue (sv::row::ro_speed), 1.0f) << "fast";

    // K twice shows and hides the keyboard, and remembers the last.
    EXPECT_TRUE (press ('k', {}, 'k'));
    EXPECT_TRUE (c.keysVisible());
    EXPECT_EQ (setting ("keysVisible"), juce::String ("1"));
    EXPECT_TRUE (press ('K', shift, 'K'));
    EXPECT_FALSE (c.keysVisible());
    EXPECT_EQ (setting ("keysVisible"), juce::String ("0"));
    EXPECT_FALSE (press ('q', {}, 'q'));

    // B opens the browser; from then on the keys are the browser's.
    EXPECT_TRUE (press ('b', ctrl, 0x02)); // with Ctrl held, X11 sends a control character
    EXPECT_TRUE (c.browser.isVisible());
    const int patch = processor.currentPatch().index;
    EXPECT_FALSE (press (juce::KeyPress::rightKey));
    EXPECT_FALSE (press ('k', {}, 'k'));
    EXPECT_FALSE (c.keysVisible());
    EXPECT_EQ (processor.currentPatch().index, patch);
}

TEST_F (EditorTest, UndoAndRedoStepOneGestureEach)
{
    processor.loadPatch (0, 0);
    open();
    auto& knob = *content().knobs[20];
    const int row = surface.potTarget (20);
    ASSERT_GE (row, 0);
    const float loaded = processor.getValue (row);

    juce::MouseWheelDetails notch {};
    notch.deltaY = 50.0f / 256.0f;
    const auto at = knob.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                  juce::Time(), at, juce::Time(), 1, false);
    knob.mouseWheelMove (event, notch);
    const float first = processor.getValue (row);
    knob.mouseWheelMove (event, notch);
    const float second = processor.getValue (row);
    ASSERT_NE (first, loaded);
    ASSERT_NE (second, first);

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    // X11 gives the letter as the key code and a control character as the text.
    EXPECT_TRUE (press ('z', ctrl, 0x1A));
    EXPECT_EQ (processor.getValue (row), first);
    EXPECT_TRUE (press ('z', ctrl, 0x1A));
    EXPECT_EQ (processor.getValue (row), loaded);
    EXPECT_TRUE (press ('Z', ctrlShift, 0x1A));
    EXPECT_EQ (processor.getValue (row), first);
}

TEST_F (EditorTest, OpensWithoutSlidingOrFlashingThenAnimatesChanges)
{
    surface.selectSection (5);
    open();
    auto& c = content();
    EXPECT_EQ (c.underlineX(), 32.0f + 110.0f * 5.0f);
    EXPECT_EQ (c.pagePulse(), 0.0f);
    c.tick();
    EXPECT_EQ (c.pagePulse(), 0.0f);

    // A new section: the underline eases 30 % of the way per refresh and the page screens flash.
    surface.selectSection (0);
    c.tick();
    EXPECT_FLOAT_EQ (c.underlineX(), 582.0f - 0.3f * 550.0f);
    EXPECT_FLOAT_EQ (c.pagePulse(), 0.8f);
    for (int i = 0; i < 60; ++i)
        c.tick();
    EXPECT_EQ (c.underlineX(), 32.0f);
    EXPECT_EQ (c.pagePulse(), 0.0f);
}

TEST_F (EditorTest, ThePanelRefreshesAboutThirtyOneTimesASecond)
{
    open();
    auto& upper = *content().sectionButtons[0];
    auto& amp = *content().sectionButtons[4];
    surface.selectSection (4);
    editor->advance (0.016);
    editor->advance (0.016);
    EXPECT_TRUE (upper.isLitNow()) << "32 ms: not yet";
    editor->advance (0.016);
    EXPECT_TRUE (amp.isLitNow());

    // A long stall counts as 0.1 s: one refresh, and the count starts again.
    surface.selectSection (0);
    editor->advance (5.0);
    EXPECT_TRUE (upper.isLitNow());
    surface.selectSection (4);
    editor->advance (0.03);
    EXPECT_TRUE (upper.isLitNow());
}

TEST_F (EditorTest, UnderTheOpenBrowserTheStageRepaintsOnlyWhereItShows)
{
    // Repainting the sky under the browser's panel would repaint the panel
    // over it 62 times a second: the message thread's largest cost while the
    // browser is open.
    struct RecordingWindow : juce::Component
    {
        juce::ComponentPeer* createNewPeer (int flags, void*) override { return new sv::test::RepaintRecordingPeer (*this, flags); }
        juce::RectangleList<int> repaintsOfOneTick (SorvaneEditor& e)
        {
            auto& peer = *static_cast<sv::test::RepaintRecordingPeer*> (getPeer());
            peer.takeRepaints();
            e.advance (0.016);
            return peer.takeRepaints();
        }
    };
    RecordingWindow window;
    openIn (window);
    auto& c = content();
    // Window pixels, whatever scale an earlier test left stored; a pixel in
    // from every edge for the rounding of a fitted scale.
    const auto onScreen = [&] (juce::Rectangle<int> area) { return window.getLocalArea (&c, area).reduced (1); };
    const auto stage = onScreen (c.sunset.getBounds());

    EXPECT_TRUE (window.repaintsOfOneTick (*editor).containsRectangle (stage)) << "the closed browser hides nothing";

    c.openBrowser (false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&c.browser, false); // no message loop here
    c.browser.setAlpha (0.5f);
    EXPECT_TRUE (window.repaintsOfOneTick (*editor).containsRectangle (stage)) << "the stage shows through while fading in";

    c.browser.setAlpha (1.0f);
    const auto hiddenArea = c.sunset.getBounds().getIntersection (c.browser.opaqueArea());
    ASSERT_GT (hiddenArea.getWidth() * hiddenArea.getHeight(), 940 * 216 * 3 / 4);
    const auto repaints = window.repaintsOfOneTick (*editor);
    EXPECT_FALSE (repaints.intersectsRectangle (onScreen (hiddenArea)));
    EXPECT_TRUE (repaints.containsRectangle (onScreen (c.sunset.getBounds().withWidth (hiddenArea.getX()))))
        << "the sky left of the panel still moves";

    c.browser.close();
    EXPECT_TRUE (window.repaintsOfOneTick (*editor).containsRectangle (stage));

    editor.reset();
    window.removeFromDesktop();
}

TEST (EditorTickPacer, OnTimeEveryCallbackTicksALateOneRestsAndTheNextCatchesUp)
{
    sv::TickPacer pacer;
    pacer.start (1000.0);
    struct Callback
    {
        double atMs;
        double expectedSeconds; // negative: the callback rests
    };
    const Callback callbacks[] = {
        { 1016.0, 0.016 }, { 1033.0, 0.017 },  // on time
        { 1133.0, -1.0 },  { 1149.0, 0.116 },  // late: a rest, then all the time since the last tick
        { 1249.0, -1.0 },  { 1349.0, 0.2 },    // a saturated thread: rest and tick alternate, never two rests
        { 1449.0, -1.0 },  { 1465.0, 0.116 }, { 1481.0, 0.016 },
    };
    for (const auto& c : callbacks)
    {
        const double dt = pacer.next (c.atMs);
        if (c.expectedSeconds < 0.0)
            EXPECT_LT (dt, 0.0) << "at " << c.atMs << " ms";
        else
            EXPECT_NEAR (dt, c.expectedSeconds, 1e-9) << "at " << c.atMs << " ms";
    }
}

TEST_F (EditorTest, WheelOverThePageScreenStaysInItsSectionAndCardsSetTheFocus)
{
    open();
    auto& c = content();
    surface.selectSection (0);
    const int first = surface.pageIndex();
    c.oleds[0]->onWheel (1.0f); // upwards on the first page: nowhere to go
    EXPECT_EQ (surface.pageIndex(), first);
    c.oleds[0]->onWheel (-1.0f);
    EXPECT_EQ (surface.pageIndex(), first + 1);
    EXPECT_EQ (surface.section(), 0);

    c.parts.onClick (1);
    EXPECT_EQ (processor.focusPart(), 1);
    EXPECT_EQ (surface.section(), 1);
}

TEST_F (EditorTest, KeyboardPanelOctavesStayBetweenA0AndC3)
{
    open();
    auto& keys = content().keysPanel;
    EXPECT_EQ (keys.getBounds(), juce::Rectangle<int> (14, 792, 1412, 122));
    const struct
    {
        bool up;
        int expected;
    } steps[] = { { false, 24 }, { false, 21 }, { false, 21 }, { true, 33 }, { true, 45 }, { true, 48 }, { true, 48 } };
    for (const auto& step : steps)
    {
        if (step.up)
            keys.getOctaveUpButton().onClick();
        else
            keys.getOctaveDownButton().onClick();
        EXPECT_EQ (keys.getLowestKey(), step.expected);
        EXPECT_EQ (keys.getKeyboard().getLowestVisibleKey(), step.expected);
    }
}

TEST_F (EditorTest, TwoOpenEditorsShareTheLookAndFeelUntilTheLastCloses)
{
    // Fonts resolve through the default look-and-feel: closing one of two
    // open editors (two instances in a host) must not take it from the other.
    auto isOurs = [] { return dynamic_cast<sv::SorvaneLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    SorvaneProcessor other;
    open();
    auto second = std::make_unique<SorvaneEditor> (other, other);
    EXPECT_EQ (&editor->getLookAndFeel(), &second->getLookAndFeel());
    second.reset();
    EXPECT_TRUE (isOurs());
    editor.reset();
    EXPECT_FALSE (isOurs());
}

TEST_F (EditorTest, ThePanelKeepsTheKeyboardFocusForItsShortcuts)
{
    Window window;
    openIn (window);
    auto& c = content();

    // An active window focuses itself; the next tick hands the focus to the panel.
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    ASSERT_FALSE (c.hasKeyboardFocus (false));
    editor->advance (0.016);
    EXPECT_TRUE (c.hasKeyboardFocus (false));

    // A text field the musician is typing in keeps it.
    c.openBrowser (false);
    auto& search = c.browser.getSearchField();
    search.grabKeyboardFocus();
    editor->advance (0.016);
    EXPECT_TRUE (search.hasKeyboardFocus (false));
    c.browser.close();
    EXPECT_TRUE (c.hasKeyboardFocus (false)) << "closing the browser gives it back";

    // Clicking the on-screen keyboard never takes it from the panel.
    EXPECT_FALSE (c.keysPanel.getKeyboard().getWantsKeyboardFocus());

    editor.reset();
    window.removeFromDesktop();
}

TEST_F (EditorTest, MetersFollowTheOutputAndTheLampTheLimiter)
{
    open();
    auto& c = content();
    const auto lampPixel = [&c] { return c.createComponentSnapshot ({ 1382, 610, 8, 8 }).getPixelAt (4, 4); };
    EXPECT_EQ (lampPixel(), sv::theme::groove);

    // Loud chords at full volume: the meters jump to the block's peak and
    // the limiter works, so the lamp lights.
    processor.setValue (sv::row::mst_volume, processor.getValue (sv::row::mst_volume) + 12.0f);
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer chords;
    for (int key : { 36, 43, 48, 52, 55, 60, 64, 67, 72, 76 })
        chords.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 0);
    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < 20; ++b)
    {
        block.clear();
        processor.processBlock (block, chords);
        chords.clear();
    }
    const auto readings = processor.outputReadings();
    ASSERT_GT (readings.limiterReduction, 0.02f) << "the chords should drive the limiter";
    c.tick();
    EXPECT_EQ (c.meter (0), readings.peak[0]);
    EXPECT_EQ (c.meter (1), readings.peak[1]);
    EXPECT_EQ (lampPixel(), sv::theme::danger);

    // Silence: each refresh lets the meter fall by 14 %, -1.3 dB.
    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allSoundOff (1), 0);
    block.clear();
    processor.processBlock (block, allOff);
    for (int b = 0; b < 40; ++b)
    {
        block.clear();
        processor.processBlock (block, chords);
    }
    const float before = c.meter (0);
    ASSERT_LT (processor.outputReadings().peak[0], before * 0.86f);
    c.tick();
    EXPECT_FLOAT_EQ (c.meter (0), before * 0.86f);
    EXPECT_EQ (lampPixel(), sv::theme::groove);
}

TEST (EditorController, OpeningTheEditorTakesTheControllerFromAnotherProgram)
{
    auto ports = std::make_shared<sv::test::FakePorts::State>();
    ports->plugIn();
    const auto ownerFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile ("editor-test").getChildFile ("owner.txt");
    const juce::int64 wallMs = 1'750'000'000'000;
    auto link = sv::test::makeFakeLink (ports, ownerFile, [wallMs] { return wallMs; });
    SorvaneProcessor processor (SorvaneProcessor::Runtime::headless, link);
    sv::test::writeForeignOwner (ownerFile, wallMs, "Organ");
    link->tick();
    ASSERT_FALSE (processor.controlSurface().controllerStatus().ownedHere);

    SorvaneEditor editor (processor, processor);
    EXPECT_TRUE (processor.controlSurface().controllerStatus().ownedHere);
}

TEST (EditorController, TheFirstShowingTakesTheControllerAgain)
{
    // Two ways an editor built hidden comes on screen: the standalone adds
    // it to its window and shows the window afterwards; a host may show a
    // holder inside a window already on screen.
    for (const bool holderShown : { false, true })
    {
        auto ports = std::make_shared<sv::test::FakePorts::State>();
        ports->plugIn();
        const auto ownerFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                   .getChildFile ("editor-test").getChildFile ("owner.txt");
        const juce::int64 wallMs = 1'750'000'000'000;
        auto link = sv::test::makeFakeLink (ports, ownerFile, [wallMs] { return wallMs; });
        SorvaneProcessor processor (SorvaneProcessor::Runtime::headless, link);
        auto& surface = processor.controlSurface();
        auto anotherProgramClaims = [&]
        {
            sv::test::writeForeignOwner (ownerFile, wallMs, "Organ");
            link->tick();
            ASSERT_FALSE (surface.controllerStatus().ownedHere);
        };

        Window window;
        juce::Component holder;
        auto editor = std::make_unique<SorvaneEditor> (processor, processor);
        window.setSize (editor->getWidth(), editor->getHeight());
        holder.setSize (editor->getWidth(), editor->getHeight());
        holder.addAndMakeVisible (*editor);
        window.addChildComponent (holder);
        holder.setVisible (! holderShown);
        if (holderShown)
        {
            window.addToDesktop (0);
            window.setVisible (true);
        }
        anotherProgramClaims();
        auto show = [&] (bool visible)
        {
            if (holderShown)
                holder.setVisible (visible);
            else if (visible)
            {
                window.addToDesktop (0);
                window.setVisible (true);
            }
            else
                window.setVisible (false);
        };
        show (true);
        EXPECT_TRUE (surface.controllerStatus().ownedHere) << holderShown;

        // Only the first showing claims.
        show (false);
        anotherProgramClaims();
        show (true);
        EXPECT_FALSE (surface.controllerStatus().ownedHere) << holderShown;

        editor.reset();
        window.removeFromDesktop();
    }
}

// ---- pictures ----------------------------------------------------------------------

TEST_F (EditorTest, PicturesOfEveryEngineEditedComparingAndFitted)
{
    enum class State { stored, edited, comparing };
    const struct
    {
        const char* name;
        int category, index;
        int engine; // the upper part's, checked so a reordered library cannot swap a picture's subject
        bool keys;
        State state;
        int width; // of the window; the design is 1440 wide
    } cases[] = {
        { "editor-tine-piano-keys", 0, 0, sv::kTine, true, State::stored, 1440 },
        { "editor-reed-edited", 1, 0, sv::kReed, false, State::edited, 1440 },
        { "editor-drawbar-organ", 2, 0, sv::kDrawbar, false, State::stored, 1440 },
        { "editor-clav-comparing", 4, 0, sv::kClav, false, State::comparing, 1440 },
        { "editor-mallet", 5, 1, sv::kMallet, false, State::stored, 1440 },
        { "editor-strings-fitted", 6, 1, sv::kStrings, false, State::stored, 970 }, // a 1280 x 710 laptop screen
    };
    for (const auto& c : cases)
    {
        processor.loadPatch (c.category, c.index);
        ASSERT_EQ (processor.getValue (sv::local::engine), (float) c.engine) << c.name;
        if (c.state != State::stored)
        {
            processor.setValue (sv::row::mst_volume, processor.getValue (sv::row::mst_volume) - 6.0f);
            processor.timerCallback(); // notices the edit
            if (c.state == State::comparing)
                processor.setCompare (true);
        }
        sv::settings::write (processor.settingsFile(), "keysVisible", c.keys ? "1" : "0");
        processor.runSurface (processor.surfaceClock().nowMs() + 1000.0); // publishes the screens
        open();
        editor->setSize (c.width, c.width * 920 / 1440);
        run (3.0); // the stage settles on fixed steps; the sign has dropped in
        sv::test::expectGolden (*editor, c.name);
        editor.reset();
    }
}
} // namespace
