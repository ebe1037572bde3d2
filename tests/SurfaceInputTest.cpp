// The control surface as a player uses it: pots with their pick-up rule,
// encoder browsing, button holds, the menu and the work it posts. Every test
// drives the surface's clock and runs its cycle by hand, as the headless
// processor does, so holds, time-outs and browse delays are exact and
// nothing sleeps.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "UserFolderFixture.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "surface/Surface.h"

using namespace sv;

namespace
{

/** A processor that also counts what the surface asks of it. */
class WatchedProcessor : public SorvaneProcessor
{
public:
    // Atomic because one test releases a button on a second thread while the main thread runs the
    // cycle, so both may count at once.
    std::atomic<int> brakes { 0 }, fasts { 0 }, slows { 0 };
    std::atomic<int> undos { 0 }, redos { 0 }, undoSteps { 0 };
    std::vector<float> varyAmounts; // message thread (the cycle, headless) only

    // Counts by the speed asked for (2 as a brake, 1 as fast, any other value as slow), then
    // forwards so the surface sees the processor's real state.
    void setRotarySpeed (int speed) override
    {
        (speed == 2 ? brakes : speed == 1 ? fasts : slows)++;
        SorvaneProcessor::setRotarySpeed (speed);
    }
    // Records the amount before forwarding, so tests can tell a short press from a held one by the
    // size of the step.
    void vary (float amount, std::uint64_t seed) override
    {
        varyAmounts.push_back (amount);
        SorvaneProcessor::vary (amount, seed);
    }
    // Undo and redo are only counted, never forwarded, so the tests check which one the surface
    // chose and when it ran.
    void undo() override { ++undos; }
    void redo() override { ++redos; }
    // Counted and forwarded; tests compare the count before and after a gesture to see how many
    // undo steps it opened.
    void beginUndoStep() override
    {
        ++undoSteps;
        SorvaneProcessor::beginUndoStep();
    }
};

// Controller button numbers.
constexpr int kRotaryButton = 11, kSplitButton = 14, kFocusButton = 15, kMenuButton = 16, kBackButton = 17,
              kSustainButton = 19, kSaveButton = 20, kOctaveDownButton = 21, kOctaveUpButton = 22, kVaryButton = 23,
              kUndoButton = 24;

// The user patch folder starts empty for each test, so the user category holds only what a test
// saves into it.
class SurfaceInput : public test::EmptyUserFolder
{
protected:
    // Declared before the surface reference: members are built in order, and the reference is
    // taken from the processor's own surface.
    WatchedProcessor processor;
    Surface& surface = *processor.surface;
    // Surface time in milliseconds; every hold, delay and time-out in the tests is counted from
    // it.
    double t = 500000.0;

    // Moves the local time and the processor's surface clock together, so handlers reading the
    // clock and cycle() agree on the time.
    void at (double ms)
    {
        t = ms;
        processor.surfaceClock().set (t);
    }
    void after (double ms) { at (t + ms); }
    // Runs one surface cycle at the current time, as the headless processor would; posted work
    // (undo, loads, settings writes) runs here.
    void cycle() { processor.runSurface (t); }

    void press (int id) { surface.button (id, true); }
    void release (int id) { surface.button (id, false); }
    // No time passes between press and release, so a click is always a short press.
    void click (int id)
    {
        press (id);
        release (id);
    }

    // Converts the row's stored value to 0..1 through its parameter info, so pot results compare
    // in raw-position units (value / 127).
    float norm (int row) const { return toNorm (params()[(size_t) row], processor.getValue (row)); }
    // For stepped rows such as keyboard mode or octave, read back as whole numbers.
    int rounded (int row) const { return (int) std::lround (processor.getValue (row)); }

    /** The first page pot (1..8) on the current page that drives a plain 0..1 row. */
    int linearPot (int& row) const
    {
        for (int p = 1; p <= 8; ++p)
        {
            row = surface.potTarget (p);
            if (row < 0)
                continue;
            const auto& info = params()[(size_t) row];
            if (info.kind == ParamKind::Continuous && ! info.logarithmic && info.minValue == 0.0f && info.maxValue == 1.0f)
                return p;
        }
        return -1;
    }

    // An ASSERT failure here leaves only this helper, not the test. Each name is saved as an
    // otherwise default patch.
    static void addUserPatches (std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            Patch patch;
            patch.name = name;
            ASSERT_GE (library().saveUser (patch, {}), 0);
        }
    }

    // One cycle at the starting time before each test, so every test starts from a surface that
    // has already run once.
    void SetUp() override
    {
        EmptyUserFolder::SetUp();
        at (t);
        cycle();
    }
};

// ---- pots ------------------------------------------------------------------------

TEST_F (SurfaceInput, PotsTakeOverValuesByTheChosenRule)
{
    // The four kinds of step a takeover case is built from.
    enum Op
    {
        report,    // the controller reports where the pot stands, without moving it
        move,      // the pot moves to a raw position
        elsewhere, // something else sets the value (normalised)
        rule       // the takeover mode changes
    };
    struct Step
    {
        Op op;
        float x;
    };
    struct Case
    {
        const char* what;
        int takeover;
        std::vector<Step> steps;
        float expected; // normalised value afterwards
    };
    // One raw pot step in normalised units.
    constexpr float r = 1.0f / 127.0f;
    // Worked SCALE case: value 0.5, pot known at 25, moved to 38: the value moves by its share of
    // the room left, 0.5 + (1 - 0.5) x (38 - 25) / (127 - 25). After an outside change to 0.2 with
    // the pot at 70, a move to 80 gives 0.2 + 0.8 x 10 / 57. The 0.5 start lies at 63.5 raw, so 63
    // is half a step away and 61 is 2.5 steps away.
    const Case cases[] {
        { "JUMP sets the pot's position at once", kTakeoverJump, { { move, 25 } }, 25 * r },
        { "SCALE moves the value in proportion", kTakeoverScale, { { report, 25 }, { move, 38 } }, 0.5f + 0.5f * 13.0f / 102.0f },
        { "SCALE meets the value at the top", kTakeoverScale, { { report, 25 }, { move, 38 }, { move, 127 } }, 1.0f },
        { "SCALE meets the value at the bottom", kTakeoverScale, { { report, 100 }, { move, 90 }, { move, 0 } }, 0.0f },
        { "SCALE without a known previous position waits", kTakeoverScale, { { move, 38 } }, 0.5f },
        { "PICKUP ignores a pot far from the value", kTakeoverPickup, { { report, 25 }, { move, 38 } }, 0.5f },
        { "PICKUP catches when the pot passes the value", kTakeoverPickup, { { report, 25 }, { move, 38 }, { move, 70 }, { move, 71 } }, 71 * r },
        { "PICKUP catches within 1.5/127", kTakeoverPickup, { { report, 60 }, { move, 63 } }, 63 * r },
        { "PICKUP: 2.5/127 away is not close enough", kTakeoverPickup, { { report, 58 }, { move, 61 } }, 0.5f },
        { "a change elsewhere of more than 2/127 un-catches", kTakeoverPickup,
          { { report, 25 }, { move, 70 }, { elsewhere, 0.2f }, { move, 71 } }, 0.2f },
        { "a change elsewhere of 1/127 keeps the pot caught", kTakeoverPickup,
          { { report, 25 }, { move, 70 }, { elsewhere, 71 * r }, { move, 72 } }, 72 * r },
        { "SCALE un-caught by a change elsewhere scales from the new value", kTakeoverScale,
          { { report, 25 }, { move, 70 }, { elsewhere, 0.2f }, { move, 80 } }, 0.2f + 0.8f * 10.0f / 57.0f },
        { "a takeover change starts every pot's pick-up again", kTakeoverPickup,
          { { report, 25 }, { move, 70 }, { elsewhere, 71.5f * r }, { rule, kTakeoverPickup }, { move, 69 } }, 71.5f * r },
    };

    // Each case reuses the same pot and row: its position is reset to unknown (-1) and the value
    // to 0.5, so no case inherits a catch from the previous one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int row = -1;
        const int pot = linearPot (row);
        ASSERT_GE (pot, 0);
        surface.setTakeover (c.takeover);
        surface.setPotRaw (pot, -1);
        processor.setNormalised (row, 0.5f, false);
        for (const auto& step : c.steps)
        {
            // Each step happens 100 ms after the previous one, on the surface's clock.
            after (100.0);
            switch (step.op)
            {
                // A report sets the raw position without touching the value; only a move goes
                // through the takeover rule.
                case report: surface.setPotRaw (pot, (int) step.x); break;
                case move: surface.pot (pot, (int) step.x); break;
                case elsewhere: processor.setNormalised (row, step.x, false); break;
                case rule: surface.setTakeover ((int) step.x); break;
            }
        }
        EXPECT_NEAR (norm (row), c.expected, 1.0e-4f);
    }
}

// Out-of-range pot numbers are ignored and positions are clamped to 0..127; the closing cycle must
// then run without fault.
TEST_F (SurfaceInput, PotNumbersAndPositionsOutsideTheirRangesAreHarmless)
{
    surface.pot (-1, 64);
    surface.pot (30, 64);
    surface.guiSetPot (30, 0.5f, true);
    surface.guiSetPot (-7, 0.5f, true);
    surface.pot (1, 300);
    EXPECT_EQ (surface.potRaw (1), 127);
    surface.pot (1, -20);
    EXPECT_EQ (surface.potRaw (1), 0);
    cycle();
}

TEST_F (SurfaceInput, StripPotSwitchesItsEffectOnAndShowsTheStrip)
{
    // Pot 15 is the amp's drive; the amp starts off in the first patch only if
    // it is off, so switch it off first.
    processor.setValue (kStripOn[0], 0.0f);
    // The strip's first parameter is set to 0 before pot 15 moves under JUMP, so raw 10 is a
    // change that switches the effect on.
    processor.setNormalised (kStripParams[0], 0.0f, false);
    surface.setTakeover (kTakeoverJump);
    surface.pot (15, 10);
    EXPECT_GT (processor.getValue (kStripOn[0]), 0.5f);
    const auto shown = surface.overlay();
    EXPECT_TRUE (shown.showing);
    EXPECT_EQ (shown.title, "EFFECTS");
    EXPECT_EQ (shown.kind, kOverlayStrip);
    EXPECT_EQ (shown.arg, 0);
}

// Turns 300 ms apart count as one gesture; a 1000 ms pause or a different pot opens a new undo
// step.
TEST_F (SurfaceInput, EachPotGestureIsOneUndoStep)
{
    const int before = processor.undoSteps;
    surface.pot (3, 10);
    after (300.0);
    surface.pot (3, 12);
    after (300.0);
    surface.pot (3, 14);
    EXPECT_EQ (processor.undoSteps - before, 1) << "one continuous turn";
    after (1000.0);
    surface.pot (3, 16);
    EXPECT_EQ (processor.undoSteps - before, 2) << "after a pause";
    after (10.0);
    surface.pot (4, 16);
    EXPECT_EQ (processor.undoSteps - before, 3) << "another pot";
}

// ---- browsing -------------------------------------------------------------------

TEST_F (SurfaceInput, EncoderBrowsesAcrossCategoriesSkippingEmptyOnes)
{
    // Last index of factory categories 0 and 6, for the cases that cross a category's end.
    const int lastOf0 = library().count (0) - 1;
    const int lastOf6 = library().count (6) - 1;
    struct Case
    {
        const char* what;
        bool userPatches;
        int fromCategory, fromIndex;
        int cc25Value; // the controller's encoder message: 64 - value steps
        int category, index;
    };
    // The encoder value is 64 minus the steps: 63 is one step on, 62 two on, 65 one back, 66 two
    // back.
    const Case cases[] {
        { "one step on", false, 0, 0, 63, 0, 1 },
        { "two steps on in one message", false, 0, 0, 62, 0, 2 },
        { "two steps back in one message", false, 0, 2, 66, 0, 0 },
        { "past a category's end", false, 0, lastOf0, 63, 1, 0 },
        { "back from the very first: no user patches", false, 0, 0, 65, 6, lastOf6 },
        { "back from the very first: to the last user patch", true, 0, 0, 65, kUserCategory, 1 },
        { "on from the last factory patch: wraps past an empty user category", false, 6, lastOf6, 63, 0, 0 },
        { "on from the last user patch wraps", true, kUserCategory, 1, 63, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case clears and rescans the user folder, so the user category is empty unless the
        // case adds its two patches.
        folder().deleteRecursively();
        library().rescanUser();
        if (c.userPatches)
            addUserPatches ({ "Anchor", "Coral" });
        processor.loadPatch (c.fromCategory, c.fromIndex);

        // Status 0xBE is a control change on MIDI channel 15; controller 25 is the encoder.
        const juce::uint8 turn[] { 0xBE, 25, (juce::uint8) c.cc25Value };
        surface.handleMessage (turn, 3);
        EXPECT_EQ (surface.mode(), kModeBrowse);
        EXPECT_EQ (surface.browseCategory(), c.category);
        EXPECT_EQ (surface.browseIndex(), c.index);

        // Loaded 380 ms after the last turn, not before.
        after (379.0);
        cycle();
        EXPECT_EQ (processor.current().index, c.fromIndex);
        after (2.0);
        cycle();
        EXPECT_EQ (processor.current().category, c.category);
        EXPECT_EQ (processor.current().index, c.index);
        EXPECT_EQ (surface.browseIndex(), -1);
        // BACK leaves browse mode so the next case starts from the normal screen.
        click (kBackButton);
    }
}

TEST_F (SurfaceInput, BrowseScreenClosesFourSecondsAfterTheLastTurn)
{
    // The load at 380 ms keeps the browse screen; it closes 4000 ms after the turn, so it is still
    // open at 3999 ms and gone at 4001 ms.
    surface.encoder (1);
    after (3000.0);
    cycle(); // loads, browse screen stays
    EXPECT_EQ (surface.mode(), kModeBrowse);
    after (999.0);
    cycle();
    EXPECT_EQ (surface.mode(), kModeBrowse);
    after (2.0);
    cycle();
    EXPECT_EQ (surface.mode(), kModeNormal);
}

TEST_F (SurfaceInput, PatchAndCategoryPotsLoadAfterTheirOwnPauses)
{
    addUserPatches ({ "Anchor" });
    // Upper section, first page: pots 13 and 14 then drive category and patch, as the asserts
    // check.
    surface.setPosition (kSectionUpper, 0, 0);

    struct Case
    {
        const char* what;
        int pot, raw;
        double delayMs;
        int category, index;
    };
    const int n = library().count (0);
    // The patch pot loads after 220 ms and the category pot after 450 ms; raw 111 still selects
    // category 6 while 112 reaches the user category.
    const Case cases[] {
        { "patch pot", 14, 127, 220.0, 0, n - 1 },
        { "category pot at 111", 13, 111, 450.0, 6, 0 },
        { "category pot at 112", 13, 112, 450.0, kUserCategory, 0 },
    };
    ASSERT_EQ (surface.potTarget (14), kPotPatch);
    ASSERT_EQ (surface.potTarget (13), kPotCategory);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.loadPatch (0, 0);
        surface.pot (c.pot, c.raw);
        // One millisecond before the pot's delay nothing has loaded; one after, the target has.
        after (c.delayMs - 1.0);
        cycle();
        EXPECT_EQ (processor.current().index, 0);
        EXPECT_EQ (processor.current().category, 0);
        after (2.0);
        cycle();
        EXPECT_EQ (processor.current().category, c.category);
        EXPECT_EQ (processor.current().index, c.index);
    }
}

// ---- buttons and holds --------------------------------------------------------------

TEST_F (SurfaceInput, RotaryButtonTogglesOnAShortPressAndBrakesWhenHeld)
{
    // The hold threshold is 600 ms: at 599 ms no brake, at exactly 600 ms the cycle brakes.
    press (kRotaryButton);
    after (599.0);
    cycle();
    EXPECT_EQ (processor.brakes, 0);
    after (1.0);
    cycle();
    EXPECT_EQ (processor.brakes, 1);
    EXPECT_EQ (surface.overlay().title, "ROTARY");
    EXPECT_EQ (surface.overlay().text, "BRAKE");
    after (400.0);
    // Releasing after the hold has acted must not also toggle the speed.
    release (kRotaryButton);
    cycle();
    EXPECT_EQ (processor.brakes, 1);
    EXPECT_EQ (processor.fasts + processor.slows, 0) << "the release after a hold does not toggle";

    // A 100 ms press is short, so it toggles: SLOW goes to FAST.
    press (kRotaryButton);
    after (100.0);
    release (kRotaryButton);
    cycle();
    EXPECT_EQ (processor.fasts, 1) << "from SLOW a short press goes FAST";
    EXPECT_EQ (surface.overlay().text, "FAST");
}

TEST_F (SurfaceInput, ReleaseNearTheHoldThresholdRunsExactlyOneAction)
{
    struct Case
    {
        const char* what;
        double releaseAfter, cycleAfter;
        bool cycleFirst;
        int brakes, fasts;
    };
    // Near the 600 ms threshold whichever of release or cycle first sees the hold decides; either
    // way exactly one action runs.
    const Case cases[] {
        { "hold seen by the cycle, then the release", 600.5, 600.0, true, 1, 0 },
        { "released at 600 before the cycle saw it", 600.0, 600.0, false, 1, 0 },
        { "released at 599, then a late cycle", 599.0, 650.0, false, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.brakes = processor.fasts = processor.slows = 0;
        const double pressedAt = t + 1000.0;
        at (pressedAt);
        press (kRotaryButton);
        // The clock is moved before each call, so the order chosen below decides what each of them
        // sees.
        auto releaseIt = [&] { at (pressedAt + c.releaseAfter); release (kRotaryButton); };
        auto cycleIt = [&] { at (pressedAt + c.cycleAfter); cycle(); };
        if (c.cycleFirst)
        {
            cycleIt();
            releaseIt();
        }
        else
        {
            releaseIt();
            cycleIt();
        }
        // A release posts its action, so one more cycle is needed before the counters change.
        cycle(); // runs whatever the release posted
        EXPECT_EQ (processor.brakes, c.brakes);
        EXPECT_EQ (processor.fasts + processor.slows, c.fasts);
    }

    // Both at once from two threads: the release decides "toggle" (599 ms),
    // the cycle decides "hold" (600 ms); exactly one of them may act.
    for (int i = 0; i < 200; ++i)
    {
        // Counters are reset so each round counts only its own action.
        processor.brakes = processor.fasts = processor.slows = 0;
        const double pressedAt = t + 1000.0;
        at (pressedAt);
        press (kRotaryButton);
        at (pressedAt + 599.0);
        // The release reads the clock at 599 ms while the cycle is given 600 ms directly, so they
        // disagree on whether the press was a hold.
        std::thread releaser ([&] { release (kRotaryButton); });
        surface.cycle (pressedAt + 600.0);
        releaser.join();
        cycle();
        ASSERT_EQ (processor.brakes + processor.fasts + processor.slows, 1) << "round " << i;
    }
}

TEST_F (SurfaceInput, SplitButtonCyclesModesAndLearnsTheSplitWhenHeld)
{
    // Start from SINGLE with the lower part off; one click moves to LAYER and switches the lower
    // part on.
    processor.setValue (row::kb_mode, (float) kSingle);
    processor.setValue (row::l_on, 0.0f);
    click (kSplitButton);
    EXPECT_EQ (rounded (row::kb_mode), kLayer);
    EXPECT_EQ (rounded (row::l_on), 1);
    EXPECT_EQ (surface.overlay().title, "KEYBOARD");
    EXPECT_EQ (surface.overlay().text, "LAYER");

    // A 600 ms hold starts split learning and sets the mode to SPLIT at once.
    press (kSplitButton);
    after (600.0);
    cycle();
    EXPECT_TRUE (processor.isLearningSplit());
    EXPECT_EQ (rounded (row::kb_mode), kSplit);
    after (500.0);
    release (kSplitButton);
    EXPECT_EQ (rounded (row::kb_mode), kSplit) << "the release after a hold does not cycle the mode";

    // Learning started at the 600 ms mark; 8000 - 500 - 1 more ms puts the clock 1 ms before its 8
    // s limit.
    after (8000.0 - 500.0 - 1.0);
    cycle();
    EXPECT_TRUE (processor.isLearningSplit());
    after (1.0);
    cycle();
    EXPECT_FALSE (processor.isLearningSplit()) << "split learning ends by itself after 8 s";

    // BACK ends it early and leaves the split point alone.
    press (kSplitButton);
    after (600.0);
    cycle();
    release (kSplitButton);
    // BACK during learning stops it without moving the split point.
    click (kBackButton);
    EXPECT_FALSE (processor.isLearningSplit());
    EXPECT_EQ (surface.overlay().text, "left where it was");
}

TEST_F (SurfaceInput, VaryAndUndoChooseByHowLongTheyWereHeld)
{
    // Both presses are posted before any cycle runs; the single cycle runs them in order, short
    // (100 ms) then held (600 ms), which is why the amounts are 0.12 then 0.35.
    press (kVaryButton);
    after (100.0);
    release (kVaryButton);
    press (kVaryButton);
    after (600.0);
    release (kVaryButton);
    cycle();
    ASSERT_EQ (processor.varyAmounts.size(), 2u);
    EXPECT_FLOAT_EQ (processor.varyAmounts[0], 0.12f);
    EXPECT_FLOAT_EQ (processor.varyAmounts[1], 0.35f);
    EXPECT_EQ (surface.overlay().text, "a big step");

    // 599 ms is short and undoes; 600 ms is a hold and redoes. Both wait for the cycle.
    press (kUndoButton);
    after (599.0);
    release (kUndoButton);
    press (kUndoButton);
    after (600.0);
    release (kUndoButton);
    EXPECT_EQ (processor.undos + processor.redos, 0) << "posted, not run on the input's thread";
    cycle();
    EXPECT_EQ (processor.undos, 1);
    EXPECT_EQ (processor.redos, 1);
    EXPECT_EQ (surface.overlay().title, "REDO");
}

TEST_F (SurfaceInput, FocusAndSustainShowWhatTheyBecame)
{
    // Focus moves from part 0 to part 1, and the surface switches to the lower section with it.
    surface.setPosition (kSectionUpper, 0, 0);
    processor.setFocus (0);
    click (kFocusButton);
    EXPECT_EQ (processor.focusPart(), 1);
    EXPECT_EQ (surface.section(), kSectionLower) << "the part section follows the focus";
    EXPECT_EQ (surface.overlay().title, "FOCUS");
    EXPECT_TRUE (surface.overlay().text.startsWith ("LOWER: "));

    click (kSustainButton);
    EXPECT_TRUE (processor.isSustainLatched());
    EXPECT_EQ (surface.overlay().text, "held down for you");
    click (kSustainButton);
    EXPECT_FALSE (processor.isSustainLatched());
    EXPECT_EQ (surface.overlay().text, "off");

    // Presses from two threads at once each flip once.
    std::thread other ([&] { for (int i = 0; i < 500; ++i) surface.toggleFocus(); });
    // After the click focus is part 1; 500 flips on the other thread plus 501 here make 1001, an
    // odd count, so focus must end on part 0 if no flip is lost.
    for (int i = 0; i < 501; ++i)
        surface.toggleFocus();
    other.join();
    EXPECT_EQ (processor.focusPart(), 0);
}

TEST_F (SurfaceInput, OctaveStaysWithinTwoOctavesAndSaysWhere)
{
    processor.setFocus (0);
    // From +1: up gives +2, a second up stays at +2, and five downs pass through +1, 0 and -1 and
    // stop at -2.
    processor.setValue (local::octave, 1.0f);
    click (kOctaveUpButton);
    EXPECT_EQ (rounded (local::octave), 2);
    EXPECT_EQ (surface.overlay().title, "OCTAVE UPPER");
    EXPECT_EQ (surface.overlay().text, "+2");
    click (kOctaveUpButton);
    EXPECT_EQ (rounded (local::octave), 2);
    for (int i = 0; i < 5; ++i)
        click (kOctaveDownButton);
    EXPECT_EQ (rounded (local::octave), -2);
    EXPECT_EQ (surface.overlay().text, "-2");
}

// ---- menu and dialogs ------------------------------------------------------------------

TEST_F (SurfaceInput, MenuEntriesActOrPostTheirWork)
{
    // Turns far back first so the cursor sits on entry 0, then turns forward entry steps; this
    // relies on the cursor clamping at the list's ends.
    auto openAt = [&] (int entry)
    {
        if (surface.mode() != kModeMenu)
            click (kMenuButton);
        surface.encoder (-20);
        surface.encoder (entry);
        ASSERT_EQ (surface.menuCursor(), entry);
    };

    // PANIC acts at once.
    openAt (kMenuPanic);
    surface.encoderClick();
    EXPECT_TRUE (processor.engine.panicRequested.load());
    EXPECT_EQ (surface.mode(), kModeMenu);

    // TAKEOVER changes at once; the settings file is written later, by the message thread.
    const auto settingsFile = processor.settingsFile();
    // Deleted first, so its absence after the click shows that the write waits for the cycle.
    settingsFile.deleteFile();
    openAt (kMenuTakeover);
    surface.encoderClick();
    EXPECT_EQ (surface.takeover(), kTakeoverPickup);
    EXPECT_FALSE (settingsFile.existsAsFile());
    cycle();
    EXPECT_EQ (settings::readTakeover (settingsFile), kTakeoverPickup);

    // INIT PATCH is posted and leaves the menu.
    processor.loadPatch (2, 1);
    // A patch that is not INIT, so the name changes only when the posted work runs.
    openAt (kMenuInitPatch);
    surface.encoderClick();
    EXPECT_EQ (surface.mode(), kModeNormal);
    EXPECT_NE (processor.current().name, "INIT");
    cycle();
    EXPECT_EQ (processor.current().name, "INIT");

    // VEL CURVE steps round.
    processor.setValue (row::kb_velcurve, 3.0f);
    // From 3 the click wraps the curve round to 0.
    openAt (kMenuVelCurve);
    surface.encoderClick();
    EXPECT_EQ (rounded (row::kb_velcurve), 0);

    // ABOUT, and any turn leaves it.
    openAt (kMenuAbout);
    surface.encoderClick();
    EXPECT_EQ (surface.mode(), kModeAbout);
    surface.encoder (1);
    EXPECT_EQ (surface.mode(), kModeNormal);

    // The cursor stays on the list.
    openAt (0);
    // Turning past the end leaves the cursor on the last entry.
    surface.encoder (50);
    EXPECT_EQ (surface.menuCursor(), kNumMenuEntries - 1);
}

TEST_F (SurfaceInput, SaveDialogSavesAsNewOrOverwrites)
{
    // A factory patch: the dialog offers only option 0, save as new.
    processor.loadPatch (1, 0);
    const auto name = processor.current().name;
    click (kSaveButton);
    EXPECT_EQ (surface.mode(), kModeSaveDialog);
    EXPECT_EQ (surface.saveOption(), 0);
    surface.encoder (1);
    EXPECT_EQ (surface.saveOption(), 0) << "a factory patch can only be saved as new";
    surface.encoderClick();
    EXPECT_EQ (surface.mode(), kModeNormal);
    cycle();
    ASSERT_EQ (library().count (kUserCategory), 1);
    EXPECT_EQ (processor.current().category, kUserCategory);
    EXPECT_EQ (surface.overlay().title, "SAVED");
    EXPECT_EQ (surface.overlay().text, name);

    // A user patch offers OVERWRITE first; choosing it keeps one file.
    click (kSaveButton);
    // The current patch is now the user copy, so overwrite (option 1) is offered first.
    EXPECT_EQ (surface.saveOption(), 1);
    surface.encoderClick();
    cycle();
    EXPECT_EQ (library().count (kUserCategory), 1);

    // Turning to SAVE AS NEW adds a second one.
    click (kSaveButton);
    // One step turns from overwrite back to save as new.
    surface.encoder (1);
    EXPECT_EQ (surface.saveOption(), 0);
    surface.encoderClick();
    cycle();
    EXPECT_EQ (library().count (kUserCategory), 2);
}

TEST_F (SurfaceInput, WorkPostedBeforeTheSurfaceIsGoneNeverRuns)
{
    // Through a stand-in message thread that keeps the work for later.
    std::vector<std::function<void()>> later;
    bool ran = false;
    {
        SurfaceOptions options;
        // Keeps the work instead of running it, so it can be run after the surface is destroyed.
        options.toMessageThread = [&] (std::function<void()> work) { later.push_back (std::move (work)); };
        Surface doomed (processor, options);
        doomed.post ([&] { ran = true; });
    }
    ASSERT_EQ (later.size(), 1u);
    // The surface is gone; its posted work must find that out and skip the body.
    later.front()();
    EXPECT_FALSE (ran);

    // Through the framework's message loop.
    {
        SurfaceOptions options;
        // The same check through the framework's real message queue.
        options.toMessageThread = [] (std::function<void()> work) { juce::MessageManager::callAsync (std::move (work)); };
        Surface doomed (processor, options);
        doomed.post ([&] { ran = true; });
    }
    // Gives queued messages a chance to run.
    test::pumpMessages (50);
    EXPECT_FALSE (ran);

    // While it lives, posted work runs.
    SurfaceOptions options;
    options.toMessageThread = [] (std::function<void()> work) { juce::MessageManager::callAsync (std::move (work)); };
    Surface living (processor, options);
    living.post ([&] { ran = true; });
    test::pumpMessages (50);
    EXPECT_TRUE (ran);
}

// ---- the cycle and the controller path ------------------------------------------------

TEST_F (SurfaceInput, ControllerMessagesInTheHostStreamActAtTheNextCycle)
{
    // One audio block carries a menu press at sample 10 and a pot report at sample 20.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const juce::uint8 menuDown[] { 0xBE, kMenuButton, 127 };
    // The last bytes before F7 are pot positions: 10, 20 and 0x85, which reads as 5 once the top
    // bit is masked.
    const juce::uint8 report[] { 0xF0, 0x7D, 0x42, 0x56, 0x11, 10, 20, 0x85, 0xF7 };
    midi.addEvent (menuDown, 3, 10);
    midi.addEvent (report, (int) sizeof (report), 20);
    processor.processBlock (block, midi);
    // The audio thread only queues controller messages; the next cycle applies them.
    EXPECT_EQ (surface.mode(), kModeNormal) << "nothing acts on the audio thread";
    EXPECT_EQ (surface.potRaw (0), -1);

    cycle();
    EXPECT_EQ (surface.mode(), kModeMenu);
    EXPECT_EQ (surface.potRaw (0), 10);
    EXPECT_EQ (surface.potRaw (1), 20);
    EXPECT_EQ (surface.potRaw (2), 5) << "top bit ignored";
    EXPECT_EQ (surface.potRaw (3), -1) << "the closing F7 is no position";
}

TEST_F (SurfaceInput, ThreadSlowsDownWhenNothingHappens)
{
    // 3000 ms with no input, overlay or menu lets the cycle ask for the idle period.
    after (3000.0);
    EXPECT_EQ (surface.cycle (t), Surface::kIdlePeriodMs);

    const juce::uint8 menuDown[] { 0xBE, kMenuButton, 127 };
    surface.handleMessage (menuDown, 3);
    // Input, here the menu press, makes the cycle ask for the active period.
    EXPECT_EQ (surface.cycle (t), Surface::kActivePeriodMs) << "controller input";
    click (kMenuButton); // closes the menu again
    // The click at this time counts as input, so the active period lasts until 3000 ms after it:
    // still active at 2999, idle at 3000.
    after (2999.0);
    EXPECT_EQ (surface.cycle (t), Surface::kActivePeriodMs);
    after (1.0);
    EXPECT_EQ (surface.cycle (t), Surface::kIdlePeriodMs);

    // A showing overlay keeps the cycle active; 1700 ms later it is no longer counted.
    surface.showOverlay ("X", "", kOverlayMessage, -1);
    EXPECT_EQ (surface.cycle (t), Surface::kActivePeriodMs) << "an overlay showing";
    after (1700.0);
    EXPECT_EQ (surface.cycle (t), Surface::kIdlePeriodMs);

    // An open menu keeps the cycle active with no input for 5000 ms.
    surface.button (kMenuButton, true);
    after (5000.0);
    EXPECT_EQ (surface.cycle (t), Surface::kActivePeriodMs) << "the menu open";
}

TEST_F (SurfaceInput, PublishesEveryScreenForTheEditor)
{
    // The published copy of screen 0 must match the canvas byte for byte, and at least one byte
    // must be set so the screen is not blank.
    std::array<std::uint8_t, Surface::kPublishedBytes> bytes {};
    surface.copyPublished (0, bytes.data());
    const auto& canvas = surface.screen (0);
    EXPECT_TRUE (std::equal (canvas.data(), canvas.data() + canvas.numBytes(), bytes.begin()));
    EXPECT_TRUE (std::any_of (bytes.begin(), bytes.end(), [] (auto b) { return b != 0; }));
}

} // namespace
