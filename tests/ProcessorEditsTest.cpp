// Edits of many rows at once (swap, copy, vary) and the processor's undo
// history with the surface's gesture boundaries. The 50 ms timer is driven by
// calling timerCallback() directly.

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "model/Choices.h"
#include "model/Vary.h"

namespace
{
using sv::RowValues;

// Upper-part rows fill the first kPartParams indices, so a local index is its own row.
int upperRow (int local) { return local; }
// Lower-part rows follow right after the upper block; for example, local 3 becomes row kPartParams
// + 3.
int lowerRow (int local) { return sv::kPartParams + local; }

// The cast to size_t assumes row is between 0 and kNumParams - 1; callers pass local indices or
// full rows.
const sv::ParamInfo& info (int row) { return sv::params()[(size_t) row]; }

// Reads every row through getValue, so whole sounds can be compared before and after an edit with
// one equality test.
RowValues valuesOf (const SorvaneProcessor& processor)
{
    RowValues values;
    for (int i = 0; i < sv::kNumParams; ++i)
        values[(size_t) i] = processor.getValue (i);
    return values;
}

/** Spreads the two parts' rows over their ranges at different places, so
    nearly every row differs between the parts. */
void makeThePartsDiffer (SorvaneProcessor& processor)
{
    for (int local = 0; local < sv::kPartParams; ++local)
    {
        // The product local * 37 is taken modulo kPartParams to scatter the positions over the
        // range. The lower row gets the mirror 1 - at, so the two sides share a normalised
        // position only where at is 0.5.
        const float at = (float) ((local * 37) % sv::kPartParams) / sv::kPartParams;
        processor.setNormalised (upperRow (local), at, false);
        processor.setNormalised (lowerRow (local), 1.0f - at, false);
    }
}

// Each test starts from a processor whose parts differ, and `before` holds every row as it stood
// after that setup.
struct PartEdits : testing::Test
{
    void SetUp() override
    {
        makeThePartsDiffer (processor);
        before = valuesOf (processor);
        int differing = 0;
        for (int local = 0; local < sv::kPartParams; ++local)
            differing += before[(size_t) upperRow (local)] != before[(size_t) lowerRow (local)];
        // If too few upper/lower pairs differ, a swap or copy could pass by accident; at least 70
        // pairs must differ.
        ASSERT_GE (differing, 70) << "the parts must differ for the exchange to show";
    }

    SorvaneProcessor processor;
    RowValues before {};
};
} // namespace

TEST_F (PartEdits, SwapExchangesEveryPartRowAndLeavesTheRest)
{
    // The swap must exchange the upper and lower blocks row for row.
    processor.swapParts();
    for (int local = 0; local < sv::kPartParams; ++local)
    {
        // The failure messages name the row by its upper-part id, because info (local) looks up
        // the first block.
        EXPECT_EQ (processor.getValue (upperRow (local)), before[(size_t) lowerRow (local)]) << info (local).id;
        EXPECT_EQ (processor.getValue (lowerRow (local)), before[(size_t) upperRow (local)]) << info (local).id;
    }
    // Rows from kGlobalBase up belong to neither part and must keep their values exactly.
    for (int i = sv::kGlobalBase; i < sv::kNumParams; ++i)
        EXPECT_EQ (processor.getValue (i), before[(size_t) i]) << info (i).id;

    processor.swapParts(); // twice is where it started
    // Exact equality over the whole snapshot means two swaps leave no rounding in any row.
    EXPECT_EQ (valuesOf (processor), before);
}

TEST_F (PartEdits, CopyTakesEveryRowFromThePartGiven)
{
    struct Case
    {
        int from, to;
    };
    // Each case reads `from` as the source part and `to` as the part that receives the copy.
    for (const auto c : { Case { 1, 0 }, Case { 0, 1 }, Case { 7, 0 } }) // 7 clamps to the lower part
    {
        // The parts are reset for each case, so an earlier copy cannot leave them equal already.
        makeThePartsDiffer (processor);
        const auto loaded = valuesOf (processor);
        processor.copyPart (c.from);
        for (int local = 0; local < sv::kPartParams; ++local)
        {
            // jlimit mirrors the clamp expected of copyPart. With from = 7 the source becomes part
            // 1, so row kPartParams + local is read and row local is written.
            const int source = juce::jlimit (0, 1, c.from) * sv::kPartParams + local;
            EXPECT_EQ (processor.getValue (c.to * sv::kPartParams + local), loaded[(size_t) source])
                << "from " << c.from << " " << info (local).id;
            // Copying must leave the source part as it was.
            EXPECT_EQ (processor.getValue (source), loaded[(size_t) source]) << "the source stays";
        }
    }
}

//==============================================================================
// VARY, the pure rule

namespace
{
/** Both parts on, upper playing the drawbars (mid-travel, so a step either way
    fits) and lower the tines; every continuous row half way. */
RowValues varyFixture (bool lowerOn = true)
{
    // Rows not set below keep their default values.
    auto values = sv::Snapshot::defaults().values;
    values[(size_t) upperRow (sv::local::engine)] = (float) sv::kDrawbar;
    values[(size_t) lowerRow (sv::local::engine)] = (float) sv::kTine;
    values[(size_t) lowerRow (sv::local::on)] = lowerOn ? 1.0f : 0.0f;
    // Each continuous row is set to normalised 0.5 and each drawbar to 4, so a step up or down
    // stays inside the range.
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        if (info (i).kind == sv::ParamKind::Continuous)
            values[(size_t) i] = sv::fromNorm (info (i), 0.5f);
        else if (info (i).unit == sv::Unit::Drawbar)
            values[(size_t) i] = 4.0f;
    }
    return values;
}

bool isEngineRow (int row, int engine)
{
    struct Range
    {
        int first, end;
    };
    // These are half-open local ranges [first, end) of rows, indexed by engine number.
    constexpr Range kRanges[] { { 20, 28 }, { 28, 36 }, { 36, 51 }, { 51, 59 }, { 59, 67 }, { 67, 75 } };
    // The row < kGlobalBase test keeps global rows out, since their remainder could otherwise fall
    // inside a range.
    const int local = row % sv::kPartParams;
    return row < sv::kGlobalBase && local >= kRanges[engine].first && local < kRanges[engine].end;
}
} // namespace

TEST (VaryRule, WhichRowsMayVary)
{
    // The lower part is off here, so none of its rows may vary.
    const auto values = varyFixture (false);
    struct Case
    {
        int row;
        bool varies;
    };
    // Each case pairs a row with whether mayVary should allow it, given the fixture's engines and
    // on-flags.
    const Case cases[] = {
        { upperRow (sv::local::pan), true },         // shared part rows of a part that plays
        { upperRow (sv::local::trem_rate), true },
        { upperRow (sv::local::db_8), true },        // the part's own engine
        { upperRow (sv::local::db_vib), true },
        { upperRow (sv::local::tn_bell), false },    // another engine's rows
        { upperRow (sv::local::st_motion), false },
        { upperRow (sv::local::level), false },      // rows that never vary
        { upperRow (sv::local::engine), false },
        { upperRow (sv::local::trem_on), false },
        { lowerRow (sv::local::pan), false },        // the lower part is off
        { lowerRow (sv::local::tn_bell), false },
        { sv::row::ph_rate, true },                  // globals, whatever the parts do
        { sv::row::ec_div, true },
        { sv::row::ec_sync, false },                 // a toggle, though its flag is set
        { sv::row::ro_speed, false },
        { sv::row::mst_volume, false },
        { -1, false },
        { sv::kNumParams, false },
    };
    // The -1 and kNumParams cases check that mayVary rejects rows outside the table rather than
    // reading past it.
    for (const auto& c : cases)
        EXPECT_EQ (sv::mayVary (values, c.row), c.varies) << c.row;
}

TEST (VaryRule, OnlyEligibleRowsMoveAndWithinTheirSteps)
{
    for (const float amount : { sv::kVarySmall, sv::kVaryBig })
    {
        for (const bool lowerOn : { true, false })
        {
            const auto old = varyFixture (lowerOn);
            // The spread is 0.5 * amount * 1.15, and a sum of three uniforms reaches at most 1.5
            // times it. For example, an amount of 0.2 gives a limit of 0.1725 in normalised units.
            const double maxStep = 0.5 * amount * 1.15 * 1.5;
            // There are 300 seeds per amount and lower-part setting, so rarely taken branches
            // still show up.
            for (std::uint64_t seed = 1; seed <= 300; ++seed)
            {
                const auto next = sv::varied (old, amount, seed);
                for (int i = 0; i < sv::kNumParams; ++i)
                {
                    const float was = old[(size_t) i], now = next[(size_t) i];
                    // Only rows that moved need checking.
                    if (was == now)
                        continue;
                    const auto& row = info (i);
                    ASSERT_TRUE (sv::mayVary (old, i)) << row.id << " seed " << seed;
                    ASSERT_NE (row.kind, sv::ParamKind::Toggle) << row.id;
                    // With the lower part off, only upper-part rows and globals may move.
                    ASSERT_TRUE (lowerOn || i < sv::kPartParams || i >= sv::kGlobalBase) << row.id;
                    // The upper part plays the drawbars, so its tine rows must stay.
                    ASSERT_FALSE (isEngineRow (i, sv::kTine) && i < sv::kPartParams) << row.id;
                    // The lower part plays the tines, so its drawbar rows must stay.
                    ASSERT_FALSE (isEngineRow (i, sv::kDrawbar) && i >= sv::kPartParams) << row.id;
                    // A varied value must already be sanitised, meaning sanitise returns it
                    // unchanged.
                    ASSERT_EQ (now, sv::sanitise (row, now)) << row.id;
                    if (row.kind == sv::ParamKind::Integer)
                    {
                        // Integer rows move by exactly one step, up or down.
                        ASSERT_EQ (std::abs (now - was), 1.0f) << row.id;
                    }
                    else if (row.kind == sv::ParamKind::Continuous)
                    {
                        // Continuous steps are measured in normalised units, with a small
                        // allowance for float error.
                        ASSERT_LE (std::abs (sv::toNorm (row, now) - sv::toNorm (row, was)), maxStep + 1e-6)
                            << row.id << " seed " << seed;
                    }
                }
            }
        }
    }
}

TEST (VaryRule, ASeedAlwaysGivesTheSameSound)
{
    const auto old = varyFixture();
    // The same input, amount and seed must give the identical result on a second call.
    const auto first = sv::varied (old, sv::kVaryBig, 42);
    EXPECT_EQ (sv::varied (old, sv::kVaryBig, 42), first);
    EXPECT_NE (sv::varied (old, sv::kVaryBig, 43), first);
    // This seed differs from 42 only in bit 56, so a generator that ignored the high bits would
    // repeat the first result.
    EXPECT_NE (sv::varied (old, sv::kVaryBig, 42 + (1ull << 56)), first) << "every bit of the seed counts";
    // An amount of zero returns the input exactly.
    EXPECT_EQ (sv::varied (old, 0.0f, 42), old) << "no amount, no change";

    // Pinned draws: the generator is the program's own, so these hold on every machine.
    sv::VaryRandom random { 42 };
    // These are the first two draws for seed 42; they are compared exactly.
    EXPECT_EQ (random.next(), 0xBDD732262FEB6E95ull);
    EXPECT_EQ (random.next(), 0x28EFE333B266F103ull);
}

TEST (VaryRule, ChancesAndSpreadFollowTheAmount)
{
    const auto old = varyFixture();
    for (const double amount : { (double) sv::kVarySmall, (double) sv::kVaryBig })
    {
        int integerTrials = 0, integerSteps = 0, stepsUp = 0;
        double choiceExpected = 0.0;
        int choiceChanges = 0;
        double sumSquares = 0.0;
        int continuousTrials = 0;
        constexpr int kSeeds = 20000;
        // Spreading the seeds out avoids consecutive values.
        for (std::uint64_t seed = 0; seed < kSeeds; ++seed)
        {
            const auto next = sv::varied (old, (float) amount, seed * 7919 + 11);
            for (int i = 0; i < sv::kNumParams; ++i)
            {
                if (! sv::mayVary (old, i))
                    continue;
                const auto& row = info (i);
                // Every eligible row starts from the fixture, so delta is the full move.
                const float delta = next[(size_t) i] - old[(size_t) i];
                if (row.kind == sv::ParamKind::Integer)
                {
                    ++integerTrials;
                    integerSteps += delta != 0.0f;
                    stepsUp += delta > 0.0f;
                }
                else if (row.kind == sv::ParamKind::Choice)
                {
                    // A choice row holds the values 0 to maxValue, so it has maxValue + 1 options.
                    const int count = (int) row.maxValue + 1;
                    // The chance of a repick is 0.3 * amount, and the pick differs from the old
                    // one with chance 1 - 1/count. For example, amount 0.2 with 4 options gives
                    // 0.06 * 0.75 = 0.045 expected changes per trial.
                    choiceExpected += 0.3 * amount * (1.0 - 1.0 / count); // a new pick may be the old one
                    choiceChanges += delta != 0.0f;
                }
                else
                {
                    // Continuous rows start at normalised 0.5, so this is the move in normalised
                    // units.
                    const double moved = sv::toNorm (row, next[(size_t) i]) - 0.5;
                    sumSquares += moved * moved;
                    ++continuousTrials;
                }
            }
        }
        // This guards the divisions below.
        ASSERT_GT (integerTrials, 0);
        // Each tolerance is half the gap a wrong factor (0.3 for 0.35, 1.15 left out) would open.
        EXPECT_NEAR ((double) integerSteps / integerTrials, 0.35 * amount, 0.35 * amount * 0.07) << amount;
        // Among the rows that stepped, up and down are equally likely.
        EXPECT_NEAR ((double) stepsUp / integerSteps, 0.5, 0.05) << amount;
        // The ratio of observed to expected choice changes should be near 1.
        EXPECT_NEAR (choiceChanges / choiceExpected, 1.0, 0.07) << amount;
        // The sum of three uniforms has variance 1/4.
        const double spread = 0.5 * amount * 1.15;
        // Each normalised move has variance spread² / 4, so the mean square divided by that should
        // be near 1.
        EXPECT_NEAR (sumSquares / continuousTrials / (spread * spread * 0.25), 1.0, 0.1) << amount;
    }
}

TEST_F (PartEdits, VaryAppliesTheRuleToTheSound)
{
    // The processor's vary with seed 99 must match the pure rule applied to the same starting
    // values.
    processor.vary (sv::kVaryBig, 99);
    const auto expected = sv::varied (before, sv::kVaryBig, 99);
    int changed = 0;
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        // The tolerance grows with the row's maximum, since values pass through the parameters.
        EXPECT_NEAR (processor.getValue (i), expected[(size_t) i], 1e-5f * std::max (1.0f, info (i).maxValue)) << info (i).id;
        changed += processor.getValue (i) != before[(size_t) i];
    }
    // More than ten rows must move, so the comparison cannot pass on an unchanged sound.
    EXPECT_GT (changed, 10);
}

//==============================================================================
// The undo history

namespace
{
// `loaded` is captured at construction, so it is the sound before any test step.
struct UndoHistory : testing::Test
{
    /** Every row as expected, to a float step: a row that a load set may sit
        where no 0..1 setting of its parameter reads back exactly. */
    void expectSameSound (const RowValues& expected, const char* label = "")
    {
        // The tolerance is relative to each row's magnitude, with a floor of 1e-6.
        for (int i = 0; i < sv::kNumParams; ++i)
            EXPECT_NEAR (processor.getValue (i), expected[(size_t) i], 1e-6f * std::max (1.0f, std::abs (expected[(size_t) i])))
                << info (i).id << " " << label;
    }

    // Tone and pan are read on the upper part, where a local index is the row.
    float tone() { return processor.getValue (sv::local::tone); }
    float pan() { return processor.getValue (sv::local::pan); }
    /** A surface gesture: the boundary, then one change. */
    void gesture (int row, float value)
    {
        // The boundary comes first, so the change that follows opens its own undo step.
        processor.beginUndoStep();
        processor.setValue (row, value);
    }

    SorvaneProcessor processor;
    const RowValues loaded = valuesOf (processor);
};
} // namespace

TEST_F (UndoHistory, TwoGesturesInsideOneTickUndoSeparatelyAndRedo)
{
    gesture (sv::local::tone, 0.2f);
    gesture (sv::local::pan, -0.4f);
    // The timer tick moves the pending changes into the undo history.
    processor.timerCallback();

    // The first undo reverts only the later pan gesture.
    processor.undo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    EXPECT_EQ (pan(), loaded[sv::local::pan]);
    // The second undo reaches the loaded sound, and nothing older remains.
    processor.undo();
    expectSameSound (loaded);
    EXPECT_FALSE (processor.undoManager.canUndo());

    processor.redo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    EXPECT_EQ (pan(), loaded[sv::local::pan]);
    processor.redo();
    EXPECT_NEAR (pan(), -0.4f, 1e-6f);
    EXPECT_FALSE (processor.undoManager.canRedo());

    processor.timerCallback(); // the undos and redos are no new edits
    processor.undo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    EXPECT_EQ (pan(), loaded[sv::local::pan]);
}

TEST_F (UndoHistory, AGestureOverSeveralTicksIsOneStep)
{
    gesture (sv::local::tone, 0.2f);
    processor.timerCallback();
    for (const float value : { 0.3f, 0.4f, 0.5f })
    {
        // Changes without a new boundary join the step the gesture opened, across ticks and across
        // rows.
        processor.setValue (sv::local::tone, value);
        processor.setValue (sv::local::pan, value);
        processor.timerCallback();
    }
    // One undo reverts both rows and all three later ticks.
    processor.undo();
    expectSameSound (loaded);
    EXPECT_FALSE (processor.undoManager.canUndo());
    processor.redo();
    EXPECT_NEAR (tone(), 0.5f, 1e-6f);
    EXPECT_NEAR (pan(), 0.5f, 1e-6f);
}

TEST_F (UndoHistory, ChangesNotYetFlushedAreUndoneFirst)
{
    gesture (sv::local::tone, 0.2f);
    processor.timerCallback();
    gesture (sv::local::pan, -0.4f); // no tick: undo flushes it first
    // Undo flushes the pending pan step and reverts that step alone, so tone keeps its value.
    processor.undo();
    EXPECT_EQ (pan(), loaded[sv::local::pan]);
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
}

TEST_F (UndoHistory, BoundariesFromAnotherThreadSplitTheSteps)
{
    // The boundaries are queued on another thread; the tick on this thread still splits them into
    // two steps.
    std::thread surface ([this] { gesture (sv::local::tone, 0.2f); gesture (sv::local::pan, -0.4f); });
    surface.join();
    processor.timerCallback();
    processor.undo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    EXPECT_EQ (pan(), loaded[sv::local::pan]);
}

TEST_F (UndoHistory, MoreGesturesThanTheQueueHoldsMergeTheOldestAndLoseNothing)
{
    // This makes four more gestures than the queue holds.
    constexpr int kGestures = SorvaneProcessor::kMaxPendingBoundaries + 4;
    for (int g = 0; g < kGestures; ++g)
        gesture (sv::local::tn_bell + (g % 8), 0.0123f + 0.0456f * (float) g); // never a value it had
    processor.timerCallback();

    int steps = 0;
    for (; steps < 100 && processor.undoManager.canUndo(); ++steps) // bounded: an undo recorded as an edit never ends
        processor.undo();
    // The first five gestures share one step; each later one has its own.
    EXPECT_EQ (steps, SorvaneProcessor::kMaxPendingBoundaries + 1);
    // Even merged, every gesture is undone, which brings back the loaded sound.
    expectSameSound (loaded);
}

TEST_F (UndoHistory, ALoadStartsAFreshHistory)
{
    struct Case
    {
        const char* name;
        std::function<void (SorvaneProcessor&)> load;
    };
    // The host-state case reloads this state, taken before any edit.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const Case cases[] = {
        { "load", [] (SorvaneProcessor& p) { p.loadPatch (2, 1); } },
        { "init", [] (SorvaneProcessor& p) { p.initPatch(); } },
        { "host program", [] (SorvaneProcessor& p) { p.setCurrentProgram (40); } },
        { "host state", [&state] (SorvaneProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); } },
    };
    for (const auto& c : cases)
    {
        gesture (sv::local::tone, 0.2f);
        processor.timerCallback();
        gesture (sv::local::pan, -0.4f); // pending at the load: dropped with the rest
        c.load (processor);
        const auto afterLoad = valuesOf (processor);
        // The tick after a load must record neither the load nor the dropped pan change.
        processor.timerCallback();
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.name;
        // With an empty history, undo must leave the loaded sound as it is.
        processor.undo();
        expectSameSound (afterLoad, c.name);

        // Undo flushes this untimed gesture and reverts it, which leaves nothing older to undo.
        gesture (sv::local::tone, 0.9f); // the fresh history records from the loaded sound
        processor.undo();
        expectSameSound (afterLoad, c.name);
        EXPECT_FALSE (processor.undoManager.canUndo()) << c.name;
    }
}

TEST_F (UndoHistory, TheRotarySpeedIsNeverUndone)
{
    // A speed change alone followed by a tick leaves no undo step.
    processor.setRotarySpeed (1);
    processor.timerCallback();
    EXPECT_FALSE (processor.undoManager.canUndo());

    gesture (sv::local::tone, 0.2f);
    // The speed changes inside the tone gesture's step, but undo and redo must only touch tone.
    processor.setRotarySpeed (2);
    processor.timerCallback();
    // A new boundary with only a speed change behind it makes no step, so the next undo reverts
    // the tone step.
    processor.beginUndoStep();
    processor.setRotarySpeed (0);
    processor.undo();
    EXPECT_EQ (tone(), loaded[sv::local::tone]);
    // The speed keeps the last value set, 0, through both undo and redo.
    EXPECT_EQ (processor.getValue (sv::row::ro_speed), 0.0f);
    processor.redo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    EXPECT_EQ (processor.getValue (sv::row::ro_speed), 0.0f);
}

TEST_F (UndoHistory, ManyRowEditsAreOneStepEach)
{
    struct Case
    {
        const char* name;
        std::function<void (SorvaneProcessor&)> edit;
    };
    const Case cases[] = {
        { "swap", [] (SorvaneProcessor& p) { p.swapParts(); } },
        { "copy", [] (SorvaneProcessor& p) { p.copyPart (1); } },
        { "vary", [] (SorvaneProcessor& p) { p.vary (sv::kVaryBig, 5); } },
    };
    for (const auto& c : cases)
    {
        // The tone gesture is still pending when the edit runs, so the edit must still form its
        // own step.
        gesture (sv::local::tone, 0.2f);
        const auto edited = valuesOf (processor);
        c.edit (processor); // inside the same tick as the gesture before it
        const auto after = valuesOf (processor);
        ASSERT_NE (after, edited) << c.name;
        processor.timerCallback();

        processor.undo();
        // Undo returns to the sound with tone at 0.2, not to the loaded sound.
        expectSameSound (edited, c.name);
        processor.redo();
        expectSameSound (after, c.name);
        // A load starts a fresh history, so each case begins with nothing to undo.
        processor.loadPatch (0, 0);
    }
}

TEST_F (UndoHistory, UndoingACompareGivesTheEditBackAndLeavesCompare)
{
    gesture (sv::local::tone, 0.2f);
    processor.timerCallback();
    // Compare shows the stored sound, and the tick records that as a step.
    processor.setCompare (true);
    processor.timerCallback();
    ASSERT_TRUE (processor.comparing.load());
    EXPECT_EQ (tone(), loaded[sv::local::tone]);

    // Undoing compare brings the edit back; the next tick reports compare off and edited.
    processor.undo();
    EXPECT_NEAR (tone(), 0.2f, 1e-6f);
    processor.timerCallback();
    EXPECT_FALSE (processor.comparing.load());
    EXPECT_TRUE (processor.edited.load());

    processor.undo(); // and the edit before it
    processor.timerCallback();
    expectSameSound (loaded);
    EXPECT_FALSE (processor.edited.load());
}
