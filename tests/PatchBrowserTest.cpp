// The patch browser driven as the content panel and the user drive it: its
// methods, the text fields' callbacks, keys and mouse events, against a
// headless instrument and a clean user patch folder. Pictures at the
// editor's 1440 x 920.

#include <gtest/gtest.h>

#include "GuiGoldenSupport.h"
#include "PluginProcessor.h"
#include "UserFolderFixture.h"
#include "ui/PatchBrowser.h"
#include "ui/SorvaneLookAndFeel.h"

namespace
{
using sv::PatchBrowser;
using sv::kUserCategory;

// Drives a PatchBrowser built on a headless SorvaneProcessor through the same calls the content
// panel and the user make (open, selectTab, choose, the do* actions, the text editors' callbacks,
// keyPressed and mouse events) and checks selection, loading, status text and files on disk. Each
// test starts from the fixture's empty user folder, with the home Trash removed, the browser at
// 1440 x 920 and its clock reading the member `now`. The folder opener is swapped for one that
// only records its arguments, and onClose only counts. Delete and rename are armed by a first
// press and act on a second; anything that changes the list or selection in between disarms them.
class PatchBrowserTest : public sv::test::EmptyUserFolder
{
protected:
    // Declared before the browser because the browser is constructed from it, and members
    // initialise in declaration order.
    SorvaneProcessor processor;
    PatchBrowser browser { processor };
    // The tests advance this by hand to age status messages: a save's status still shows 5999 ms
    // later and is gone at 6000 ms.
    double now = 1000.0; // ms on the browser's clock
    // A confirmed delete moves the file into files/ under this root and writes
    // info/<name>.trashinfo beside it.
    juce::File trash = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Trash");
    // Each argument list the recording opener received: the program path first, then the folder's
    // full path.
    std::vector<juce::StringArray> launched;
    // Counts onClose calls from Escape, Return after a load, a double-click and a click outside
    // the panel.
    int closes = 0;

    void SetUp() override
    {
        // The base SetUp runs first so the user folder is ready before the Trash is cleared and
        // the browser configured.
        EmptyUserFolder::SetUp();
        // Cleared so files moved by an earlier test cannot satisfy this test's Trash checks, such
        // as the absent info folder for a vanished file.
        trash.deleteRecursively();
        browser.setSize (1440, 920);
        // The lambda reads `now` at each call, so later changes to it are seen by the browser.
        browser.setClock ([this] { return now; });
        browser.setTrashRoot (trash);
        // The opener pairs a program path with a launch function; returning true reports success
        // without starting any process.
        browser.setFolderOpener ({ "/usr/bin/xdg-open", [this] (const juce::StringArray& a)
                                   {
                                       launched.push_back (a);
                                       return true;
                                   } });
        browser.onClose = [this] { ++closes; };
    }

    /** A user patch written straight into the folder; the library rescans. */
    juce::File addUserPatch (const juce::String& name)
    {
        // saveUser returns the new entry's index in library().user, which is sorted by name, so
        // the file is read at that index at once, before another save can shift it.
        sv::Patch patch;
        patch.name = name;
        const int index = library().saveUser (patch, {});
        EXPECT_GE (index, 0);
        return library().user[(size_t) index].file;
    }

    // The names of the browser's current list, in the order shown.
    juce::StringArray entryNames() const
    {
        juce::StringArray names;
        for (const auto& entry : browser.getEntries())
            names.add (entry.name);
        return names;
    }

    /** Opens on the user tab with these patches, the given one selected. */
    void openOnUserPatches (std::initializer_list<const char*> names, int select)
    {
        for (auto* name : names)
            addUserPatch (name);
        browser.open (false);
        browser.selectTab (kUserCategory);
        browser.choose (select, false);
    }

    // No text character is passed; the return value is whether the browser handled the key.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return browser.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    // The event and originator are both the target, so the position is in the target's own
    // coordinates; tests call mouseDown, mouseUp and mouseDoubleClick directly without a window.
    static juce::MouseEvent mouse (juce::Component& target, juce::Point<int> at, int clicks = 1)
    {
        const auto p = at.toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time(), p, juce::Time(), clicks, false);
    }

    // setText with false sends no change message, so the callback the editor would raise after
    // typing is called by hand.
    void search (const juce::String& text)
    {
        browser.getSearchField().setText (text, false);
        browser.textEditorTextChanged (browser.getSearchField());
    }
};

// INIT offers an empty name; a factory patch offers its own name, and a name of only spaces saves
// under that offered name as user entry 0, which then selects it and enables overwrite.
TEST_F (PatchBrowserTest, SaveModeWithTheInitialSoundOffersNoNameAndSavesUnderTheCurrentName)
{
    processor.initPatch();
    browser.open (true);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getNameField().getText(), "");
    EXPECT_EQ (browser.getStatus(), "Name the sound and press Return, or SAVE AS NEW.");

    processor.loadPatch (2, 4);
    const auto factoryName = processor.current().name;
    browser.open (true);
    EXPECT_EQ (browser.getNameField().getText(), factoryName);
    browser.getNameField().setText ("   ", false);
    browser.textEditorReturnKeyPressed (browser.getNameField());

    ASSERT_EQ (library().count (kUserCategory), 1);
    EXPECT_EQ (library().name (kUserCategory, 0), factoryName);
    EXPECT_EQ (browser.getTab(), kUserCategory);
    EXPECT_EQ (browser.getSelected(), 0);
    EXPECT_EQ (browser.getNameField().getText(), factoryName);
    EXPECT_EQ (browser.getStatus(), "Saved \"" + factoryName + "\" to your patches.");
    EXPECT_FALSE (browser.statusIsError());
    EXPECT_TRUE (browser.getOverwriteButton().isEnabled()); // the current patch is now a user file

    now += 5999.0;
    EXPECT_TRUE (browser.getStatus().isNotEmpty());
    now += 1.0;
    EXPECT_EQ (browser.getStatus(), "");
}

// A plain file put where the user folder belongs makes the write fail; the error status names the
// path and the tab and list stay as before.
TEST_F (PatchBrowserTest, AFailedSaveNamesTheFolderAndChangesNothing)
{
    browser.open (false);
    const auto before = entryNames();
    folder().deleteRecursively();
    ASSERT_TRUE (folder().replaceWithText ("a file where the folder belongs"));

    browser.doSave (false);

    EXPECT_EQ (browser.getStatus(), "Could not write to " + folder().getFullPathName());
    EXPECT_TRUE (browser.statusIsError());
    EXPECT_EQ (browser.getTab(), 0);
    EXPECT_EQ (entryNames(), before);
    folder().deleteFile();
}

// With 3 columns, 16 entries fill rows 0-2 up to 12-14 and leave 15 alone: Down from 13 would
// reach 16, so it stops at 15; Up from 7 gives 4.
TEST_F (PatchBrowserTest, ArrowsStepThroughTheGridAndLoad)
{
    // Factory tabs hold 16 patches: rows of 3, the last row holds entry 15 alone.
    struct Case
    {
        int tab, start, key, expected;
    };
    const Case cases[] {
        { 0, 15, juce::KeyPress::rightKey, 15 }, // Right from the last stays
        { 0, 13, juce::KeyPress::downKey, 15 },  // Down from the last full row: the last entry
        { 0, 15, juce::KeyPress::downKey, 15 },
        { 0, 2, juce::KeyPress::upKey, 0 },      // Up from the first row: entry 0
        { 0, 0, juce::KeyPress::leftKey, 0 },
        { 0, 7, juce::KeyPress::upKey, 4 },
        { 0, 4, juce::KeyPress::rightKey, 5 },
        { 0, 4, juce::KeyPress::leftKey, 3 },
        { 1, -1, juce::KeyPress::downKey, 3 },   // nothing selected: Down selects entry 3
        { 1, -1, juce::KeyPress::rightKey, 1 },
        { 1, -1, juce::KeyPress::upKey, 0 },
        { kUserCategory, -1, juce::KeyPress::downKey, 1 }, // fewer than four: the last
    };
    addUserPatch ("Alpha");
    addUserPatch ("Beta");
    // Every key that moves the selection also loads that entry into the processor and leaves the
    // browser open.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tab " << c.tab << " from " << c.start << " key " << c.key);
        // Loading (0, 0) first means tabs 1 and the user tab open with nothing selected, which the
        // assert below checks as -1.
        processor.loadPatch (0, 0);
        browser.open (false);
        browser.selectTab (c.tab);
        if (c.start >= 0)
            browser.choose (c.start, false);
        ASSERT_EQ (browser.getSelected(), c.start);

        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (browser.getSelected(), c.expected);
        const auto& entry = browser.getEntries()[(size_t) c.expected];
        EXPECT_EQ (processor.current().category, entry.category);
        EXPECT_EQ (processor.current().index, entry.index);
        EXPECT_TRUE (browser.isVisible());
    }

    // With a modifier, or any other key, nothing is handled.
    browser.choose (0, false);
    EXPECT_FALSE (press (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (press (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (press ('b'));
    EXPECT_EQ (browser.getSelected(), 0);
    EXPECT_TRUE (browser.isVisible());
}

// On an empty list Return and Down are unhandled; Escape still closes and fires onClose once.
TEST_F (PatchBrowserTest, EmptyListsHandleOnlyEscape)
{
    browser.open (false);
    browser.selectTab (kUserCategory);
    ASSERT_TRUE (browser.getEntries().empty());
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (closes, 1);
}

// A search selects its first result without loading; Return in the search field loads it and stays
// open, and the Return key then closes; no result gives selection -1.
TEST_F (PatchBrowserTest, SearchSelectsWithoutLoadingReturnLoadsThenCloses)
{
    browser.open (false);
    search ("  organ  ");
    ASSERT_TRUE (browser.isSearching());
    ASSERT_FALSE (browser.getEntries().empty());
    const auto first = browser.getEntries()[0];
    EXPECT_EQ (browser.getSelected(), 0);
    EXPECT_EQ (processor.current().index, 0); // still the patch it opened on
    EXPECT_EQ (processor.current().category, 0);

    browser.textEditorReturnKeyPressed (browser.getSearchField());
    EXPECT_EQ (processor.current().category, first.category);
    EXPECT_EQ (processor.current().index, first.index);
    EXPECT_TRUE (browser.isVisible());

    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (closes, 1);

    browser.open (false);
    search ("zzqx nothing like it");
    EXPECT_TRUE (browser.getEntries().empty());
    EXPECT_EQ (browser.getSelected(), -1);
}

// The first Escape clears the text and restores the whole tab, as many entries as category 0
// holds; the second closes.
TEST_F (PatchBrowserTest, EscapeClearsTheSearchThenCloses)
{
    browser.open (false);
    search ("piano");
    browser.textEditorEscapeKeyPressed (browser.getSearchField());
    EXPECT_EQ (browser.getSearchField().getText(), "");
    EXPECT_FALSE (browser.isSearching());
    EXPECT_EQ (browser.getEntries().size(), (size_t) library().count (0));
    EXPECT_TRUE (browser.isVisible());

    browser.textEditorEscapeKeyPressed (browser.getSearchField());
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (closes, 1);
}

// On a factory patch delete and rename are disabled and doDelete arms nothing; on a user patch
// choosing another entry disarms, so the press after re-choosing only arms again and the file
// survives.
TEST_F (PatchBrowserTest, DeleteIsForUserPatchesAndChoosingAnotherCancelsIt)
{
    browser.open (false);
    EXPECT_FALSE (browser.getDeleteButton().isEnabled());
    EXPECT_FALSE (browser.getRenameButton().isEnabled());
    browser.doDelete();
    EXPECT_FALSE (browser.isConfirmingDelete());

    const auto kept = addUserPatch ("Keep Me");
    addUserPatch ("Other");
    openOnUserPatches ({}, 0);
    EXPECT_TRUE (browser.getDeleteButton().isEnabled());
    browser.doDelete();
    EXPECT_TRUE (browser.isConfirmingDelete());
    EXPECT_EQ (browser.getDeleteButton().getLabel(), "CONFIRM DELETE");
    EXPECT_EQ (browser.getStatus(), "Press again to move it to the Trash.");

    browser.choose (1, false);
    EXPECT_FALSE (browser.isConfirmingDelete());
    EXPECT_EQ (browser.getDeleteButton().getLabel(), "DELETE");
    browser.choose (0, false);
    browser.doDelete(); // a first press again, not the confirmation
    EXPECT_TRUE (kept.existsAsFile());
}

// Deleting entry 1 of 2 selects the new last entry, 0; deleting the only one leaves -1 and
// disables delete.
TEST_F (PatchBrowserTest, ConfirmedDeleteMovesToTheTrashAndSelectsTheNewLast)
{
    const auto a = addUserPatch ("Alpha");
    const auto b = addUserPatch ("Beta");
    openOnUserPatches ({}, 1);

    browser.doDelete();
    browser.doDelete();
    EXPECT_FALSE (b.exists());
    EXPECT_TRUE (trash.getChildFile ("files").getChildFile (b.getFileName()).existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info").getChildFile (b.getFileName() + ".trashinfo").existsAsFile());
    EXPECT_EQ (browser.getStatus(), "\"Beta\" moved to the Trash.");
    EXPECT_EQ (entryNames(), juce::StringArray ("Alpha"));
    EXPECT_EQ (browser.getSelected(), 0);

    browser.doDelete();
    browser.doDelete();
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (browser.getEntries().empty());
    EXPECT_EQ (browser.getSelected(), -1);
    EXPECT_FALSE (browser.getDeleteButton().isEnabled());
}

// A file already gone from disk is reported as moved, without error, and no Trash info is written.
TEST_F (PatchBrowserTest, AVanishedFileCountsAsMovedToTheTrash)
{
    const auto gone = addUserPatch ("Gone");
    openOnUserPatches ({}, 0);
    ASSERT_TRUE (gone.deleteFile());

    browser.doDelete();
    browser.doDelete();
    EXPECT_EQ (browser.getStatus(), "\"Gone\" moved to the Trash.");
    EXPECT_FALSE (browser.statusIsError());
    EXPECT_TRUE (browser.getEntries().empty());
    EXPECT_FALSE (trash.getChildFile ("info").exists());
}

// A plain file where the Trash root belongs makes the move fail: the patch stays on disk and in
// the list, with an error status.
TEST_F (PatchBrowserTest, AFailedMoveToTheTrashKeepsTheFile)
{
    const auto kept = addUserPatch ("Kept");
    openOnUserPatches ({}, 0);
    ASSERT_TRUE (trash.replaceWithText ("a file where the trash belongs"));

    browser.doDelete();
    browser.doDelete();
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (browser.getStatus(), "Could not delete.");
    EXPECT_TRUE (browser.statusIsError());
    EXPECT_EQ (entryNames(), juce::StringArray ("Kept"));
}

TEST_F (PatchBrowserTest, AnyChangeOfListOrSelectionDisarmsDeleteAndRename)
{
    // Each of these must cancel both an armed delete and an open rename.
    const std::pair<const char*, std::function<void()>> disturbances[] {
        { "library rescan", [this] { addUserPatch ("Another"); browser.refreshFromOutside(); } },
        { "tab change", [this] { browser.selectTab (3); } },
        { "search change", [this] { search ("Pat"); } },
        { "patch change elsewhere", [this] { processor.loadPatch (2, 2); browser.refreshFromOutside(); } },
        { "choosing", [this] { browser.choose (0, false); } },
    };
    for (const auto& [what, disturb] : disturbances)
    {
        SCOPED_TRACE (what);
        // The folder is rebuilt each round so only "Patch One" exists and sits at index 0.
        library().userFolder().deleteRecursively();
        library().userFolder().createDirectory();
        const auto file = addUserPatch ("Patch One");
        openOnUserPatches ({}, 0);

        browser.doDelete();
        ASSERT_TRUE (browser.isConfirmingDelete());
        disturb();
        EXPECT_FALSE (browser.isConfirmingDelete());
        // When the disturbance itself chose the same file, this press must only arm again, proving
        // the earlier arming was cleared.
        if (browser.getSelected() >= 0 && browser.getEntries()[(size_t) browser.getSelected()].file == file)
            browser.doDelete(); // only arms again
        EXPECT_TRUE (file.existsAsFile());

        browser.selectTab (kUserCategory);
        browser.choose (0, false);
        browser.doRename();
        ASSERT_TRUE (browser.isRenaming());
        disturb();
        EXPECT_FALSE (browser.isRenaming());
        EXPECT_FALSE (browser.getRenameField().isVisible());
    }
}

// Delete armed on Mango at index 0 still deletes Mango after Apple takes index 0, and rename armed
// on Zebra writes into Zebra's file after Banana sorts before it; the selection follows Zebra Two
// to index 2.
TEST_F (PatchBrowserTest, ArmedActionsActOnlyOnTheFileTheyWereArmedOn)
{
    // The list moves under the selection (a patch sorting first appears)
    // before the second press; no refresh ran in between.
    const auto target = addUserPatch ("Mango");
    const auto other = addUserPatch ("Zebra");
    openOnUserPatches ({}, 0);
    browser.doDelete();
    const auto early = addUserPatch ("Apple"); // library index 0 is now Apple
    browser.doDelete();
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (early.existsAsFile());
    EXPECT_TRUE (other.existsAsFile());

    browser.selectTab (kUserCategory);
    browser.choose (1, false); // Zebra
    browser.doRename();
    addUserPatch ("Banana"); // Zebra's library index moves on
    browser.getRenameField().setText ("Zebra Two", false);
    browser.textEditorReturnKeyPressed (browser.getRenameField());
    EXPECT_EQ (browser.getStatus(), "Renamed to \"Zebra Two\".");
    sv::Patch read;
    ASSERT_EQ (sv::readPatchFile (other, read), sv::PatchFileStatus::ok);
    EXPECT_EQ (read.name, "Zebra Two");
    EXPECT_EQ (entryNames(), juce::StringArray ({ "Apple", "Banana", "Zebra Two" }));
    EXPECT_EQ (browser.getSelected(), 2);
}

// Rename trims the text and keeps the same file at index 0; the loaded patch takes the new name
// and the button returns to RENAME.
TEST_F (PatchBrowserTest, RenameEditsTheNameInsideTheSameFile)
{
    const auto file = addUserPatch ("Old Name");
    openOnUserPatches ({}, 0);
    browser.doRename();
    EXPECT_TRUE (browser.isRenaming());
    EXPECT_TRUE (browser.getRenameField().isVisible());
    EXPECT_EQ (browser.getRenameField().getText(), "Old Name");
    EXPECT_EQ (browser.getRenameButton().getLabel(), "OK");

    browser.getRenameField().setText ("  New Name  ", false);
    browser.doRename();
    EXPECT_EQ (browser.getStatus(), "Renamed to \"New Name\".");
    EXPECT_EQ (library().userIndexOfFile (file), 0);
    EXPECT_EQ (library().name (kUserCategory, 0), "New Name");
    EXPECT_EQ (processor.current().name, "New Name"); // the current patch follows its file
    EXPECT_EQ (browser.getRenameButton().getLabel(), "RENAME");

    // Escape leaves rename mode; an unchanged name changes nothing.
    browser.doRename();
    browser.textEditorEscapeKeyPressed (browser.getRenameField());
    EXPECT_FALSE (browser.isRenaming());
    // Arming and confirming with the name unchanged closes rename mode and leaves the previous
    // status, so nothing was written.
    browser.doRename();
    browser.doRename();
    EXPECT_FALSE (browser.isRenaming());
    EXPECT_EQ (browser.getStatus(), "Renamed to \"New Name\".");

    // A file deleted behind the library's back is not brought back.
    ASSERT_TRUE (file.deleteFile());
    // With the file deleted on disk the rename fails with an error and does not recreate the file.
    browser.doRename();
    browser.getRenameField().setText ("Ghost", false);
    browser.doRename();
    EXPECT_EQ (browser.getStatus(), "Could not rename.");
    EXPECT_TRUE (browser.statusIsError());
    EXPECT_FALSE (file.exists());
}

// Repeated refreshes with no outside change keep the user's search selection at 0; stepping from
// (0, 5) to (0, 7) moves the selection once, and after the user types again refreshes leave it at
// 0.
TEST_F (PatchBrowserTest, TheRefreshFollowsOutsideChangesOnceAndLeavesTheUsersSelection)
{
    processor.loadPatch (0, 5);
    browser.open (false);
    EXPECT_EQ (browser.getSelected(), 5);
    search (sv::kCategoryNames[0]); // every patch of the category, current one among them
    ASSERT_GT (browser.getEntries().size(), (size_t) 6);
    ASSERT_EQ (browser.getSelected(), 0);
    for (int i = 0; i < 3; ++i)
        browser.refreshFromOutside();
    EXPECT_EQ (browser.getSelected(), 0);

    processor.stepPatch (2); // the controller's PATCH knob: (0, 7)
    browser.refreshFromOutside();
    EXPECT_EQ (browser.getEntries()[(size_t) browser.getSelected()].index, 7);

    search (sv::kCategoryNames[0]); // the user types again
    browser.refreshFromOutside();
    browser.refreshFromOutside();
    EXPECT_EQ (browser.getSelected(), 0);

    // A library change keeps the same patch selected.
    browser.selectTab (kUserCategory);
    // Aardvark sorts before Mid, shifting it from 0 to 1, yet the refresh keeps Mid selected.
    addUserPatch ("Mid");
    browser.refreshFromOutside();
    browser.choose (0, false);
    addUserPatch ("Aardvark");
    browser.refreshFromOutside();
    EXPECT_EQ (browser.getEntries()[(size_t) browser.getSelected()].name, "Mid");
}

// showFolder recreates the deleted folder and launches the opener with program and path; with no
// opener the button hides and INIT SOUND widens from 154 to 316 px, its right edge staying at
// 1320.
TEST_F (PatchBrowserTest, ShowFolderStartsTheOpenerWithAnArgumentListAndHidesWithoutOne)
{
    folder().deleteRecursively();
    browser.open (false);
    EXPECT_TRUE (browser.getShowFolderButton().isVisible());
    EXPECT_EQ (browser.getInitSoundButton().getBounds(), juce::Rectangle<int> (1166, 736, 154, 30));

    browser.showFolder();
    ASSERT_EQ (launched.size(), 1u);
    EXPECT_EQ (launched[0], juce::StringArray (juce::String ("/usr/bin/xdg-open"), folder().getFullPathName()));
    EXPECT_TRUE (folder().isDirectory());

    browser.setFolderOpener ({});
    EXPECT_FALSE (browser.getShowFolderButton().isVisible());
    EXPECT_EQ (browser.getInitSoundButton().getBounds(), juce::Rectangle<int> (1004, 736, 316, 30));
}

// systemFolderOpener looks for an executable xdg-open on PATH and yields an empty program when
// there is none; PATH is restored at the end.
TEST_F (PatchBrowserTest, TheSystemOpenerIsXdgOpenFromPath)
{
    const auto bin = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bin");
    bin.createDirectory();
    const auto saved = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFullPathName() + ":relative/bin").toRawUTF8(), 1);
    EXPECT_EQ (PatchBrowser::systemFolderOpener().program, "");

    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    EXPECT_EQ (PatchBrowser::systemFolderOpener().program, opener.getFullPathName());
    ::setenv ("PATH", saved.toRawUTF8(), 1);
}

// Overwrite is enabled only while the current patch is a user file on disk; showSelected rechecks
// after the file is deleted.
TEST_F (PatchBrowserTest, InitSoundAndOverwriteFollowTheCurrentPatch)
{
    browser.open (false);
    EXPECT_FALSE (browser.getOverwriteButton().isEnabled()); // a factory patch
    browser.initSound();
    EXPECT_EQ (processor.current().name, "INIT");
    EXPECT_EQ (browser.getStatus(), "One tine piano, a little plate: a clean starting point.");

    const auto file = addUserPatch ("Mine");
    browser.selectTab (kUserCategory);
    browser.choose (0, false);
    EXPECT_TRUE (browser.getOverwriteButton().isEnabled());
    ASSERT_TRUE (file.deleteFile());
    browser.showSelected();
    EXPECT_FALSE (browser.getOverwriteButton().isEnabled());
}

// Tab 3 is hit at y = 60 + 74 + 34 x 3 + 15 = 251; grid cell 4 is row 1, column 1, so (20, 20)
// offset by one 204 px column and one 54 px row.
TEST_F (PatchBrowserTest, MouseOnTabsGridButtonsAndOutside)
{
    browser.open (false);
    browser.mouseDown (mouse (browser, { 200, 60 + 74 + 34 * 3 + 15 })); // tab 3
    EXPECT_EQ (browser.getTab(), 3);
    EXPECT_EQ (browser.getSelected(), -1); // the current patch is not in it

    auto& grid = browser.getGrid();
    grid.mouseUp (mouse (grid, { 204 + 20, 54 + 20 })); // cell 4
    EXPECT_EQ (processor.current().category, 3);
    EXPECT_EQ (processor.current().index, 4);
    EXPECT_EQ (browser.getSelected(), 4);

    // The disabled button ignores a full press and release, so nothing is armed.
    auto& remove = browser.getDeleteButton(); // disabled on a factory patch
    remove.mouseDown (mouse (remove, { 5, 5 }));
    remove.mouseUp (mouse (remove, { 5, 5 }));
    EXPECT_FALSE (browser.isConfirmingDelete());

    // A double-click on cell 0 loads that patch and closes the browser.
    grid.mouseDoubleClick (mouse (grid, { 20, 20 }, 2));
    EXPECT_EQ (processor.current().index, 0);
    EXPECT_FALSE (browser.isVisible());

    browser.open (false);
    auto& close = browser.getCloseButton();
    close.mouseDown (mouse (close, { 5, 5 }));
    // A release outside the button's bounds is no click, so the browser stays open; closes reaches
    // 2 from the double-click and the outside press.
    close.mouseUp (mouse (close, { 200, 5 })); // released outside: nothing
    EXPECT_TRUE (browser.isVisible());
    browser.mouseDown (mouse (browser, { 50, 50 })); // outside the panel
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (closes, 2);
}

// The look-and-feel is set on the component and as default and the typeface cache cleared so the
// goldens render with its fonts; both are reset before the local lnf is destroyed.
TEST_F (PatchBrowserTest, Pictures)
{
    // Installed as the editor installs it: on the component and as the default.
    sv::SorvaneLookAndFeel lnf;
    browser.setLookAndFeel (&lnf);
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);
    juce::Typeface::clearTypefaceCache();

    processor.loadPatch (0, 4);
    browser.open (false);
    sv::test::expectGolden (browser, "browser-browse");

    search ("organ");
    sv::test::expectGolden (browser, "browser-search");

    browser.selectTab (kUserCategory);
    sv::test::expectGolden (browser, "browser-user-empty");

    processor.loadPatch (2, 1);
    browser.open (true);
    sv::test::expectGolden (browser, "browser-save");

    browser.setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
} // namespace
