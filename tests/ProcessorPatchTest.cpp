// The processor as the keeper of the current patch: loading, stepping,
// edited/compare, saving, host programs, and the host state round trip.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "surface/Surface.h"

namespace
{
using sv::PatchLibrary;

/** Writes a user patch straight into the library's folder and rescans. */
void addUserPatch (const juce::String& name, float upperLevel = 0.0f)
{
    // Only the upper part's level is set, through its local index.
    sv::Patch patch;
    patch.name = name;
    patch.set (sv::local::level, upperLevel);
    // A negative result from saveUser means the save failed.
    ASSERT_GE (PatchLibrary::get().saveUser (patch, {}), 0);
}

// The library is shared by every test through get(), so each test empties the user folder and
// rescans it.
struct Fixture : testing::Test
{
    void SetUp() override
    {
        PatchLibrary::userFolder().deleteRecursively();
        PatchLibrary::get().rescanUser();
    }

    // This is the index of the last patch in the category, or -1 if the category is empty.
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
    // The edited flag is only worked out on a timer tick.
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());
}

TEST_F (ProcessorPatches, EditedFollowsTheToleranceAndIgnoresRotarySpeed)
{
    // A rotary speed change sets the engine's reset flag but does not count as an edit.
    processor.setRotarySpeed (1);
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());
    EXPECT_TRUE (processor.engine.rotaryOverrideReset.load());

    const float tone = processor.getValue (sv::local::tone);
    // For a row with a range of 1 or less, the threshold is 0.0001, so a move of 0.00005 counts as
    // no change.
    processor.setValue (sv::local::tone, tone + 0.00005f); // below max(range, 1) x 0.0001
    processor.timerCallback();
    EXPECT_FALSE (processor.edited.load());

    // A move of 0.1 is far above the threshold.
    processor.setValue (sv::local::tone, tone - 0.1f);
    processor.timerCallback();
    EXPECT_TRUE (processor.edited.load());

    // Edited is compared against the stored patch each tick, not latched.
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
    // Stepping back from the first factory patch wraps to the end of the user list.
    processor.loadPatch (0, 0);
    processor.stepPatch (-1);
    EXPECT_EQ (processor.current().category, 7);
    EXPECT_EQ (processor.current().name, "Beta");

    processor.stepPatch (+1); // from the last user patch back to the first factory patch
    EXPECT_EQ (processor.current().category, 0);
    EXPECT_EQ (processor.current().index, 0);

    // Index 15 is at the end of category 0 or is clamped there, so stepping forward crosses into
    // category 1.
    processor.loadPatch (0, 15);
    processor.stepPatch (+1);
    EXPECT_EQ (processor.current().category, 1);
    EXPECT_EQ (processor.current().index, 0);

    // After initPatch the index is -1, so a forward step lands on index 0.
    processor.initPatch(); // index -1: one step forward loads the category's first patch
    processor.stepPatch (+1);
    EXPECT_EQ (processor.current().category, 0);
    EXPECT_EQ (processor.current().index, 0);
}

TEST_F (ProcessorPatches, LoadClampsTheIndexAndIgnoresEmptyOrUnknownCategories)
{
    // Index 99 clamps to the category's last patch, and the host program is that patch's entry in
    // byCategory.
    processor.loadPatch (3, 99);
    EXPECT_EQ (processor.current().category, 3);
    EXPECT_EQ (processor.current().index, lastIndex (3));
    EXPECT_EQ (processor.getCurrentProgram(), PatchLibrary::get().byCategory[3].back());

    // patchGeneration only advances on a real load. Category 7 is empty here, and categories 9 and
    // -1 do not exist, so all three loads are ignored.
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
    // With u_on at 0 the upper part is silent and only the lower part plays.
    patch.set (sv::row::u_on, 0.0f);
    addUserPatch ("placeholder");
    // Load through a saved user patch so the path is the real one.
    ASSERT_GE (PatchLibrary::get().saveUser (patch, {}), 0);
    // The index is looked up from the saved file, whose name is the patch name plus ".svpatch", so
    // the test does not rely on list order.
    processor.loadPatch (7, PatchLibrary::get().userIndexOfFile (
                                PatchLibrary::userFolder().getChildFile ("Lower only.svpatch")));
    // Focus moves to the lower part, because the upper part does not play.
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

    // Compare swaps the stored tone in at once, without waiting for a tick.
    processor.setCompare (true);
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::tone), stored);
    processor.timerCallback();
    EXPECT_TRUE (processor.comparing.load()) << "comparing shows the stored sound, which is no edit";

    // Turning compare off brings every edit back.
    processor.setCompare (false);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.2f, 1e-6f);
    EXPECT_NEAR (processor.getValue (sv::local::level), -12.0f, 1e-5f);

    processor.setCompare (true);
    processor.setValue (sv::local::pan, 0.5f); // touching a knob leaves compare mode
    processor.timerCallback();
    EXPECT_FALSE (processor.comparing.load());
    EXPECT_TRUE (processor.edited.load());
    // Touching a knob while comparing keeps the stored sound plus that one change; the hidden
    // edits are gone.
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::tone), stored);
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::pan), 0.5f);
}

TEST_F (ProcessorPatches, SavingNamesAndNumbersUserPatches)
{
    struct Case
    {
        juce::String requested, expected;
    };
    // Both names collide with the requested one when case is ignored, so numbering must go past 2.
    addUserPatch ("Warm Keys");
    addUserPatch ("warm keys 2");
    // Blank names become Untitled, names are cut to 40 characters, and surrounding spaces are
    // trimmed.
    const Case cases[] = {
        { "   ", "Untitled" },
        { juce::String::repeatedString ("x", 50), juce::String::repeatedString ("x", 40) },
        { "WARM KEYS", "WARM KEYS 3" }, // taken in another case, and " 2" is taken too
        { "  Fresh  ", "Fresh" },
    };
    for (const auto& c : cases)
    {
        // Each save follows an edit, so edited would show if the save failed to clear it.
        processor.setValue (sv::local::tone, 0.3f);
        // false saves as a new user patch; the later call with true overwrites the current file.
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
    // The parent folder must exist so that the blocking file below can be written.
    PatchLibrary::userFolder().getParentDirectory().createDirectory();
    // A plain file where the folder should be: nothing can be written there.
    PatchLibrary::userFolder().replaceWithText ("in the way");
    processor.setValue (sv::local::tone, 0.3f);
    processor.timerCallback();
    const auto before = processor.current();
    const auto generation = processor.patchGeneration.load();

    // A failed save keeps the name, the generation and the edited state.
    EXPECT_FALSE (processor.saveCurrentAsUser ("Nowhere", false));
    EXPECT_EQ (processor.current().name, before.name);
    EXPECT_EQ (processor.patchGeneration.load(), generation);
    processor.timerCallback();
    EXPECT_TRUE (processor.edited.load());
    // The blocking file is removed so that later tests can create the folder.
    PatchLibrary::userFolder().deleteFile();
}

TEST_F (ProcessorPatches, HostProgramsAreTheFactoryPatches)
{
    // Program names combine an upper-case category with the patch name; numbers past the end name
    // the last program.
    EXPECT_EQ (processor.getNumPrograms(), 112);
    EXPECT_EQ (processor.getProgramName (34), "MARATHON - Jazz Ballad");
    EXPECT_EQ (processor.getProgramName (500), processor.getProgramName (111));

    // Program 34 is the third patch of category 2.
    processor.setCurrentProgram (34);
    EXPECT_EQ (processor.getCurrentProgram(), 34);
    EXPECT_EQ (processor.current().name, "Jazz Ballad");
    EXPECT_EQ (processor.current().category, 2);
    EXPECT_EQ (processor.current().index, 2);

    processor.setCurrentProgram (112); // out of range: ignored
    EXPECT_EQ (processor.getCurrentProgram(), 34);
}

TEST_F (ProcessorPatches, MidiProgramChangesChooseFactoryOrUserPatchesByBank)
{
    addUserPatch ("Alpha");
    addUserPatch ("Beta");
    // The processor must be prepared before processBlock is called.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    auto play = [&] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 10);
        block.clear();
        processor.processBlock (block, midi);
    };
    auto bank = [] (int channel, int number) { return juce::MidiMessage::controllerEvent (channel, 0, number); };
    auto program = [] (int channel, int number) { return juce::MidiMessage::programChange (channel, number); };

    // The audio thread only leaves the request; the message thread loads it.
    play ({ program (1, 32) });
    // The program change is only recorded during the block, so the current patch is still the
    // starting one.
    EXPECT_EQ (processor.current().name, "Key Largo");
    // Applying returns true when a request was pending, and consumes it.
    EXPECT_TRUE (processor.applyMidiProgramChange());
    EXPECT_EQ (processor.current().name, "Marathon");
    EXPECT_EQ (processor.getCurrentProgram(), 32);
    EXPECT_FALSE (processor.applyMidiProgramChange()) << "taken once";

    // Controller 0 selects the bank: bank 0 is the factory list and bank 1 is the user list
    // counted from 0. Changes to a missing patch or an empty bank leave the current patch.
    const struct
    {
        const char* name;
        std::initializer_list<juce::MidiMessage> messages;
        const char* expected;
    } steps[] = {
        { "bank 1 is the user list, from 0", { bank (3, 1), program (3, 1) }, "Beta" },
        { "the bank stays for later changes, on any channel", { program (9, 0) }, "Alpha" },
        { "no such user patch", { program (1, 2) }, "Alpha" },
        { "a bank with no patches", { bank (1, 5), program (1, 0) }, "Alpha" },
        { "back to the factory bank; the last change in a block wins", { bank (1, 0), program (1, 1), program (1, 111) },
          nullptr },
        { "no such factory patch", { program (1, 120) }, nullptr },
    };
    // Steps with a null expected name should end on this patch.
    const auto lastFactory = PatchLibrary::get().factory.back().name;
    for (const auto& step : steps)
    {
        play (step.messages);
        // The return value is ignored here, because some steps change nothing.
        processor.applyMidiProgramChange();
        EXPECT_EQ (processor.current().name, step.expected != nullptr ? juce::String (step.expected) : lastFactory) << step.name;
    }
    EXPECT_EQ (processor.soundingVoices(), 0) << "the messages never reach the engine as notes";
}

TEST_F (ProcessorPatches, TakesALearnedSplitPointClamped)
{
    // The learned split of 30 is below the lowest split the row takes, so the tick clamps it to 36
    // and resets the learn slot to -1 to mark it as used.
    processor.engine.learnedSplit = 30;
    processor.timerCallback();
    EXPECT_EQ (processor.getValue (sv::row::kb_split), 36.0f);
    EXPECT_EQ (processor.engine.learnedSplit.load(), -1);
}

namespace
{
// Converts the processor's state to XML, lets the caller edit it, and packs it back into the
// binary form that setStateInformation reads.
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
    // The arguments are section, page and play page, which the checks below read back.
    processor.surface->setPosition (4, 7, 2);
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // A fresh processor must restore the patch identity, the edits, the focus and the surface
    // position from the block alone.
    SorvaneProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.current().name, processor.current().name);
    EXPECT_EQ (restored.current().category, 2);
    EXPECT_EQ (restored.current().index, 1);
    EXPECT_NEAR (restored.getValue (sv::local::tone), 0.25f, 1e-6f);
    EXPECT_EQ (restored.focus.load(), 1);
    EXPECT_EQ (restored.surface->section(), 4);
    EXPECT_EQ (restored.surface->page(), 7);
    EXPECT_EQ (restored.surface->playPage(), 2);
    restored.timerCallback();
    // The restored edit is flagged as edited, but the restore leaves no undo history.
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
    // Each case edits the starting processor's state and lists the patch name, category, index,
    // section and page expected after the restore.
    const Case cases[] = {
        // Category 7 without a listed user file: not a patch of the library.
        { "category 12", [] (juce::XmlElement& x) { x.setAttribute ("category", 12); }, "Key Largo", 7, -1, 0, 0 },
        { "no index", [] (juce::XmlElement& x) { x.removeAttribute ("index"); }, "Key Largo", 0, -1, 0, 0 },
        { "no name", [] (juce::XmlElement& x) { x.removeAttribute ("patchName"); }, "INIT", 0, 0, 0, 0 },
        { "surface out of range", [] (juce::XmlElement& x) { x.setAttribute ("surface", "page=40;section=-3;zoom=2"); },
          "Key Largo", 0, 0, 0, 12 },
    };
    for (const auto& c : cases)
    {
        SorvaneProcessor restored;
        // Every case starts from the same unedited state of the starting patch.
        auto block = stateWith (c.edit, processor);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restored.current().name, c.patchName) << c.name;
        EXPECT_EQ (restored.current().category, c.category) << c.name;
        EXPECT_EQ (restored.current().index, c.index) << c.name;
        EXPECT_EQ (restored.surface->section(), c.section) << c.name;
        EXPECT_EQ (restored.surface->page(), c.page) << c.name;
    }
}

TEST_F (ProcessorState, AVanishedUserFileRestoresTheSoundUnedited)
{
    addUserPatch ("Gone Soon", -7.0f);
    processor.loadPatch (7, 0);
    processor.setValue (sv::local::tone, 0.4f);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The file is deleted and the library rescanned, so the restore cannot find the patch.
    processor.current().file.deleteFile();
    PatchLibrary::get().rescanUser();

    SorvaneProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    // The sound comes back from the state's own values, both the saved level and the later tone
    // edit.
    EXPECT_NEAR (restored.getValue (sv::local::level), -7.0f, 1e-5f);
    EXPECT_NEAR (restored.getValue (sv::local::tone), 0.4f, 1e-6f);
    restored.timerCallback();
    // With no file to compare against, the restored sound counts as unedited.
    EXPECT_FALSE (restored.edited.load());
}

TEST_F (ProcessorState, ForeignOrBrokenStateIsIgnored)
{
    processor.loadPatch (1, 3);
    processor.setValue (sv::local::tone, 0.33f);
    const auto before = processor.current();

    juce::MemoryBlock foreign;
    // A root tag that belongs to a different processor must be rejected.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherSynth"), foreign);
    const char garbage[] = "VC2!garbage";
    processor.setStateInformation (foreign.getData(), (int) foreign.getSize());
    // These bytes are not in the binary XML format; the three-byte call is shorter still.
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    processor.setStateInformation (garbage, 3);

    // None of the three calls may change the patch or its values.
    EXPECT_EQ (processor.current().name, before.name);
    EXPECT_EQ (processor.current().index, before.index);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.33f, 1e-6f);
}

TEST_F (ProcessorState, StateWithoutParametersKeepsTheSoundAndIdentity)
{
    // Removing every child drops the parameter tree while keeping the identity attributes, with
    // the index changed to 5.
    auto block = stateWith ([] (juce::XmlElement& x) { x.deleteAllChildElements(); x.setAttribute ("index", 5); },
                            processor);
    processor.setValue (sv::local::tone, 0.1f);
    // The index is taken from the state, but the current sound stays.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.current().index, 5);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.1f, 1e-6f);
}

namespace
{
/** A state block whose parameter tree has `value` stored for one row. */
juce::MemoryBlock stateWithValue (SorvaneProcessor& from, const juce::String& id, const juce::String& value)
{
    // The first child element is taken as the parameter tree, whose entries carry id and value
    // attributes.
    return stateWith (
        [&] (juce::XmlElement& x)
        {
            if (auto* tree = x.getChildElement (0))
                for (auto* param : tree->getChildIterator())
                    if (param->getStringAttribute ("id") == id)
                        param->setAttribute ("value", value);
        },
        from);
}

// Plays one note over four blocks and reports whether every sample is finite and within ±1.
bool processesFinite (SorvaneProcessor& processor)
{
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int block = 0; block < 4; ++block)
    {
        processor.processBlock (buffer, midi);
        // The note-on is only sent in the first block.
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)) || std::abs (buffer.getSample (ch, i)) > 1.0f)
                    return false;
    }
    return true;
}
} // namespace

TEST_F (ProcessorState, StoredValuesAreSanitisedOnTheWayIn)
{
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };
    // The cases cover bad numbers, which become the row default, values out of range, which are
    // clamped, and fractions on integer rows, which are rounded.
    const Case cases[] = {
        { "u_tone", "nan", 0.78f },      // not a number: the row's default
        { "u_tone", "inf", 0.78f },
        { "u_tone", "1e400", 0.78f },    // overflows to infinity
        { "u_tone", "", 0.78f },
        { "u_tone", "7", 1.0f },         // clamped
        { "kb_split", "-500", 36.0f },
        { "u_octave", "1.5", 2.0f },     // integer rows rounded half away from zero
        { "u_engine", "4.4", 4.0f },
        { "mst_volume", "-1e9", -24.0f },
    };
    for (const auto& c : cases)
    {
        SorvaneProcessor restored;
        auto block = stateWithValue (processor, c.id, c.stored);
        restored.setStateInformation (block.getData(), (int) block.getSize());
        // indexOfId maps the stored id back to its row.
        EXPECT_FLOAT_EQ (restored.getValue (sv::indexOfId (c.id)), c.expected) << c.id << "=" << c.stored;
    }
}

TEST_F (ProcessorState, MutatedStatesNeverCrashOrReachTheEngineUnsanitised)
{
    processor.loadPatch (3, 5);
    juce::MemoryBlock valid;
    processor.getStateInformation (valid);

    // A fixed seed makes every mutant reproducible.
    juce::Random random (20261213);
    // One processor takes every mutant in turn, so each load starts from whatever the previous one
    // left.
    SorvaneProcessor target;
    for (int mutant = 0; mutant < 2000; ++mutant)
    {
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<char*> (block.getData());
        // Each mutant gets between one and eight edits.
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits; ++e)
        {
            const int at = random.nextInt ((int) block.getSize());
            switch (random.nextInt (4))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;                 // any byte
                case 1: bytes[at] = "0123456789.-eE"[random.nextInt (14)]; break;        // number noise
                case 2: bytes[at] = "<>\"=/ "[random.nextInt (6)]; break;               // markup noise
                // A truncation keeps at least one byte.
                case 3: block.setSize ((size_t) juce::jmax (1, at), false); break;       // truncation
            }
            // Editing stops once the block is down to one byte.
            if (block.getSize() <= 1)
                break;
            // setSize may move the data, so the byte pointer is fetched again before the next
            // edit.
            bytes = static_cast<char*> (block.getData());
        }
        target.setStateInformation (block.getData(), (int) block.getSize());
        for (int i = 0; i < sv::kNumParams; ++i)
        {
            const auto& info = sv::params()[(size_t) i];
            const float v = target.getValue (i);
            // Whatever was loaded, every row must be finite and inside its range.
            ASSERT_TRUE (std::isfinite (v) && v >= info.minValue && v <= info.maxValue) << "mutant " << mutant << " row " << i;
        }
    }
    // The audio must stay finite and within ±1 after the last mutant.
    EXPECT_TRUE (processesFinite (target));
}

TEST (ProcessorSettings, UnreadableOrForeignSettingsFilesBehave)
{
    auto file = sv::settings::defaultFile();
    file.getParentDirectory().createDirectory();

    // A folder where the file should be: defaults, and a write fails quietly.
    file.createDirectory();
    // These are the defaults: high quality on and takeover 1.
    EXPECT_TRUE (sv::settings::readHighQuality (file));
    EXPECT_EQ (sv::settings::readTakeover (file), 1);
    EXPECT_FALSE (sv::settings::write (file, "highQuality", "0"));
    file.deleteRecursively();

    // Not XML at all: defaults; the next write starts a fresh element.
    file.replaceWithText ("\x01\x02 not xml");
    EXPECT_TRUE (sv::settings::readHighQuality (file));
    // The write succeeds by replacing the unreadable content.
    EXPECT_TRUE (sv::settings::write (file, "takeover", "2"));
    EXPECT_EQ (sv::settings::readTakeover (file), 2);

    // A foreign root tag is read, and kept on the next write with every other attribute.
    file.replaceWithText ("<OtherTag editorScale=\"1.25\" highQuality=\" yes\" takeover=\"\"/>");
    // An attribute that holds " yes" still reads as high quality.
    EXPECT_TRUE (sv::settings::readHighQuality (file));
    EXPECT_EQ (sv::settings::readTakeover (file), 0); // empty reads as 0
    EXPECT_TRUE (sv::settings::write (file, "takeover", "7"));
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OtherTag");
    EXPECT_EQ (xml->getStringAttribute ("editorScale"), "1.25");
    EXPECT_EQ (sv::settings::readTakeover (file), 2); // clamped to 0..2
    file.replaceWithText ("<SorvaneSettings highQuality=\"false\"/>");
    // An explicit "false" turns high quality off.
    EXPECT_FALSE (sv::settings::readHighQuality (file));
}

TEST_F (ProcessorPatches, EditedAndCompareTransitions)
{
    // Each step acts, lets the 50 ms timer tick, and expects (edited, comparing).
    struct Step
    {
        const char* action;
        std::function<void (SorvaneProcessor&)> act;
        bool edited, comparing;
    };
    // The compare cycle, the load, the undo, the init and the save each return the flags to the
    // expected pair.
    const Step steps[] = {
        { "edit", [] (SorvaneProcessor& p) { p.setValue (sv::local::tone, 0.2f); }, true, false },
        { "compare on", [] (SorvaneProcessor& p) { p.setCompare (true); }, false, true },
        { "compare off", [] (SorvaneProcessor& p) { p.setCompare (false); }, true, false },
        { "compare on again", [] (SorvaneProcessor& p) { p.setCompare (true); }, false, true },
        { "touch while comparing", [] (SorvaneProcessor& p) { p.setValue (sv::local::pan, -0.3f); }, true, false },
        { "load", [] (SorvaneProcessor& p) { p.loadPatch (1, 2); }, false, false },
        { "edit again",
          [] (SorvaneProcessor& p)
          {
              sv::test::pumpMessages (250); // let the load settle into the tree first
              // A new transaction keeps the level change apart from earlier ones, so one undo
              // removes just that change.
              p.undoManager.beginNewTransaction();
              p.setValue (sv::local::level, -10.0f);
              sv::test::pumpMessages (250); // the parameter tree records the change on its own timer
          },
          true, false },
        { "undo back to the reference", [] (SorvaneProcessor& p) { p.undoManager.undo(); }, false, false },
        { "init", [] (SorvaneProcessor& p) { p.setValue (sv::local::tone, 0.1f); p.initPatch(); }, false, false },
        { "save", [] (SorvaneProcessor& p) { p.setValue (sv::local::tone, 0.4f); p.saveCurrentAsUser ("Mine", false); }, false, false },
    };
    // The steps share one processor, so each step starts where the previous one left off.
    for (const auto& step : steps)
    {
        step.act (processor);
        // The flags only update on a tick, so each step is checked after one.
        processor.timerCallback();
        EXPECT_EQ (processor.edited.load(), step.edited) << step.action;
        EXPECT_EQ (processor.comparing.load(), step.comparing) << step.action;
    }
}
