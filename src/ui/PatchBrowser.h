#pragma once

// The patch browser: an overlay over the whole content panel for finding,
// hearing, saving, renaming and deleting patches. Categories on the left, a
// grid of patches (or search results) in the middle, the selected patch's
// details, RENAME / DELETE and the save controls on the right. A click loads
// a patch so it is heard at once; a double click loads it and closes.
//
// All patch data comes from the patch library and the instrument (through
// EditorHost); the browser keeps only its list of entries and its own
// interaction state. Message thread only.

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/EditorHost.h"

namespace sv
{

class PatchLibrary;

/** The browser's own push button: a rounded chip with a caps label. */
class ActionButton : public juce::Component
{
public:
    explicit ActionButton (const juce::String& label, bool danger = false);

    void setLabel (const juce::String& newLabel);
    const juce::String& getLabel() const noexcept { return label; }

    std::function<void()> onClick;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::String label;
    bool danger = false, hover = false, pressed = false;
};

class PatchBrowser : public juce::Component, private juce::TextEditor::Listener
{
public:
    struct Entry
    {
        int category = 0; // 0..7, 7 the user's own
        int index = 0;    // within the category
        juce::String name;
        juce::File file; // a user patch's file when the list was built; none for factory patches
    };

    /** Opens a folder in the desktop's file manager. `program` is the opener
        found on PATH (empty hides SHOW FOLDER); `run` starts it with an
        argument list, the program first, and reports whether it started. */
    struct FolderOpener
    {
        juce::String program;
        std::function<bool (const juce::StringArray& arguments)> run;
    };

    /** xdg-open from PATH, started as a child process with an argument list. */
    static FolderOpener systemFolderOpener();

    explicit PatchBrowser (EditorHost& host);
    ~PatchBrowser() override;

    // ---- the instrument's view of it ----
    /** Called whenever the browser closes (the content panel takes the focus back). */
    std::function<void()> onClose;

    void open (bool saveMode);
    void close();
    /** The content panel's periodic refresh (every 16 ms while visible):
        rebuilds after the library changed, and follows a patch change made
        elsewhere (the controller's PATCH knob, the editor's arrows) once,
        selecting and scrolling to the new current patch. */
    void refreshFromOutside();
    /** The part of the browser (its own units) that hides what lies under
        it completely: the panel within its rounded corners once faded in;
        empty while hidden or fading. */
    juce::Rectangle<int> opaqueArea() const;

    // ---- actions, also used by the key and mouse handlers ----
    void rebuild();
    void showSelected();
    void choose (int entry, bool closeAfter);
    void doSave (bool overwrite);
    void doRename();
    void doDelete();
    void showFolder();
    void initSound();
    void selectTab (int tab);

    // ---- what tests inject ----
    /** Milliseconds of a steady clock: status messages last 6000 of them. */
    void setClock (std::function<double()> millisecondClock);
    void setFolderOpener (FolderOpener opener);
    /** Where deleted patches go (the desktop's trash by default). */
    void setTrashRoot (const juce::File& root);

    // ---- state, read by the content panel and tests ----
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    int getSelected() const noexcept { return selected; }
    int getTab() const noexcept { return tab; }
    bool isSearching() const noexcept { return searching; }
    bool isRenaming() const noexcept { return renaming; }
    bool isConfirmingDelete() const noexcept { return confirmDelete; }
    /** The status line's text while it shows (6 s), else empty. */
    juce::String getStatus() const;
    bool statusIsError() const noexcept { return statusError; }

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::TextEditor& getRenameField() noexcept { return renameField; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getGrid() noexcept;
    ActionButton& getSaveAsNewButton() noexcept { return saveAsNewButton; }
    ActionButton& getOverwriteButton() noexcept { return overwriteButton; }
    ActionButton& getRenameButton() noexcept { return renameButton; }
    ActionButton& getDeleteButton() noexcept { return deleteButton; }
    ActionButton& getShowFolderButton() noexcept { return showFolderButton; }
    ActionButton& getInitSoundButton() noexcept { return initSoundButton; }
    ActionButton& getCloseButton() noexcept { return closeButton; }

    // ---- framework ----
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

    /** Grid cell geometry, in grid units: 3 columns of 196 x 46, 204 x 54 apart. */
    static juce::Rectangle<int> cellBounds (int entry);
    static constexpr int kColumns = 3, kRowPitch = 54, kColumnPitch = 204, kCellWidth = 196, kCellHeight = 46;
    static constexpr double kStatusMs = 6000.0;
    static constexpr int kFadeInMs = 160;

private:
    class Grid;
    struct Layout;
    Layout layout() const;

    bool isUserEntry (int entry) const;
    int entryOf (int category, int index) const;
    /** Index of the entry naming the same patch as `entry` did (the same
        file for user patches), or -1. */
    int entryLike (const Entry& entry) const;
    /** Leaves rename mode and forgets an armed delete. */
    void disarm();
    void setStatus (const juce::String& text, bool error);
    void clearSearch();
    void scrollGridTo (int y);
    void scrollToEntry (int entry);
    void noteCurrentPatch();

    EditorHost& host;
    PatchLibrary& library;

    juce::TextEditor searchField, nameField, renameField;
    juce::Viewport viewport;
    std::unique_ptr<Grid> grid;
    ActionButton saveAsNewButton { "SAVE AS NEW" }, overwriteButton { "OVERWRITE" }, renameButton { "RENAME" },
        deleteButton { "DELETE", true }, showFolderButton { "SHOW FOLDER" }, initSoundButton { "INIT SOUND" },
        closeButton { "CLOSE" };

    std::vector<Entry> entries;
    int tab = 0;
    int selected = -1;
    bool searching = false;
    bool renaming = false;
    bool confirmDelete = false;
    juce::File armedFile;    // the user patch file the armed DELETE acts on
    juce::File renamingFile; // the user patch file rename mode was entered on
    juce::String statusText;
    bool statusError = false;
    double statusTime = 0.0; // ms on the clock
    juce::int64 builtGeneration = -1; // the library revision the entries were built from
    juce::int64 patchCounter = -1;    // the instrument's patch-change counter last seen

    std::function<double()> clock;
    FolderOpener folderOpener;
    juce::File trashRoot;
    bool statusShowing = false; // the status line showed at the last refresh

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};

} // namespace sv
