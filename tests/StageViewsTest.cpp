// The stage: the sunset with its mile-marker sign, and the part cards with
// the key strip, driven by a real headless processor.

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "GuiGoldenSupport.h"
#include "PluginProcessor.h"
#include "model/Params.h"
#include "ui/PartsView.h"
#include "ui/SunsetView.h"

namespace
{
namespace row = sv::row;
namespace local = sv::local;
constexpr int kLower = sv::kPartParams; // add to a local row for the lower part

constexpr double kFrame = 1.0 / 64.0; // seconds; a binary fraction, so clocks add up exactly

struct Stage : testing::Test
{
    Stage()
    {
        sunset.setSize (940, 216);
        parts.setSize (500, 216);
    }

    void tickBoth (double seconds)
    {
        for (double t = 0.0; t < seconds - 1e-9; t += kFrame)
        {
            sunset.tick (kFrame);
            parts.tick (kFrame);
        }
    }

    /** Presses keys and renders blocks, so the engine publishes held and sounding keys. */
    void play (std::initializer_list<int> keys, int blocks = 8)
    {
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        for (int key : keys)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            processor.processBlock (block, midi);
            midi.clear();
        }
    }

    void layerOf (int upperEngine, int lowerEngine)
    {
        processor.setValue (row::kb_mode, 1);
        processor.setValue (row::l_on, 1);
        processor.setValue (local::engine, (float) upperEngine);
        processor.setValue (kLower + local::engine, (float) lowerEngine);
    }

    SorvaneProcessor processor; // on factory patch 0
    sv::SunsetView sunset { processor };
    sv::PartsView parts { processor };
};

juce::MouseEvent releaseAt (juce::Component& component, juce::Point<float> at)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time(), at, juce::Time(),
                             1, false);
}
} // namespace

TEST_F (Stage, ANewPatchsSignDropsInFadedAndSettlesWithinPointFourSeconds)
{
    EXPECT_FLOAT_EQ (sunset.signOpacity(), 1.0f) << "the patch loaded before the window opened shows settled";
    EXPECT_FLOAT_EQ (sunset.signTop(), 34.0f);

    processor.loadPatch (1, 3);
    sunset.tick (0.0);
    EXPECT_FLOAT_EQ (sunset.signOpacity(), 0.25f);
    EXPECT_FLOAT_EQ (sunset.signTop(), 44.0f);
    EXPECT_FLOAT_EQ (sunset.signArea().getY(), 44.0f) << "the click target moves with the sign";

    tickBoth (0.25); // 16 frames: 5/8 of the way
    EXPECT_FLOAT_EQ (sunset.signOpacity(), 0.25f + 0.75f * 0.625f);
    EXPECT_FLOAT_EQ (sunset.signTop(), 34.0f + 10.0f * 0.375f);

    tickBoth (0.125 + kFrame); // 0.390625 s: not quite there
    EXPECT_LT (sunset.signOpacity(), 1.0f);
    tickBoth (kFrame); // the first frame past 0.4 s
    EXPECT_FLOAT_EQ (sunset.signOpacity(), 1.0f);
    EXPECT_FLOAT_EQ (sunset.signTop(), 34.0f);
}

TEST_F (Stage, TheSunPathShimmersAtTheTremoloRateOfThePartInFocus)
{
    struct Case
    {
        int focus;
        float upperTremOn, lowerTremOn, lowerRate;
        double hz;
    };
    const Case cases[] {
        { 0, 0.0f, 0.0f, 3.0f, 0.7 }, // tremolo off: the water still moves slowly
        { 0, 1.0f, 0.0f, 3.0f, 6.0 },
        { 1, 1.0f, 0.0f, 3.0f, 0.7 }, // the upper part's tremolo is not the one in focus
        { 1, 0.0f, 1.0f, 3.0f, 3.0 },
    };
    for (const auto& c : cases)
    {
        processor.setValue (row::kb_mode, 1);
        processor.setValue (row::l_on, 1);
        processor.setFocus (c.focus);
        processor.setValue (local::trem_on, c.upperTremOn);
        processor.setValue (local::trem_rate, 6.0f);
        processor.setValue (kLower + local::trem_on, c.lowerTremOn);
        processor.setValue (kLower + local::trem_rate, c.lowerRate);

        const double before = sunset.shimmerPhase();
        tickBoth (1.0);
        EXPECT_NEAR ((sunset.shimmerPhase() - before) / juce::MathConstants<double>::twoPi, c.hz, 1e-6)
            << "focus " << c.focus << ", upper tremolo " << c.upperTremOn << ", lower " << c.lowerTremOn;
    }
}

TEST_F (Stage, ThePlaceLineNamesThePatchsPlaceAndItsState)
{
    EXPECT_EQ (sunset.placeText(), "1 of 16");

    processor.setValue (local::tone, 0.1f);
    processor.timerCallback(); // the processor notices edits on its timer
    EXPECT_EQ (sunset.placeText(), "1 of 16   EDITED");
    processor.setCompare (true);
    EXPECT_EQ (sunset.placeText(), "1 of 16   COMPARING");

    processor.initPatch();
    EXPECT_EQ (sunset.placeText(), "not stored");
    processor.setValue (local::tone, 0.1f);
    processor.timerCallback();
    EXPECT_EQ (sunset.placeText(), "not stored   EDITED");
}

TEST_F (Stage, TheStillSceneIsDrawnAgainOnlyForANewSizeOrDensity)
{
    sv::test::snapshot (sunset);
    sv::test::snapshot (sunset);
    EXPECT_EQ (sunset.backgroundRenders(), 1);

    sunset.setRenderScale (1.04f); // within the tolerance: the image is kept
    sv::test::snapshot (sunset);
    EXPECT_EQ (sunset.backgroundRenders(), 1);

    sunset.setRenderScale (2.0f);
    sv::test::snapshot (sunset, 2.0f);
    EXPECT_EQ (sunset.backgroundRenders(), 2);

    sunset.setSize (900, 216);
    sv::test::snapshot (sunset, 2.0f);
    EXPECT_EQ (sunset.backgroundRenders(), 3);
}

TEST_F (Stage, ReleasePointsPickTheirClickTarget)
{
    int sunsetClicks = 0;
    std::optional<int> card;
    sunset.onClick = [&] { ++sunsetClicks; };
    parts.onClick = [&] (int part) { card = part; };

    // The sign area settled: x 30..663 (0.6 x 940 + 99), y 34..93, grown by 8 for the click.
    struct SunsetCase
    {
        float x, y;
        bool opens;
    };
    const SunsetCase sunsetCases[] {
        { 50, 50, true },    // on the sign
        { 600, 70, true },   // on the name
        { 22.5f, 50, true }, // in the grown edge left of the sign
        { 21, 50, false },
        { 670, 100, true },  // the grown corner, bottom right
        { 672, 60, false },
        { 300, 180, false }, // on the water
    };
    for (const auto& c : sunsetCases)
    {
        sunsetClicks = 0;
        sunset.mouseUp (releaseAt (sunset, { c.x, c.y }));
        EXPECT_EQ (sunsetClicks, c.opens ? 1 : 0) << "release at " << c.x << ", " << c.y;
    }

    // Cards 232 wide: x 12..244 and 256..488, y 14..126.
    struct CardCase
    {
        float x, y;
        std::optional<int> part;
    };
    const CardCase cardCases[] {
        { 100, 60, 0 }, { 244, 126, 0 }, { 300, 14, 1 }, { 488, 60, 1 },
        { 250, 60, std::nullopt }, // the gap between the cards
        { 100, 130, std::nullopt }, // the mode line under the cards
        { 6, 60, std::nullopt },
    };
    for (const auto& c : cardCases)
    {
        card.reset();
        parts.mouseUp (releaseAt (parts, { c.x, c.y }));
        EXPECT_EQ (card, c.part) << "release at " << c.x << ", " << c.y;
    }
}

TEST_F (Stage, TheCardsRepaintOnChangeOrTwiceASecond)
{
    for (int i = 0; i < 8; ++i)
        parts.tick (0.125);
    EXPECT_EQ (parts.repaintRequests(), 2) << "idle: once every half second";

    // Vibes with their motor on turn the vanes, at the rate of the part in focus.
    processor.setValue (local::engine, 3);
    processor.setValue (local::ml_material, 0);
    processor.setValue (local::ml_motordepth, 0.5f);
    processor.setValue (local::ml_motorrate, 2.0f);
    const double before = parts.motorPhase();
    for (int i = 0; i < 3; ++i)
        parts.tick (0.125);
    EXPECT_EQ (parts.repaintRequests(), 5);
    EXPECT_NEAR (parts.motorPhase() - before, 0.75 * juce::MathConstants<double>::twoPi, 1e-5) << "0.375 s at 2 Hz";

    processor.setValue (local::ml_motordepth, 0.0f);
    parts.tick (0.125);
    EXPECT_EQ (parts.repaintRequests(), 5);
    play ({ 60 });
    parts.tick (0.125);
    EXPECT_EQ (parts.repaintRequests(), 6) << "a key sounds";
}

// ---- pictures ----

TEST_F (Stage, PartsPicturesOfEveryEngine)
{
    processor.setFocus (0);
    const std::array<float, 9> drawbars { 8, 8, 6, 8, 0, 4, 0, 0, 3 };
    for (int i = 0; i < 9; ++i)
        processor.setValue (local::db_16 + i, drawbars[(size_t) i]);
    processor.setValue (kLower + local::ml_material, 0);
    processor.setValue (kLower + local::ml_motordepth, 0.5f);
    processor.setValue (kLower + local::octave, -1);
    processor.setValue (local::octave, 1);
    processor.setValue (kLower + local::cl_pickup, 1); // bridge only
    processor.setValue (local::cl_pickup, 3);          // both, out of phase

    struct Case
    {
        int upper, lower;
        bool chord; // keys sounding in both parts
        const char* name;
    };
    const Case cases[] { { 0, 1, true, "stage-parts-tine-reed" },
                         { 2, 3, false, "stage-parts-drawbar-mallet" },
                         { 4, 5, false, "stage-parts-clav-strings" } };
    for (const auto& c : cases)
    {
        layerOf (c.upper, c.lower);
        if (c.chord)
            play ({ 60, 63, 67 });
        parts.tick (0.3);
        sv::test::expectGolden (parts, c.name);
    }
}

TEST_F (Stage, PartsPictureInSingleModeFadesTheLowerCard)
{
    processor.setValue (row::kb_mode, 0);
    processor.setValue (row::l_on, 1); // on, yet it does not play in SINGLE mode
    parts.tick (kFrame);
    sv::test::expectGolden (parts, "stage-parts-single");
}

TEST_F (Stage, PartsPictureOfASplitWithHeldKeys)
{
    processor.setValue (row::kb_mode, 2);
    processor.setValue (row::kb_split, 60);
    processor.setValue (row::l_on, 1);
    processor.setValue (row::ro_on, 1);
    processor.setFocus (1);
    play ({ 43, 48, 55, 61, 64, 67, 72 });
    for (int i = 0; i < 6; ++i)
        parts.tick (kFrame);
    sv::test::expectGolden (parts, "stage-parts-split-held");
}

TEST_F (Stage, PartsPictureOfASplitWithoutItsLowerPart)
{
    processor.setValue (row::kb_mode, 2);
    processor.setValue (row::kb_split, 53);
    processor.setValue (row::l_on, 0);
    play ({ 48, 50, 65 }); // the two below the split are held but silent
    parts.tick (kFrame);
    sv::test::expectGolden (parts, "stage-parts-split-lower-off");
}

TEST_F (Stage, PartsPicturesOfTheSplitLabelAtTheKeyboardsEnds)
{
    // At the lowest split point the label takes the mode's place on the
    // left; at the highest it turns to the marker's left, inside the view.
    processor.setValue (row::kb_mode, 2);
    processor.setValue (row::l_on, 1);
    const std::pair<int, const char*> cases[] { { 36, "stage-parts-split-lowest" }, { 96, "stage-parts-split-highest" } };
    for (const auto& [splitKey, name] : cases)
    {
        processor.setValue (row::kb_split, (float) splitKey);
        parts.tick (kFrame);
        sv::test::expectGolden (parts, name);
    }
}

TEST_F (Stage, SunsetPictures)
{
    tickBoth (1.5);
    sv::test::expectGolden (sunset, "stage-sunset");

    // Mid fade after a change to a fresh, unstored sound that was then edited.
    processor.initPatch();
    processor.setValue (local::tone, 0.1f);
    processor.timerCallback();
    sunset.tick (0.0);
    tickBoth (0.125);
    sv::test::expectGolden (sunset, "stage-sunset-fading");

    // The user's own category: no mile on the sign. Sound makes the sun
    // pulse, and the rotary sways its path.
    ASSERT_TRUE (processor.saveCurrentAsUser ("Night Ferry", false));
    processor.setValue (row::ro_on, 1);
    play ({ 48, 55, 60, 64 }, 40);
    tickBoth (2.0);
    sunset.setRenderScale (2.0f);
    sv::test::expectGolden (sunset, "stage-sunset-x2", 2.0f);
}
