// VARY's rule: which rows may move, by how much and how often, and the same
// sound from the same seed everywhere.

#include <cmath>

#include <gtest/gtest.h>

#include "model/Choices.h"
#include "model/Vary.h"

namespace
{
using sv::RowValues;

int upperRow (int local) { return local; }
int lowerRow (int local) { return sv::kPartParams + local; }

const sv::ParamInfo& info (int row) { return sv::params()[(size_t) row]; }
} // namespace

//==============================================================================
// VARY, the pure rule

namespace
{
/** Both parts on, upper playing the drawbars (mid-travel, so a step either way
    fits) and lower the tines; every continuous row half way. */
RowValues varyFixture (bool lowerOn = true)
{
    auto values = sv::Snapshot::defaults().values;
    values[(size_t) upperRow (sv::local::engine)] = (float) sv::kDrawbar;
    values[(size_t) lowerRow (sv::local::engine)] = (float) sv::kTine;
    values[(size_t) lowerRow (sv::local::on)] = lowerOn ? 1.0f : 0.0f;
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
    constexpr Range kRanges[] { { 20, 28 }, { 28, 36 }, { 36, 51 }, { 51, 59 }, { 59, 67 }, { 67, 75 } };
    const int local = row % sv::kPartParams;
    return row < sv::kGlobalBase && local >= kRanges[engine].first && local < kRanges[engine].end;
}
} // namespace

TEST (VaryRule, WhichRowsMayVary)
{
    const auto values = varyFixture (false);
    struct Case
    {
        int row;
        bool varies;
    };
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
            const double maxStep = 0.5 * amount * 1.15 * 1.5;
            for (std::uint64_t seed = 1; seed <= 300; ++seed)
            {
                const auto next = sv::varied (old, amount, seed);
                for (int i = 0; i < sv::kNumParams; ++i)
                {
                    const float was = old[(size_t) i], now = next[(size_t) i];
                    if (was == now)
                        continue;
                    const auto& row = info (i);
                    ASSERT_TRUE (sv::mayVary (old, i)) << row.id << " seed " << seed;
                    ASSERT_NE (row.kind, sv::ParamKind::Toggle) << row.id;
                    ASSERT_TRUE (lowerOn || i < sv::kPartParams || i >= sv::kGlobalBase) << row.id;
                    ASSERT_FALSE (isEngineRow (i, sv::kTine) && i < sv::kPartParams) << row.id;
                    ASSERT_FALSE (isEngineRow (i, sv::kDrawbar) && i >= sv::kPartParams) << row.id;
                    ASSERT_EQ (now, sv::sanitise (row, now)) << row.id;
                    if (row.kind == sv::ParamKind::Integer)
                    {
                        ASSERT_EQ (std::abs (now - was), 1.0f) << row.id;
                    }
                    else if (row.kind == sv::ParamKind::Continuous)
                    {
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
    const auto first = sv::varied (old, sv::kVaryBig, 42);
    EXPECT_EQ (sv::varied (old, sv::kVaryBig, 42), first);
    EXPECT_NE (sv::varied (old, sv::kVaryBig, 43), first);
    EXPECT_NE (sv::varied (old, sv::kVaryBig, 42 + (1ull << 56)), first) << "every bit of the seed counts";
    EXPECT_EQ (sv::varied (old, 0.0f, 42), old) << "no amount, no change";

    // Pinned draws: the generator is the program's own, so these hold on every machine.
    sv::VaryRandom random { 42 };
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
        for (std::uint64_t seed = 0; seed < kSeeds; ++seed)
        {
            const auto next = sv::varied (old, (float) amount, seed * 7919 + 11);
            for (int i = 0; i < sv::kNumParams; ++i)
            {
                if (! sv::mayVary (old, i))
                    continue;
                const auto& row = info (i);
                const float delta = next[(size_t) i] - old[(size_t) i];
                if (row.kind == sv::ParamKind::Integer)
                {
                    ++integerTrials;
                    integerSteps += delta != 0.0f;
                    stepsUp += delta > 0.0f;
                }
                else if (row.kind == sv::ParamKind::Choice)
                {
                    const int count = (int) row.maxValue + 1;
                    choiceExpected += 0.3 * amount * (1.0 - 1.0 / count); // a new pick may be the old one
                    choiceChanges += delta != 0.0f;
                }
                else
                {
                    const double moved = sv::toNorm (row, next[(size_t) i]) - 0.5;
                    sumSquares += moved * moved;
                    ++continuousTrials;
                }
            }
        }
        ASSERT_GT (integerTrials, 0);
        // Each tolerance is half the gap a wrong factor (0.3 for 0.35, 1.15 left out) would open.
        EXPECT_NEAR ((double) integerSteps / integerTrials, 0.35 * amount, 0.35 * amount * 0.07) << amount;
        EXPECT_NEAR ((double) stepsUp / integerSteps, 0.5, 0.05) << amount;
        EXPECT_NEAR (choiceChanges / choiceExpected, 1.0, 0.07) << amount;
        // The sum of three uniforms has variance 1/4.
        const double spread = 0.5 * amount * 1.15;
        EXPECT_NEAR (sumSquares / continuousTrials / (spread * spread * 0.25), 1.0, 0.1) << amount;
    }
}
