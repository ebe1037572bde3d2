// The processor as the keeper of the current patch: loading, stepping,
// edited/compare, saving, host programs, and the host state round trip.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "model/PatchLibrary.h"
#include "surface/Surface.h"

namespace
{
using sv::PatchLibrary;

/** Writes a user patch straight into the library's folder and rescans. */
void addUserPatch (const juce::String& name, float upperLevel = 0.0f)
{
    sv::Patch patch;
    patch.name = name;
    patch.set (sv::local::level, upperLevel);
    ASSERT_GE (PatchLibrary::get().saveUser (patch, {}), 0);
}

struct Fixture : testing::Test
{
    void SetUp() override
    {
        PatchLibrary::userFolder().deleteRecursively();
        PatchLibrary::get().rescanUser();
    }

    int lastIndex (int category) { return PatchLibrary::get().count (category) - 1; }

    SorvaneProcessor processor;
};

using ProcessorPatches = Fixture;
using ProcessorState = Fixture;
} // namespace

TEST_F (ProcessorPatches, StartsOnTheFirstFactoryPatchUnedited)
{
    const auto now = processor.current();
    EXPECT_EQ (now.name, PatchLibrary::get().factory[0].name);
    EXPECT_EQ (now.category, 0);
    EXPECT_EQ (now.index, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());
}

TEST_F (ProcessorPatches, EditedFollowsTheToleranceAndIgnoresRotarySpeed)
{
    processor.setRotarySpeed (1);
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());
    EXPECT_TRUE (processor.engine.rotaryOverrideReset.load());

    const float tone = processor.getValue (sv::local::tone);
    processor.setValue (sv::local::tone, tone + 0.00005f); // below max(range, 1) x 0.0001
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());

    processor.setValue (sv::local::tone, tone - 0.1f);
    processor.timerCallback();
    EXPECT_TRUE (processor.edited.load());

    processor.setValue (sv::local::tone, tone); // undoing back to the reference is clean again
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());
}

TEST_F (ProcessorPatches, StepsAcrossCategoriesAndWraps)
{
    processor.stepPatch (-1); // no user patches: the last factory patch
    EXPECT_EQ (processor.current().category, 6);
    EXPECT_EQ (processor.current().index, lastIndex (6));

    addUserPatch ("Alpha");
    addUserPatch ("Beta");
    processor.loadPatch (0, 0);
    processor.stepPatch (-1);
    EXPECT_EQ (processor.current().category, 7);
    EXPECT_EQ (processor.current().name, "Beta");

    processor.stepPatch (+1); // from the last user patch back to the first factory patch
    EXPECT_EQ (processor.current().category, 0);
    EXPECT_EQ (processor.current().index, 0);

    processor.loadPatch (0, 15);
    processor.stepPatch (+1);
    EXPECT_EQ (processor.current().category, 1);
    EXPECT_EQ (processor.current().index, 0);

    processor.initPatch(); // index -1: one step forward loads the category's first patch
    processor.stepPatch (+1);
    EXPECT_EQ (processor.current().category, 0);
    EXPECT_EQ (processor.current().index, 0);
}

TEST_F (ProcessorPatches, LoadClampsTheIndexAndIgnoresEmptyOrUnknownCategories)
{
    processor.loadPatch (3, 99);
    EXPECT_EQ (processor.current().category, 3);
    EXPECT_EQ (processor.current().index, lastIndex (3));
    EXPECT_EQ (processor.getCurrentProgram(), PatchLibrary::get().byCategory[3].back());

    const auto before = processor.patchGeneration.load();
    processor.loadPatch (7, 0);
    processor.loadPatch (9, 0);
    processor.loadPatch (-1, 0);
    EXPECT_EQ (processor.patchGeneration.load(), before);
    EXPECT_EQ (processor.current().category, 3);
}

TEST_F (ProcessorPatches, FocusFollowsThePartsThatPlay)
{
    processor.focus = 0;
    sv::Patch patch;
    patch.name = "Lower only";
    patch.set (sv::row::u_on, 0.0f);
    addUserPatch ("placeholder");
    // Load through a saved user patch so the path is the real one.
    ASSERT_GE (PatchLibrary::get().saveUser (patch, {}), 0);
    processor.loadPatch (7, PatchLibrary::get().userIndexOfFile (
                                PatchLibrary::userFolder().getChildFile ("Lower only.svpatch")));
    EXPECT_EQ (processor.focus.load(), 1);
    processor.loadPatch (0, 0); // single mode: back to the upper part
    EXPECT_EQ (processor.focus.load(), 0);
}

TEST_F (ProcessorPatches, CompareSwapsBetweenTheEditsAndTheStoredSound)
{
    const float stored = processor.getValue (sv::local::tone);
    processor.setValue (sv::local::tone, 0.2f);
    processor.setValue (sv::local::level, -12.0f);
    processor.timerCallback();
    ASSERT_TRUE (processor.edited.load());

    processor.setCompare (true);
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::tone), stored);
    processor.timerCallback();
    EXPECT_TRUE (processor.comparing.load()) << "comparing shows the stored sound, which is no edit";

    processor.setCompare (false);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.2f, 1e-6f);
    EXPECT_NEAR (processor.getValue (sv::local::level), -12.0f, 1e-5f);

    processor.setCompare (true);
    processor.setValue (sv::local::pan, 0.5f); // touching a knob leaves compare mode
    processor.timerCallback();
    EXPECT_FALSE (processor.comparing.load());
    EXPECT_TRUE (processor.edited.load());
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::tone), stored);
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::pan), 0.5f);
}

TEST_F (ProcessorPatches, SavingNamesAndNumbersUserPatches)
{
    struct Case
    {
        juce::String requested, expected;
    };
    addUserPatch ("Warm Keys");
    addUserPatch ("warm keys 2");
    const Case cases[] = {
        { "   ", "Untitled" },
        { juce::String::repeatedString ("x", 50), juce::String::repeatedString ("x", 40) },
        { "WARM KEYS", "WARM KEYS 3" }, // taken in another case, and " 2" is taken too
        { "  Fresh  ", "Fresh" },
    };
    for (const auto& c : cases)
    {
        processor.setValue (sv::local::tone, 0.3f);
        ASSERT_TRUE (processor.saveCurrentAsUser (c.requested, false)) << c.requested;
        EXPECT_EQ (processor.current().name, c.expected);
        EXPECT_EQ (processor.current().category, 7);
        EXPECT_TRUE (processor.current().file.existsAsFile());
        processor.timerCallback();
        EXPECT_FALSE (processor.edited.load());
    }

    // Overwriting keeps the file even under a new name.
    const auto file = processor.current().file;
    processor.setValue (sv::local::tone, 0.6f);
    ASSERT_TRUE (processor.saveCurrentAsUser ("Renamed", true));
    EXPECT_EQ (processor.current().file, file);
    EXPECT_EQ (processor.current().name, "Renamed");
}

TEST_F (ProcessorPatches, AFailedSaveChangesNothing)
{
    PatchLibrary::userFolder().getParentDirectory().createDirectory();
    // A plain file where the folder should be: nothing can be written there.
    PatchLibrary::userFolder().replaceWithText ("in the way");
    processor.setValue (sv::local::tone, 0.3f);
    processor.timerCallback();
    const auto before = processor.current();
    const auto generation = processor.patchGeneration.load();

    EXPECT_FALSE (processor.saveCurrentAsUser ("Nowhere", false));
    EXPECT_EQ (processor.current().name, before.name);
    EXPECT_EQ (processor.patchGeneration.load(), generation);
    processor.timerCallback();
    EXPECT_TRUE (processor.edited.load());
    PatchLibrary::userFolder().deleteFile();
}

TEST_F (ProcessorPatches, HostProgramsAreTheFactoryPatches)
{
    EXPECT_EQ (processor.getNumPrograms(), 112);
    EXPECT_EQ (processor.getProgramName (34), "MARATHON - Jazz Ballad");
    EXPECT_EQ (processor.getProgramName (500), processor.getProgramName (111));

    processor.setCurrentProgram (34);
    EXPECT_EQ (processor.getCurrentProgram(), 34);
    EXPECT_EQ (processor.current().name, "Jazz Ballad");
    EXPECT_EQ (processor.current().category, 2);
    EXPECT_EQ (processor.current().index, 2);

    processor.setCurrentProgram (112); // out of range: ignored
    EXPECT_EQ (processor.getCurrentProgram(), 34);
}

TEST_F (ProcessorPatches, TakesALearnedSplitPointClamped)
{
    processor.engine.learnedSplit = 30;
    processor.timerCallback();
    EXPECT_EQ (processor.getValue (sv::row::kb_split), 36.0f);
    EXPECT_EQ (processor.engine.learnedSplit.load(), -1);
}

namespace
{
juce::MemoryBlock stateWith (const std::function<void (juce::XmlElement&)>& edit, SorvaneProcessor& from)
{
    juce::MemoryBlock block;
    from.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    edit (*xml);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}
} // namespace

TEST_F (ProcessorState, AnEditedFactoryPatchComesBackEdited)
{
    processor.loadPatch (2, 1);
    processor.setValue (sv::local::tone, 0.25f);
    processor.focus = 1;
    processor.surface->setPosition (4, 7, 2);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    SorvaneProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.current().name, processor.current().name);
    EXPECT_EQ (restored.current().category, 2);
    EXPECT_EQ (restored.current().index, 1);
    EXPECT_NEAR (restored.getValue (sv::local::tone), 0.25f, 1e-6f);
    EXPECT_EQ (restored.focus.load(), 1);
    EXPECT_EQ (restored.surface->section.load(), 4);
    EXPECT_EQ (restored.surface->page.load(), 7);
    EXPECT_EQ (restored.surface->playPage.load(), 2);
    restored.timerCallback();
    EXPECT_TRUE (restored.edited.load());
    EXPECT_FALSE (restored.undoManager.canUndo());
}

TEST_F (ProcessorState, MissingOrOddFieldsFallBack)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        juce::String patchName;
        int category, index, section, page;
    };
    const Case cases[] = {
        { "category 12", [] (juce::XmlElement& x) { x.setAttribute ("category", 12); }, "Key Largo", 7, 0, 0, 0 },
        { "no index", [] (juce::XmlElement& x) { x.removeAttribute ("index"); }, "Key Largo", 0, -1, 0, 0 },
        { "no name", [] (juce::XmlElement& x) { x.removeAttribute ("patchName"); }, "INIT", 0, 0, 0, 0 },
        { "surface out of range", [] (juce::XmlElement& x) { x.setAttribute ("surface", "page=40;section=-3;zoom=2"); },
          "Key Largo", 0, 0, 0, 12 },
    };
    for (const auto& c : cases)
    {
        SorvaneProcessor restored;
        auto block = stateWith (c.edit, processor);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restored.current().name, c.patchName) << c.name;
        EXPECT_EQ (restored.current().category, c.category) << c.name;
        EXPECT_EQ (restored.current().index, c.index) << c.name;
        EXPECT_EQ (restored.surface->section.load(), c.section) << c.name;
        EXPECT_EQ (restored.surface->page.load(), c.page) << c.name;
    }
}

TEST_F (ProcessorState, AVanishedUserFileRestoresTheSoundUnedited)
{
    addUserPatch ("Gone Soon", -7.0f);
    processor.loadPatch (7, 0);
    processor.setValue (sv::local::tone, 0.4f);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    processor.current().file.deleteFile();
    PatchLibrary::get().rescanUser();

    SorvaneProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (restored.getValue (sv::local::level), -7.0f, 1e-5f);
    EXPECT_NEAR (restored.getValue (sv::local::tone), 0.4f, 1e-6f);
    restored.timerCallback();
    EXPECT_FALSE (restored.edited.load());
}

TEST_F (ProcessorState, ForeignOrBrokenStateIsIgnored)
{
    processor.loadPatch (1, 3);
    processor.setValue (sv::local::tone, 0.33f);
    const auto before = processor.current();

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherSynth"), foreign);
    const char garbage[] = "VC2!garbage";
    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (garbage, 3);

    EXPECT_EQ (processor.current().name, before.name);
    EXPECT_EQ (processor.current().index, before.index);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.33f, 1e-6f);
}

TEST_F (ProcessorState, StateWithoutParametersKeepsTheSoundAndIdentity)
{
    auto block = stateWith ([] (juce::XmlElement& x) { x.deleteAllChildElements(); x.setAttribute ("index", 5); },
                            processor);
    processor.setValue (sv::local::tone, 0.1f);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.current().index, 5);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.1f, 1e-6f);
}
