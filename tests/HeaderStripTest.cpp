// The header strip against a headless instrument whose surface is joined to
// a controller link on stand-in ports: what each chip says for each state of
// the instrument, the controller and the surface, what clicks do (and that
// only a press released inside the same target counts), that a refresh
// redraws only what changed, and pictures of the whole strip.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "FakeMidiPorts.h"
#include "GuiGoldenSupport.h"
#include "PluginProcessor.h"
#include "surface/Surface.h"
#include "ui/HeaderStrip.h"
#include "ui/SorvaneLookAndFeel.h"
#include "ui/Theme.h"

namespace
{
using sv::HeaderStrip;
namespace theme = sv::theme;

// Each test builds a fresh fake port state that starts plugged in, a fake link that reads the
// owner file and a clock pinned at wallMs, a headless processor on that link, and a header whose
// three callbacks only count their calls.
class HeaderStripTest : public testing::Test
{
protected:
    // Shared with the fake link, so plugIn and unplug here change what the link finds on its next
    // rescan.
    std::shared_ptr<sv::test::FakePorts::State> ports = std::make_shared<sv::test::FakePorts::State>();
    // The owner claim file: writeForeignOwner writes it here and the fake link reads it on each
    // tick.
    juce::File ownerFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile ("header-test").getChildFile ("owner.txt");
    // The fake link's clock always returns this value, and a foreign claim is stamped with the
    // same value.
    juce::int64 wallMs = 1'750'000'000'000;
    std::shared_ptr<sv::ControllerLink> link;
    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<HeaderStrip> header;
    // Each of these is changed only by the matching header callback, so a test can count how often
    // a chip acted.
    int browses = 0, saves = 0, keyToggles = 0;

    void SetUp() override
    {
        // Plugged in before the link exists, so the first check in a test sees a connected
        // controller without any action.
        ports->plugIn();
        link = sv::test::makeFakeLink (ports, ownerFile, [this] { return wallMs; });
        processor = std::make_unique<SorvaneProcessor> (SorvaneProcessor::Runtime::headless, link);
        header = std::make_unique<HeaderStrip> (*processor);
        header->onBrowse = [this] { ++browses; };
        header->onSave = [this] { ++saves; };
        header->onToggleKeys = [this] { ++keyToggles; };
    }
    void TearDown() override
    {
        // Torn down in reverse order of construction: the header before the processor it was built
        // from, and the processor before the link it uses.
        header.reset();
        processor.reset();
        link.reset();
    }

    sv::Surface& surface() { return processor->controlSurface(); }
    HeaderStrip::Chip& chip (HeaderStrip::ChipId id) { return header->chip (id); }

    /** Another program claims the controller now; the link's next tick sees it. */
    void anotherProgramClaims (const juce::String& program = "Organ")
    {
        // The claim only reaches the surface once the link ticks, so both steps are needed before
        // a refresh.
        sv::test::writeForeignOwner (ownerFile, wallMs, program);
        link->tick();
    }
    void unplug()
    {
        // The link learns of the missing port only on rescan.
        ports->unplug();
        link->rescan();
    }

    // Builds an event whose position and press position are both the given point, with the target
    // as event and originating component and a click count of one.
    static juce::MouseEvent mouse (juce::Component& target, juce::Point<int> at)
    {
        const auto p = at.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time(), p, juce::Time(), 1, false);
    }
    /** Down in the middle of the target, up at the given point of it. */
    static void click (juce::Component& target, juce::Point<int> releaseAt)
    {
        // Calls the handlers directly, without the desktop, so the press is always at the centre
        // and only the release point varies.
        target.mouseDown (mouse (target, target.getLocalBounds().getCentre()));
        target.mouseUp (mouse (target, releaseAt));
    }
    static void click (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }
};

// Checks label, sub text, dot colour and lit state, tagging each failure with where; a colour
// mismatch also prints the actual colour.
void expectChip (HeaderStrip::Chip& chip, const char* label, const char* subText, juce::Colour colour, bool lit,
                 const std::string& where)
{
    EXPECT_EQ (chip.getLabel(), label) << where;
    EXPECT_EQ (chip.getSubText(), subText) << where;
    EXPECT_EQ (chip.getColour(), colour) << where << ": dot " << chip.getColour().toDisplayString (true);
    EXPECT_EQ (chip.isLit(), lit) << where;
}

//==============================================================================
TEST_F (HeaderStripTest, TheControllerChipFollowsTheLink)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* label;
        const char* subText;
        juce::Colour dot;
        bool lit;
    };
    // The steps run in order on one fixture, each starting from the state the previous one left;
    // an empty program name reads the same as another instance.
    const Step steps[] {
        { "connected, played here", [] {}, "BRINEVALE CONTROLLER", "connected, playing Sorvane", theme::sea, true },
        { "another program by name", [this] { anotherProgramClaims(); }, "BRINEVALE CONTROLLER", "in use by Organ",
          theme::sun, false },
        { "another program without a name", [this] { anotherProgramClaims (""); }, "BRINEVALE CONTROLLER",
          "in use by another instance", theme::sun, false },
        { "unplugged", [this] { unplug(); }, "NO CONTROLLER", "plug it in, it is found by itself", theme::textFaint,
          false },
    };
    for (const auto& step : steps)
    {
        step.act();
        // The chip is checked only after a refresh, because the acts only change the link and
        // surface.
        header->refresh();
        expectChip (chip (HeaderStrip::controllerChip), step.label, step.subText, step.dot, step.lit, step.what);
    }
}

TEST_F (HeaderStripTest, AnotherInstanceOfThisProgramPlayingItIsNamedAsSuch)
{
    // A second processor on the same link claims the controller, and the first one's chip shows
    // the same text as an unnamed foreign claim.
    SorvaneProcessor other (SorvaneProcessor::Runtime::headless, link);
    other.controlSurface().claimController();
    header->refresh();
    expectChip (chip (HeaderStrip::controllerChip), "BRINEVALE CONTROLLER", "in use by another instance", theme::sun,
                false, "another instance here");
}

TEST_F (HeaderStripTest, ClickingTheControllerChipTakesItBackEvenWithNothingPluggedIn)
{
    // The unplugged pass runs second and starts from the ownership the plugged pass took back.
    for (const bool plugged : { true, false })
    {
        if (! plugged)
            unplug();
        anotherProgramClaims();
        ASSERT_EQ (surface().controllerStatus().foreignOwner, "Organ");

        click (chip (HeaderStrip::controllerChip));
        const auto status = surface().controllerStatus();
        EXPECT_TRUE (status.ownedHere) << plugged;
        EXPECT_TRUE (status.foreignOwner.isEmpty()) << plugged;
        // Ownership returns even without a port, but the chip lights and names the controller only
        // when it is plugged in.
        EXPECT_EQ (chip (HeaderStrip::controllerChip).isLit(), plugged);
        EXPECT_EQ (chip (HeaderStrip::controllerChip).getLabel(), plugged ? "BRINEVALE CONTROLLER" : "NO CONTROLLER");
    }
}

TEST_F (HeaderStripTest, TheTakeoverChipNamesEachModeAndStepsToTheNext)
{
    const char* const names[] { "JUMP", "SCALE", "PICKUP" };
    for (int mode = 0; mode < 3; ++mode)
    {
        // Modes 0, 1 and 2 map to the names in order, and the chip is never lit in any mode.
        surface().setTakeover (mode);
        header->refresh();
        EXPECT_EQ (chip (HeaderStrip::takeoverChip).getLabel(), names[mode]);
        EXPECT_FALSE (chip (HeaderStrip::takeoverChip).isLit());
    }

    // Three clicks go round to where they started.
    surface().setTakeover (1);
    // Starting from 1, clicks step 1 to 2, 2 to 0 and 0 to 1, so the mode wraps after 2; the label
    // is checked without a refresh, so the click itself updates the chip.
    for (const int expected : { 2, 0, 1 })
    {
        click (chip (HeaderStrip::takeoverChip));
        EXPECT_EQ (surface().takeover(), expected);
        EXPECT_EQ (chip (HeaderStrip::takeoverChip).getLabel(), names[expected]);
    }
}

TEST_F (HeaderStripTest, TheHqChipLightsWithHighQualityAndSwitchesIt)
{
    for (const bool start : { true, false })
    {
        processor->setHighQuality (start);
        header->refresh();
        // The HQ chip has no sub text and a transparent dot; only its lit state follows the
        // quality.
        expectChip (chip (HeaderStrip::hqChip), "HQ", "", juce::Colours::transparentBlack, start, "before");

        click (chip (HeaderStrip::hqChip));
        EXPECT_EQ (processor->isHighQuality(), ! start);
        EXPECT_EQ (chip (HeaderStrip::hqChip).isLit(), ! start);
    }
}

TEST_F (HeaderStripTest, TheCpuChipShowsTheLoadInPercentAndTheVoicesSounding)
{
    struct Case
    {
        float load;
        int voices;
        const char* label;
        const char* subText;
    };
    // The percent is rounded to the nearest whole number and not capped: 0.424 gives 42, 0.996
    // gives 100 and 1.37 gives 137.
    const Case cases[] {
        { 0.0f, 0, "0%", "0 voices" },
        { 0.424f, 3, "42%", "3 voices" },
        { 0.996f, 64, "100%", "64 voices" },
        { 1.37f, 12, "137%", "12 voices" }, // a late block
    };
    for (const auto& c : cases)
    {
        // Both readings are written straight into the processor and reach the chip only through
        // refresh.
        processor->cpuLoad = c.load;
        processor->engine.activeVoices = c.voices;
        header->refresh();
        expectChip (chip (HeaderStrip::cpuChip), c.label, c.subText, juce::Colours::transparentBlack, false, c.label);
    }
}

TEST_F (HeaderStripTest, ThePatchChipNamesWhereThePatchStandsAndSaveLightsWhenEdited)
{
    struct Case
    {
        int category, index;
        const char* place;
    };
    // The index is shown one higher (2 as 3), index -1 shows no number, and category 7 drops the
    // first part of the place.
    const Case cases[] {
        { 0, 2, "MM 106  Key Largo  3" },
        { 7, 0, "My Keys  1" }, // the user's own have no mile
        { 7, -1, "My Keys" },
        { 6, -1, "MM 70 W  Dry Tortugas" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HeaderStrip::patchPlace (c.category, c.index), c.place);

    processor->loadPatch (2, 1);
    header->refresh();
    // After a load, the chip's sub text is exactly patchPlace for the loaded category and index,
    // and its dot takes that category's colour.
    expectChip (chip (HeaderStrip::patchChip), "BROWSE PATCHES", HeaderStrip::patchPlace (2, 1).toRawUTF8(),
                theme::category (2), false, "loaded");
    // A freshly loaded patch is not edited, so SAVE is dark until the edited flag is set.
    EXPECT_FALSE (chip (HeaderStrip::saveChip).isLit());

    processor->edited = true;
    header->refresh();
    expectChip (chip (HeaderStrip::saveChip), "SAVE", "", juce::Colours::transparentBlack, true, "edited");
}

TEST_F (HeaderStripTest, AClickCountsOnlyWhenReleasedInsideWhatWasPressed)
{
    // Starting at index 5 lets each arrow's count be the distance it moved.
    processor->loadPatch (1, 5);
    struct Target
    {
        const char* name;
        juce::Component& component;
        std::function<int()> count; // how often it acted so far
    };
    // The arrows count through the patch index: previous as 5 minus the index and next as the
    // index minus 5, so after previous leaves index 4, next starts at -1 and its click brings it
    // to 0.
    const Target targets[] {
        { "previous", header->previousArrow(), [this] { return 5 - processor->current().index; } },
        { "next", header->nextArrow(), [this] { return processor->current().index - 5; } },
        { "PATCH", chip (HeaderStrip::patchChip), [this] { return browses; } },
        { "SAVE", chip (HeaderStrip::saveChip), [this] { return saves; } },
        { "KEYS", chip (HeaderStrip::keysChip), [this] { return keyToggles; } },
    };
    for (const auto& t : targets)
    {
        auto& c = t.component;
        const int before = t.count();
        // Three presses or releases that must not act: released off to the right, released one
        // unit above, and a release with no press before it.
        click (c, { c.getWidth() + 4, c.getHeight() / 2 }); // dragged off to the right
        click (c, { c.getWidth() / 2, -1 });                 // just above
        c.mouseUp (mouse (c, c.getLocalBounds().getCentre())); // a release without a press here
        EXPECT_EQ (t.count(), before) << t.name;

        // The bottom-right unit at width - 1, height - 1 still counts as inside.
        click (c, { c.getWidth() - 1, c.getHeight() - 1 }); // the last unit inside
        EXPECT_EQ (t.count(), before + 1) << t.name;
        if (&c == &header->nextArrow()) // back where the other arrows started
            processor->loadPatch (1, 5);
    }
}

TEST_F (HeaderStripTest, ARefreshRepaintsOnlyTheChipsThatChanged)
{
    struct Change
    {
        const char* what;
        std::function<void()> act;
        std::vector<HeaderStrip::ChipId> repainted;
    };
    // Changes build on each other in order; loading another patch also repaints SAVE because the
    // earlier step had set edited.
    const Change changes[] {
        { "nothing", [] {}, {} },
        { "edited", [this] { processor->edited = true; }, { HeaderStrip::saveChip } },
        { "another patch", [this] { processor->loadPatch (3, 0); }, { HeaderStrip::patchChip, HeaderStrip::saveChip } },
        { "load", [this] { processor->cpuLoad = 0.25f; }, { HeaderStrip::cpuChip } },
        { "same load, rounded", [this] { processor->cpuLoad = 0.2504f; }, {} },
        { "voices", [this] { processor->engine.activeVoices = 7; }, { HeaderStrip::cpuChip } },
        { "takeover", [this] { surface().setTakeover (2); }, { HeaderStrip::takeoverChip } },
        { "quality", [this] { processor->setHighQuality (! processor->isHighQuality()); }, { HeaderStrip::hqChip } },
        { "controller taken", [this] { anotherProgramClaims(); }, { HeaderStrip::controllerChip } },
        { "keys shown", [this] { header->setKeysVisible (true); }, { HeaderStrip::keysChip } },
        { "keys shown again", [this] { header->setKeysVisible (true); }, {} },
    };
    // Settles the chips first, so the "nothing" step compares against a state that a refresh has
    // already drawn.
    processor->edited = false;
    header->refresh();
    for (const auto& change : changes)
    {
        // Repaint counts taken before the change; the test compares only the difference
        // afterwards.
        std::array<int, HeaderStrip::kNumChips> before {};
        for (int i = 0; i < HeaderStrip::kNumChips; ++i)
            before[(size_t) i] = chip ((HeaderStrip::ChipId) i).repaintRequests();
        change.act();
        header->refresh();
        for (int i = 0; i < HeaderStrip::kNumChips; ++i)
        {
            const auto id = (HeaderStrip::ChipId) i;
            const bool expected = std::find (change.repainted.begin(), change.repainted.end(), id) != change.repainted.end();
            // A listed chip must be repainted exactly once and any other chip not at all.
            EXPECT_EQ (chip (id).repaintRequests() - before[(size_t) i], expected ? 1 : 0)
                << change.what << ", chip " << chip (id).getLabel();
        }
    }
}

TEST_F (HeaderStripTest, Pictures)
{
    // Installed as the editor installs it: on the component and as the default.
    sv::SorvaneLookAndFeel lnf;
    header->setLookAndFeel (&lnf);
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    // Drops cached typefaces so text is drawn with the fonts resolved through the newly installed
    // look and feel.
    juce::Typeface::clearTypefaceCache();

    // The first patch, the controller played here, everything calm.
    processor->loadPatch (0, 0);
    header->refresh();
    sv::test::expectGolden (*header, "header-played-here");

    // Edited, keyboard shown, another program on the controller, busy.
    processor->initPatch(); // no index: no number
    processor->edited = true;
    header->setKeysVisible (true);
    anotherProgramClaims ("Velkanto");
    surface().setTakeover (2);
    processor->setHighQuality (false);
    processor->cpuLoad = 0.37f;
    processor->engine.activeVoices = 18;
    header->refresh();
    sv::test::expectGolden (*header, "header-edited-in-use");

    // Nothing plugged in; the mouse over the next arrow and the PATCH chip.
    unplug();
    processor->loadPatch (2, 11);
    // Entering both components puts them into their hover state for the last picture.
    header->nextArrow().mouseEnter (mouse (header->nextArrow(), { 5, 5 }));
    header->chip (HeaderStrip::patchChip).mouseEnter (mouse (header->chip (HeaderStrip::patchChip), { 5, 5 }));
    header->refresh();
    sv::test::expectGolden (*header, "header-no-controller-hover");

    // Resets both before the local look and feel is destroyed, and clears the typeface cache again
    // so later tests do not keep its fonts.
    header->setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
} // namespace
