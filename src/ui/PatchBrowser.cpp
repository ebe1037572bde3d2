/*
 * A full-window overlay for browsing, loading, saving, renaming and deleting patches, with
 * category tabs on the left, a scrolling Grid of patch cells in the middle and a detail and action
 * column on the right. rebuild() copies names from the PatchLibrary into `entries`, either for one
 * tab or for a search, and `selected` indexes that list, so after any rebuild the selection must
 * be looked up again with entryOf() or entryLike(). The Grid reads the browser's entries,
 * selection, tab and search state directly and calls choose() on clicks, which loads through the
 * EditorHost. Rename and delete each take two presses, and disarm() clears that armed state before
 * any list change. refreshFromOutside() is polled to follow library revisions, patch changes made
 * elsewhere and the expiry of the status line.
 */
#include "ui/PatchBrowser.h"

#include <cmath>
#include <unistd.h>

#include "model/Choices.h"
#include "model/DesktopTrash.h"
#include "model/ParamText.h"
#include "model/Params.h"
#include "model/PatchLibrary.h"
#include "ui/Theme.h"

namespace sv
{

namespace
{
// Shown as the status line when open() is called in save mode.
const juce::String kSaveModeHint = "Name the sound and press Return, or SAVE AS NEW.";
// Shown in the bottom line whenever getStatus() returns empty.
const juce::String kBrowseHint = "Click to hear a patch, double-click to keep it.   Arrows step, Return closes.   "
                                 "The controller's PATCH knob and encoder browse too.";

// opaqueArea() also shrinks the panel by this much, so only the square interior that paint() fully
// covers is reported as opaque.
constexpr float kPanelCorner = 14.0f; // units: the central panel's rounded corners

// Indexed by the rounded engine choice, so the order has to follow the engine type numbering; for
// kMallet engineText() shows the material name instead of this entry.
constexpr std::array<const char*, kNumEngineTypes> kEngineNames { "Tine piano", "Reed piano", "Drawbar organ",
                                                                  "Mallets", "Clav", "String machine" };

// One effect shown in the detail column: the chip appears when the patch value at `row` is 0.5 or
// more.
struct EffectChip
{
    const char* label;
    int row;
};
// The array order is the left-to-right order of the chips, and because paint() stops at the first
// chip that does not fit, the last ones are the first to be dropped.
constexpr std::array<EffectChip, 6> kEffectChips { { { "AMP", row::dr_on },
                                                     { "PHASER", row::ph_on },
                                                     { "CHORUS", row::ch_on },
                                                     { "ROTARY", row::ro_on },
                                                     { "ECHO", row::ec_on },
                                                     { "REVERB", row::rv_on } } };

// Rounds the stored value with roundHalfAway and clamps it into 0..count-1, so an out-of-range
// value still indexes a table safely; for example 9.0 with a count of 6 gives 5, and -1.0 gives 0.
int choiceOf (const Patch& patch, int row, int count)
{
    return juce::jlimit (0, count - 1, (int) roundHalfAway (patch.values[(size_t) row]));
}

/** "Drawbar organ  888000000", "Steel pan", "Tine piano". */
juce::String engineText (const Patch& patch, int part)
{
    // Each part's parameters form one block of kPartParams values starting at part * kPartParams,
    // and the local:: offsets index within that block.
    const int base = part * kPartParams;
    const int engine = choiceOf (patch, base + local::engine, kNumEngineTypes);
    // For mallets the material name is shown, lowercased and then given one capital, so "STEEL
    // PAN" becomes "steel pan" and then "Steel pan".
    if (engine == kMallet)
    {
        const auto material = juce::String (choice::kMaterials[(size_t) choiceOf (patch, base + local::ml_material,
                                                                                   kNumMalletMaterials)])
                                  .toLowerCase();
        return material.substring (0, 1).toUpperCase() + material.substring (1);
    }
    juce::String text = kEngineNames[(size_t) engine];
    // Appends nine digits read from nine consecutive values starting at db_16, each rounded and
    // clamped to 0..8, which produces text such as "Drawbar organ  888000000".
    if (engine == kDrawbar)
    {
        text << "  ";
        for (int i = 0; i < 9; ++i)
            text << juce::jlimit (0, 8, (int) roundHalfAway (patch.values[(size_t) (base + local::db_16 + i)]));
    }
    return text;
}

/** Font, indents and hint; the colours come from the editor's look-and-feel. */
void styleField (juce::TextEditor& field, const juce::String& hint)
{
    field.setFont (theme::font (14, false));
    field.setIndents (10, 7);
    field.setTextToShowWhenEmpty (hint, theme::textFaint);
    // With select-all-on-focus off, callers that want a selection, such as open() and doRename(),
    // call selectAll() themselves after grabbing focus.
    field.setSelectAllWhenFocused (false);
    field.setPopupMenuEnabled (false);
}

/** The first executable `name` on PATH, or empty. */
juce::String findOnPath (const juce::String& name)
{
    // PATH is split on ':' and searched in order, so the first matching folder wins.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue; // a relative PATH entry would depend on the working folder
        const auto candidate = juce::File (folder).getChildFile (name);
        // The candidate must be an existing file that the current user may execute, as access()
        // with X_OK checks.
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    // An empty result leaves the opener's program empty, and setFolderOpener() then hides the Show
    // Folder button.
    return {};
}
} // namespace

//==============================================================================
ActionButton::ActionButton (const juce::String& text, bool isDanger) : label (text), danger (isDanger)
{
    // Hover and press are tracked in the mouse handlers below, which repaint themselves, so
    // automatic repaints on mouse activity would only duplicate them.
    setRepaintsOnMouseActivity (false);
}

void ActionButton::setLabel (const juce::String& newLabel)
{
    // showSelected() sets the labels on every call, so repainting only on a real change keeps
    // those calls cheap.
    if (label != newLabel)
    {
        label = newLabel;
        repaint();
    }
}

void ActionButton::paint (juce::Graphics& g)
{
    const auto accent = danger ? theme::danger : theme::sun;
    const bool enabled = isEnabled();
    const auto box = getLocalBounds().toFloat().reduced (0.5f);

    // Pressed wins over hover, the hover tint is used only while the button is enabled, and
    // otherwise the fill is a fixed dark colour.
    g.setColour (pressed                ? accent.withAlpha ((juce::uint8) 0x47)
                 : (hover && enabled) ? accent.withAlpha ((juce::uint8) 0x24)
                                      : juce::Colour (0xFF1A262C));
    g.fillRoundedRectangle (box, 6.0f);
    // A disabled button gets the plain panel edge; an enabled one gets the accent, stronger under
    // the mouse.
    g.setColour (! enabled ? theme::panelEdge : accent.withAlpha ((juce::uint8) (hover ? 0xE6 : 0x8C)));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    g.setColour (enabled ? theme::text : theme::textFaint);
    g.setFont (theme::caps (10.5f));
    g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
}

void ActionButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ActionButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ActionButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

// The click fires only when the release lands inside the button, so dragging off before letting go
// cancels it.
void ActionButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();
    // isEnabled() is false when any parent is disabled.
    if (isEnabled() && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

//==============================================================================
class PatchBrowser::Grid : public juce::Component
{
public:
    // A child of the viewport; it has no list of its own and reads the browser's entries,
    // selection, search flag and tab on every paint and hit test.
    explicit Grid (PatchBrowser& b) : browser (b) {}

    // Linear scan over cellBounds(); returns -1 for a gap between cells or for a point past the
    // last entry.
    int cellAt (juce::Point<int> p) const
    {
        for (int i = 0; i < (int) browser.entries.size(); ++i)
            if (cellBounds (i).contains (p))
                return i;
        return -1;
    }

    // Repaints only when the hovered cell changes, so moving within one cell costs nothing.
    void setHover (int cell)
    {
        if (cell != hover)
        {
            hover = cell;
            repaint();
        }
    }

    void mouseMove (const juce::MouseEvent& e) override { setHover (cellAt (e.getPosition())); }
    void mouseExit (const juce::MouseEvent&) override { setHover (-1); }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // The first click of a double-click has already loaded the patch here; the second release
        // is skipped so that mouseDoubleClick alone handles it, loading again and closing.
        if (e.mouseWasDraggedSinceMouseDown() || e.getNumberOfClicks() > 1)
            return;
        const int cell = cellAt (e.getPosition());
        if (cell >= 0)
            browser.choose (cell, false);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        const int cell = cellAt (e.getPosition());
        if (cell >= 0)
            browser.choose (cell, true);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& entries = browser.entries;
        if (entries.empty())
        {
            g.setColour (theme::textDim);
            g.setFont (theme::font (14, false));
            // The empty message depends on the state: a search with no hits, the user tab with no
            // saved patches, or any other empty tab.
            const char* text = browser.searching ? "Nothing matches."
                               : browser.tab == kUserCategory ? "No user patches yet. Save one on the right."
                                                              : "Empty.";
            g.drawText (text, 0, 0, getWidth(), 80, juce::Justification::centred, false);
            return;
        }

        const auto current = browser.host.currentPatch();
        // Only cells that meet the clip region are drawn, so scrolling a long list repaints just
        // the rows that come into view.
        const auto clip = g.getClipBounds();
        for (int i = 0; i < (int) entries.size(); ++i)
        {
            const auto cell = cellBounds (i);
            if (! cell.intersects (clip))
                continue;
            const auto& entry = entries[(size_t) i];
            // The loaded patch is marked by matching category and index, independent of the
            // selection, so both can be shown at once.
            const bool isCurrent = entry.category == current.category && entry.index == current.index;
            const bool isSelected = i == browser.selected;
            const auto colour = theme::category (entry.category);
            const auto x = (float) cell.getX(), y = (float) cell.getY();

            // The fill priority is selected, then hovered, then plain.
            g.setColour (isSelected ? juce::Colour (0xFF22323A) : i == hover ? juce::Colour (0xFF1C2A31)
                                                                              : juce::Colour (0xFF152026));
            g.fillRoundedRectangle (cell.toFloat(), 7.0f);
            g.setColour (isCurrent ? colour : isSelected ? theme::text.withAlpha ((juce::uint8) 0x66) : theme::panelEdge);
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, 195.0f, 45.0f, 7.0f, isCurrent ? 1.6f : 1.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (x + 8.0f, y + 12.0f, 3.0f, 22.0f, 1.5f);

            g.setColour (isCurrent ? theme::text : theme::text.withAlpha ((juce::uint8) 0xDB));
            g.setFont (theme::font (13.5f, isCurrent));
            // Search results mix categories, so the name moves up and the category is printed
            // under it.
            if (browser.searching)
            {
                g.drawText (entry.name, juce::Rectangle<float> (x + 20.0f, y + 4.0f, 168.0f, 23.6f),
                            juce::Justification::bottomLeft, true);
                g.setColour (theme::textFaint);
                g.setFont (theme::caps (8.5f));
                g.drawText (juce::String (kCategoryNames[(size_t) entry.category]).toUpperCase(),
                            juce::Rectangle<float> (x + 20.0f, y + 27.6f, 168.0f, 18.4f),
                            juce::Justification::centredLeft, true);
            }
            else
            {
                g.drawText (entry.name, juce::Rectangle<float> (x + 20.0f, y, 168.0f, 46.0f),
                            juce::Justification::centredLeft, true);
            }
        }
    }

private:
    PatchBrowser& browser;
    // -1 while the mouse is over no cell.
    int hover = -1;
};

//==============================================================================
struct PatchBrowser::Layout
{
    // Panel geometry in browser coordinates, as computed in layout(): L and T are the panel's
    // corner, pw and ph its size, R and RW the right column's x and width, BW the width of a
    // half-row button and R2 the x of the second button in a row.
    int L, T, pw, ph, R, RW, BW, R2;

    juce::Rectangle<int> panel() const { return { L, T, pw, ph }; }
    juce::Rectangle<int> tab (int i) const { return { L + 20, T + 74 + 34 * i, 220, 30 }; }
};

// The panel fills the window, capped at 1320 by 860, minus 80 and 60, and is centred. For a 1400
// by 900 window: pw 1240, ph 800, L 80, T 50, R 984, RW 316, BW 154, R2 1146, so two buttons of
// 154 with an 8 px gap fill the 316 px column exactly.
PatchBrowser::Layout PatchBrowser::layout() const
{
    Layout l {};
    l.pw = juce::jmin (getWidth(), 1320) - 80;
    l.ph = juce::jmin (getHeight(), 860) - 60;
    l.L = (getWidth() - l.pw) / 2;
    l.T = (getHeight() - l.ph) / 2;
    l.R = l.L + 904;
    l.RW = l.pw - 924;
    l.BW = (l.pw - 932) / 2;
    l.R2 = l.R + (l.pw - 916) / 2;
    return l;
}

juce::Rectangle<int> PatchBrowser::opaqueArea() const
{
    // Nothing is reported opaque while hidden or while the fade-in keeps alpha below 1, because
    // then the content behind shows through.
    if (! isVisible() || getAlpha() < 1.0f)
        return {};
    return layout().panel().reduced ((int) kPanelCorner);
}

// Cells run row-major: entry n sits in column n % kColumns and row n / kColumns.
juce::Rectangle<int> PatchBrowser::cellBounds (int entry)
{
    return { kColumnPitch * (entry % kColumns), kRowPitch * (entry / kColumns), kCellWidth, kCellHeight };
}

//==============================================================================
PatchBrowser::FolderOpener PatchBrowser::systemFolderOpener()
{
    FolderOpener opener;
    opener.program = findOnPath ("xdg-open");
    // The opener runs with an argument list, never through a shell, so no
    // path can be read as a command. Children are kept until they end so
    // that asking whether they still run reaps them (no zombies).
    auto children = std::make_shared<std::vector<std::unique_ptr<juce::ChildProcess>>>();
    // Before each start, children that have ended are dropped; it returns false when the process
    // cannot be started, and that child is not kept.
    opener.run = [children] (const juce::StringArray& arguments)
    {
        children->erase (std::remove_if (children->begin(), children->end(),
                                         [] (const auto& child) { return ! child->isRunning(); }),
                         children->end());
        auto child = std::make_unique<juce::ChildProcess>();
        if (! child->start (arguments, 0)) // no pipes: its output goes nowhere
            return false;
        children->push_back (std::move (child));
        return true;
    };
    return opener;
}

PatchBrowser::PatchBrowser (EditorHost& editorHost)
    : host (editorHost), library (PatchLibrary::get()), grid (std::make_unique<Grid> (*this))
{
    // Starts hidden; open() shows it with a fade.
    setVisible (false);
    setWantsKeyboardFocus (true);

    styleField (searchField, "Search all patches");
    styleField (nameField, "Name");
    styleField (renameField, "New name");
    // Input restrictions cap typed names at kPatchNameLength characters; doRename() truncates to
    // the same length as well.
    nameField.setInputRestrictions (kPatchNameLength);
    renameField.setInputRestrictions (kPatchNameLength);
    // All three fields report to this browser, but the rename field is added hidden and shown only
    // while a rename is armed.
    for (auto* field : { &searchField, &nameField, &renameField })
    {
        field->addListener (this);
        addChildComponent (field);
    }
    searchField.setVisible (true);
    nameField.setVisible (true);

    // The grid is owned by the unique_ptr, so the viewport is told not to delete it.
    viewport.setViewedComponent (grid.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    // 100 is the same minimum height that rebuild() keeps for an empty list.
    grid->setSize (kColumns * kColumnPitch, 100);
    addAndMakeVisible (viewport);

    saveAsNewButton.onClick = [this] { doSave (false); };
    overwriteButton.onClick = [this] { doSave (true); };
    renameButton.onClick = [this] { doRename(); };
    deleteButton.onClick = [this] { doDelete(); };
    showFolderButton.onClick = [this] { showFolder(); };
    initSoundButton.onClick = [this] { initSound(); };
    closeButton.onClick = [this] { close(); };
    for (auto* button : { &saveAsNewButton, &overwriteButton, &renameButton, &deleteButton, &showFolderButton,
                          &initSoundButton, &closeButton })
        addAndMakeVisible (button);

    // Millisecond time for the status timeout; setClock() can replace it.
    clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    trashRoot = DesktopTrash::defaultRoot();
    // Goes through setFolderOpener() so that the button visibility and layout are set up as well.
    setFolderOpener (systemFolderOpener());
}

PatchBrowser::~PatchBrowser()
{
    // Cancels any fade still running so the animator stops using this component once it is
    // destroyed.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    for (auto* field : { &searchField, &nameField, &renameField })
        field->removeListener (this);
}

juce::Component& PatchBrowser::getGrid() noexcept { return *grid; }

void PatchBrowser::setClock (std::function<double()> millisecondClock) { clock = std::move (millisecondClock); }

void PatchBrowser::setFolderOpener (FolderOpener opener)
{
    folderOpener = std::move (opener);
    // The Show Folder button appears only when both a program and a runner exist; the following
    // resized() then lets Init Sound take the whole row when it is hidden.
    showFolderButton.setVisible (folderOpener.program.isNotEmpty() && folderOpener.run != nullptr);
    resized();
}

void PatchBrowser::setTrashRoot (const juce::File& root) { trashRoot = root; }

//==============================================================================
bool PatchBrowser::isUserEntry (int entry) const
{
    // Also the bounds check for `selected`, so -1 or a stale index counts as not a user entry.
    return entry >= 0 && entry < (int) entries.size() && entries[(size_t) entry].category == kUserCategory;
}

// Returns -1 when the patch is not in the current list, for example when it is in another tab or
// filtered out by a search.
int PatchBrowser::entryOf (int category, int index) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].category == category && entries[i].index == index)
            return (int) i;
    return -1;
}

// User patches are matched by file because their indexes can shift after a rescan; factory patches
// keep their category and index.
int PatchBrowser::entryLike (const Entry& entry) const
{
    if (entry.category != kUserCategory)
        return entryOf (entry.category, entry.index);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].category == kUserCategory && entries[i].file == entry.file)
            return (int) i;
    return -1;
}

// Drops any armed rename or delete but does not relabel the buttons; callers follow with
// showSelected() or a rebuild that leads to it.
void PatchBrowser::disarm()
{
    renaming = false;
    confirmDelete = false;
    armedFile = juce::File();
    renamingFile = juce::File();
    renameField.setVisible (false);
}

// Stamps the time so getStatus() can let the text expire after kStatusMs.
void PatchBrowser::setStatus (const juce::String& text, bool error)
{
    statusText = text;
    statusError = error;
    statusTime = clock();
    repaint();
}

juce::String PatchBrowser::getStatus() const
{
    // Empty once the status is older than kStatusMs; refreshFromOutside() notices that switch and
    // repaints so the hint comes back.
    return statusText.isNotEmpty() && clock() - statusTime < kStatusMs ? statusText : juce::String();
}

void PatchBrowser::clearSearch()
{
    searching = false;
    // setText with false sends no change message, so textEditorTextChanged does not fire; callers
    // rebuild themselves.
    searchField.setText ({}, false); // also forgets its undo history
}

void PatchBrowser::scrollGridTo (int y) { viewport.setViewPosition (0, juce::jmax (0, y)); }

void PatchBrowser::scrollToEntry (int entry)
{
    // Puts the entry's row 80 px below the top of the view when possible; scrollGridTo() clamps
    // negative positions to 0.
    if (entry >= 0)
        scrollGridTo ((entry / kColumns) * kRowPitch - 80);
}

// Records the host's patch generation so refreshFromOutside() reacts only to changes made after
// this point.
void PatchBrowser::noteCurrentPatch() { patchCounter = host.currentPatchGeneration(); }

//==============================================================================
void PatchBrowser::open (bool saveMode)
{
    // The order matters: the user folder is rescanned before rebuild(), the tab comes from the
    // current patch's category clamped into range, and the selection is looked up only after the
    // new list exists.
    const auto current = host.currentPatch();
    library.rescanUser();

    clearSearch();
    disarm();
    tab = juce::jlimit (0, kNumCategories - 1, current.category);
    rebuild();
    selected = entryOf (current.category, current.index);
    // A patch named "INIT" leaves the field empty, so the hint shows and a save falls back to the
    // current name.
    nameField.setText (current.name == "INIT" ? juce::String() : current.name, false);
    noteCurrentPatch();

    // Fades in from alpha 0 over kFadeInMs; opaqueArea() reports nothing until alpha reaches 1.
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    juce::Desktop::getInstance().getAnimator().animateComponent (this, getBounds(), 1.0f, kFadeInMs, false, 1.0, 1.0);

    showSelected();
    // Resets to the top first, so when nothing is selected (selected is -1) the grid still opens
    // at its start.
    scrollGridTo (0);
    scrollToEntry (selected);

    if (saveMode)
    {
        nameField.grabKeyboardFocus();
        nameField.selectAll();
        setStatus (kSaveModeHint, false);
    }
    else
    {
        grabKeyboardFocus();
    }
}

void PatchBrowser::close()
{
    disarm();
    setVisible (false);
    // onClose is optional and runs after the browser is hidden.
    if (onClose)
        onClose();
}

void PatchBrowser::rebuild()
{
    // Either the search hits or the whole current tab; `selected` is not adjusted here, so every
    // caller sets it again afterwards.
    entries.clear();
    {
        // One consistent user list for the whole build (the lock is recursive).
        const juce::ScopedLock sl (library.lock);
        auto add = [this] (int category, int index)
        {
            // The file is stored only for user patches, so entryLike() can find them again after a
            // rescan reorders the list.
            Entry entry { category, index, library.name (category, index), {} };
            if (category == kUserCategory && index >= 0 && index < (int) library.user.size())
                entry.file = library.user[(size_t) index].file;
            entries.push_back (std::move (entry));
        };
        if (searching)
        {
            for (const auto& hit : library.search (searchField.getText().trim()))
                add (hit.category, hit.index);
        }
        else
        {
            for (int i = 0, n = library.count (tab); i < n; ++i)
                add (tab, i);
        }
        // Remembered so refreshFromOutside() can tell when the library changed after this build.
        builtGeneration = library.revision;
    }

    // A ceiling division: for example 7 entries in 3 columns need 3 rows.
    const int rows = ((int) entries.size() + kColumns - 1) / kColumns;
    grid->setSize (kColumns * kColumnPitch, juce::jmax (rows * kRowPitch, 100));
    grid->repaint();
    repaint();
}

void PatchBrowser::showSelected()
{
    // Rename and delete apply only to a selected user patch; overwrite is enabled only when the
    // loaded patch is a user patch whose file still exists on disk.
    const bool user = isUserEntry (selected);
    renameButton.setEnabled (user);
    deleteButton.setEnabled (user);
    deleteButton.setLabel (confirmDelete ? "CONFIRM DELETE" : "DELETE");
    renameButton.setLabel (renaming ? "OK" : "RENAME");

    const auto current = host.currentPatch();
    overwriteButton.setEnabled (current.category == kUserCategory && current.file.getFullPathName().isNotEmpty()
                                && current.file.existsAsFile());
    repaint();
}

void PatchBrowser::choose (int entry, bool closeAfter)
{
    // Out-of-range entries, including -1, are ignored.
    if (entry < 0 || entry >= (int) entries.size())
        return;

    selected = entry;
    disarm();
    host.loadPatch (entries[(size_t) entry].category, entries[(size_t) entry].index);
    noteCurrentPatch(); // our own change: the periodic refresh need not follow it

    const int y = (entry / kColumns) * kRowPitch;
    const int top = viewport.getViewPositionY(), height = viewport.getViewHeight();
    // Scrolls only when the row is off screen: upward it lands 10 px below the top edge, downward
    // the row's top ends 56 px above the bottom edge.
    if (y < top)
        scrollGridTo (y - 10);
    else if (y + kCellHeight > top + height)
        scrollGridTo (y + 56 - height);

    showSelected();
    grid->repaint();
    if (closeAfter)
        close();
}

// Choosing a tab always ends a search and selects the loaded patch if that tab lists it, otherwise
// nothing.
void PatchBrowser::selectTab (int newTab)
{
    tab = juce::jlimit (0, kNumCategories - 1, newTab);
    clearSearch();
    disarm();
    rebuild();
    const auto current = host.currentPatch();
    selected = entryOf (current.category, current.index);
    scrollGridTo (0);
    showSelected();
}

void PatchBrowser::doSave (bool overwrite)
{
    // An empty name field falls back to the current patch's name; `overwrite` is true only from
    // the overwrite button.
    auto name = nameField.getText().trim();
    if (name.isEmpty())
        name = host.currentPatch().name;

    if (! host.saveCurrentAsUser (name, overwrite))
    {
        // On failure the list and selection stay as they were and only an error status is shown.
        setStatus ("Could not write to " + PatchLibrary::userFolder().getFullPathName(), true);
        return;
    }

    // A successful save always switches to the user tab so the saved patch can be selected and
    // scrolled into view.
    tab = kUserCategory;
    clearSearch();
    disarm();
    rebuild();
    const auto current = host.currentPatch();
    noteCurrentPatch();
    // -1 when the host does not report the current patch as a user patch after the save.
    selected = current.category == kUserCategory ? entryOf (kUserCategory, current.index) : -1;
    nameField.setText (current.name, false);
    scrollToEntry (selected);
    showSelected();
    setStatus ("Saved \"" + current.name + "\" to your patches.", false);
}

// The first press opens the rename field for the selected user patch; the second press, or Return
// in the field, applies the new name.
void PatchBrowser::doRename()
{
    if (! isUserEntry (selected))
        return;

    if (! renaming)
    {
        // Arming a rename drops any armed delete, so only one two-press action is pending at a
        // time.
        confirmDelete = false;
        armedFile = juce::File();
        renaming = true;
        renamingFile = entries[(size_t) selected].file;
        renameField.setText (entries[(size_t) selected].name, false);
        renameField.setVisible (true);
        renameField.grabKeyboardFocus();
        renameField.selectAll();
        showSelected();
        return;
    }

    const auto text = renameField.getText().trim();
    const auto file = renamingFile;
    const auto oldName = entries[(size_t) selected].name;
    disarm();
    // An empty or unchanged name cancels quietly, without a status message.
    if (text.isEmpty() || text == oldName)
    {
        showSelected();
        return;
    }

    // Only the patch in the file rename mode was entered on is renamed: it is
    // found by its file, so a list that changed meanwhile cannot redirect it.
    // A file deleted meanwhile is not written back from the library's copy.
    bool found = false;
    Patch patch;
    {
        const juce::ScopedLock sl (library.lock);
        // The index is looked up by file under the library lock, and a file that no longer exists
        // counts as not found.
        const int index = file.existsAsFile() ? library.userIndexOfFile (file) : -1;
        if (index >= 0)
        {
            patch = library.copy (kUserCategory, index);
            found = true;
        }
    }
    // Truncated to kPatchNameLength, the same limit the field itself enforces.
    const auto newName = text.substring (0, kPatchNameLength);
    patch.name = newName;
    // A negative result from saveUser is treated as a failed write.
    if (! found || library.saveUser (patch, file) < 0)
    {
        showSelected();
        setStatus ("Could not rename.", true);
        return;
    }

    // The renamed patch may be the loaded one, so the host reloads its copy from the library
    // before the browser notes the new generation.
    host.refreshCurrentFromLibrary();
    noteCurrentPatch();
    rebuild();
    // Found again by file, since the new name can move the patch to another position in the list.
    selected = entryOf (kUserCategory, library.userIndexOfFile (file));
    showSelected();
    setStatus ("Renamed to \"" + newName + "\".", false);
}

void PatchBrowser::doDelete()
{
    if (! isUserEntry (selected))
        return;

    // A reference into `entries`; the name is copied below before rebuild() replaces the list.
    const auto& entry = entries[(size_t) selected];
    // A second press only deletes when it is on the same file that the first press armed; a press
    // on another patch arms that one instead.
    if (! confirmDelete || armedFile != entry.file)
    {
        // The first press arms the delete for this one file.
        disarm();
        confirmDelete = true;
        armedFile = entry.file;
        showSelected();
        setStatus ("Press again to move it to the Trash.", false);
        return;
    }

    const auto file = armedFile;
    const auto name = entry.name;
    disarm();

    // A file already gone counts as deleted. Nothing is deleted permanently:
    // when the trash cannot take the file, it stays.
    bool done = false;
    // An empty path leaves `done` false, so it ends in the error status.
    if (file.getFullPathName().isNotEmpty())
        done = ! file.exists() || DesktopTrash (trashRoot).moveToTrash (file) != juce::File();
    // Rescanned whether or not the move worked, so the list matches the disk.
    library.rescanUser();

    if (! done)
    {
        showSelected();
        setStatus ("Could not delete.", true);
        return;
    }

    host.refreshCurrentFromLibrary();
    noteCurrentPatch();
    rebuild();
    // Keeps the same position, clamped to the new last entry; an empty list gives -1.
    selected = juce::jmin (selected, (int) entries.size() - 1);
    showSelected();
    setStatus ("\"" + name + "\" moved to the Trash.", false);
}

void PatchBrowser::showFolder()
{
    // The user folder is created first so the opener always has a folder to show; whether the
    // program starts is not reported.
    const auto folder = PatchLibrary::userFolder();
    folder.createDirectory();
    if (folderOpener.program.isNotEmpty() && folderOpener.run)
        folderOpener.run ({ folderOpener.program, folder.getFullPathName() });
}

void PatchBrowser::initSound()
{
    // The generation is noted after initPatch(), so the periodic refresh does not treat this
    // change as one made elsewhere.
    host.initPatch();
    noteCurrentPatch();
    showSelected();
    setStatus ("One tine piano, a little plate: a clean starting point.", false);
}

void PatchBrowser::refreshFromOutside()
{
    // Polled from outside; does nothing while hidden, so the state seen on the next open() comes
    // from open() itself.
    if (! isVisible())
        return;

    bool changed = false;
    if (library.getRevision() != builtGeneration)
    {
        // The library changed on disk: the same patch stays selected when it
        // is still there, and nothing armed survives.
        const auto before = selected >= 0 ? entries[(size_t) selected] : Entry { -1, -1, {}, {} };
        disarm();
        rebuild();
        selected = before.category >= 0 ? entryLike (before) : -1;
        changed = true;
    }

    const auto counter = host.currentPatchGeneration();
    if (counter != patchCounter)
    {
        // A patch change made elsewhere: followed once, then the user's own
        // selection stands until the next change.
        patchCounter = counter;
        disarm();
        const auto current = host.currentPatch();
        const int entry = entryOf (current.category, current.index);
        // If the externally loaded patch is not in the current list, the selection stays where it
        // was.
        if (entry >= 0 && entry != selected)
        {
            selected = entry;
            scrollToEntry (entry);
        }
        changed = true;
    }

    // statusShowing keeps the previous answer, so the expiry of a status line causes exactly one
    // repaint.
    const bool statusNow = getStatus().isNotEmpty();
    if (changed)
    {
        showSelected();
        grid->repaint();
    }
    else if (statusNow != statusShowing)
    {
        repaint(); // the status line just ran out
    }
    statusShowing = statusNow;
}

//==============================================================================
void PatchBrowser::textEditorTextChanged (juce::TextEditor& editor)
{
    // Only the search field filters; typing in the name or rename fields changes no list.
    if (&editor != &searchField)
        return;
    searching = searchField.getText().trim().isNotEmpty();
    disarm();
    rebuild();
    // Each edit of the search text selects the first hit, or nothing when there are none.
    selected = entries.empty() ? -1 : 0;
    scrollGridTo (0);
    showSelected();
}

void PatchBrowser::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &nameField)
    {
        doSave (false);
    }
    else if (&editor == &renameField)
    {
        doRename();
    }
    else if (&editor == &searchField && selected >= 0)
    {
        choose (selected, false);
        // Focus moves to the browser so the next Return reaches keyPressed(), which closes.
        grabKeyboardFocus(); // the next Return keeps the sound and closes
    }
}

void PatchBrowser::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &renameField)
    {
        // Escape in the rename field only cancels the rename and returns focus to the browser.
        disarm();
        showSelected();
        grabKeyboardFocus();
    }
    else if (&editor == &searchField)
    {
        if (searchField.getText().isNotEmpty())
        {
            searchField.setText ({}, false);
            // Called by hand because setText with false sends no change message.
            textEditorTextChanged (searchField);
        }
        else
        {
            close();
        }
    }
    else if (&editor == &nameField)
    {
        close();
    }
}

bool PatchBrowser::keyPressed (const juce::KeyPress& key)
{
    // Keys with any modifier are passed on unhandled.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    // With an empty list only Escape is handled here.
    const int n = (int) entries.size();
    if (n == 0)
        return false;

    // Return only closes, because the patch was already loaded when it was selected. Up and down
    // step three entries, left and right one. From no selection (-1), down goes to 3, right to 1
    // and left to 0; up from 1 gives jmax(1, 3) - 3 = 0.
    if (code == juce::KeyPress::returnKey)
        close();
    else if (code == juce::KeyPress::upKey)
        choose (juce::jmax (selected, 3) - 3, false);
    else if (code == juce::KeyPress::downKey)
        choose (juce::jmin (juce::jmax (selected, 0) + 3, n - 1), false);
    else if (code == juce::KeyPress::leftKey)
        choose (juce::jmax (selected, 1) - 1, false);
    else if (code == juce::KeyPress::rightKey)
        choose (juce::jmin (juce::jmax (selected, 0) + 1, n - 1), false);
    else
        return false;
    return true;
}

void PatchBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto l = layout();
    // Converted to browser coordinates because clicks can arrive from child components.
    const auto p = e.getEventRelativeTo (this).getPosition();
    // A click on the dimmed backdrop outside the panel closes the browser.
    if (! l.panel().contains (p))
    {
        close();
        return;
    }
    for (int i = 0; i < kNumCategories; ++i)
    {
        if (l.tab (i).contains (p))
        {
            selectTab (i);
            return;
        }
    }
    // Anything else in the panel takes focus back so the arrow keys and Return reach keyPressed().
    grabKeyboardFocus();
}

//==============================================================================
void PatchBrowser::resized()
{
    // All bounds are offsets from the layout; the name field and its buttons are measured from the
    // panel's bottom, so they follow its height.
    const auto l = layout();
    searchField.setBounds (l.L + 260, l.T + 22, 420, 34);
    closeButton.setBounds (l.L + l.pw - 112, l.T + 22, 92, 34);
    viewport.setBounds (l.L + 260, l.T + 74, 622, l.ph - 118);
    renameField.setBounds (l.R, l.T + 110, l.RW, 34);
    renameButton.setBounds (l.R, l.T + 212, l.BW, 32);
    deleteButton.setBounds (l.R2, l.T + 212, l.BW, 32);
    nameField.setBounds (l.R, l.T + l.ph - 228, l.RW, 34);
    saveAsNewButton.setBounds (l.R, l.T + l.ph - 186, l.BW, 32);
    overwriteButton.setBounds (l.R2, l.T + l.ph - 186, l.BW, 32);
    showFolderButton.setBounds (l.R, l.T + l.ph - 124, l.BW, 30);
    // Without a folder opener, Init Sound takes the full column width instead of half of it.
    if (showFolderButton.isVisible())
        initSoundButton.setBounds (l.R2, l.T + l.ph - 124, l.BW, 30);
    else
        initSoundButton.setBounds (l.R, l.T + l.ph - 124, l.RW, 30);
}

void PatchBrowser::paint (juce::Graphics& g)
{
    const auto l = layout();
    const auto panel = l.panel().toFloat();
    const auto current = host.currentPatch();

    // A translucent black fill dims the editor behind the panel.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x9E));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0F));
    // Six translucent rounded rectangles, each 3 px larger and shifted 6 px down, overlap into a
    // soft shadow under the panel.
    for (int k = 0; k < 6; ++k)
    {
        const float e = 3.0f * (float) k;
        g.fillRoundedRectangle (panel.translated (0.0f, 6.0f).expanded (e), 16.0f + e);
    }

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF162229), panel.getY(),
                                                       juce::Colour (0xFF0D161A), panel.getBottom()));
    g.fillRoundedRectangle (panel, kPanelCorner);
    g.setColour (theme::panelEdge);
    g.drawRoundedRectangle (panel.reduced (0.5f), kPanelCorner, 1.0f);

    g.setColour (theme::text);
    g.setFont (theme::light (28));
    g.drawText ("Patches", l.L + 22, l.T + 18, 220, 40, juce::Justification::centredLeft, false);

    // Category tabs.
    for (int i = 0; i < kNumCategories; ++i)
    {
        const auto r = l.tab (i);
        const auto colour = theme::category (i);
        // While searching no tab is highlighted, because the results span all categories.
        const bool isTab = ! searching && i == tab;
        if (isTab)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
        }
        // A divider line separates the user tab from the tabs above it.
        if (i == kUserCategory)
        {
            g.setColour (theme::panelEdge);
            g.fillRect (r.getX(), r.getY() - 2, r.getWidth(), 1);
        }
        g.setColour (colour);
        g.fillEllipse ((float) r.getX() + 10.0f, (float) r.getY() + 11.0f, 8.0f, 8.0f);

        g.setColour (isTab ? theme::text : theme::text.withAlpha ((juce::uint8) 0xC7));
        // Bold marks both the open tab and the category of the loaded patch.
        g.setFont (theme::font (13.5f, isTab || i == current.category));
        g.drawText (kCategoryNames[(size_t) i], r.getX() + 28, r.getY(), 192, 30, juce::Justification::centredLeft, true);
        g.setColour (theme::textFaint);
        g.setFont (theme::font (11, false));
        g.drawText (juce::String (library.count (i)), r.getX(), r.getY(), 210, 30, juce::Justification::centredRight,
                    false);
    }

    if (searching)
    {
        g.setColour (theme::textDim);
        g.setFont (theme::caps (9.5f));
        g.drawText (juce::String ((int) entries.size()) + " RESULTS", viewport.getX(), l.T + 58, 300, 14,
                    juce::Justification::centredLeft, false);
    }

    if (selected >= 0 && selected < (int) entries.size())
    {
        const auto& entry = entries[(size_t) selected];
        const auto colour = theme::category (entry.category);
        g.setColour (colour);
        g.setFont (theme::caps (9.5f));
        g.drawText (juce::String (kCategoryNames[(size_t) entry.category]).toUpperCase(), l.R, l.T + 74, l.RW, 14,
                    juce::Justification::centredLeft, true);

        // While renaming, the name is left out here because the rename field sits where it would
        // be drawn.
        if (! renaming)
        {
            g.setColour (theme::text);
            g.setFont (theme::light (25));
            g.drawFittedText (entry.name, l.R, l.T + 90, l.RW, 56, juce::Justification::topLeft, 2, 0.9f);
        }

        // The details describe the selected entry, which is not necessarily the loaded patch.
        const auto patch = library.copy (entry.category, entry.index);
        const int mode = choiceOf (patch, row::kb_mode, kNumKeyboardModes);
        juce::String keyboard = "KEYBOARD  " + juce::String (choice::kModes[(size_t) mode]);
        if (mode == kSplit)
            keyboard << "  AT " << noteName ((int) roundHalfAway (patch.values[row::kb_split]));
        g.setColour (theme::textFaint);
        g.setFont (theme::caps (9));
        g.drawText (keyboard, l.R, l.T + 260, l.RW, 14, juce::Justification::centredLeft, true);

        int y = l.T + 280;
        for (int part = 0; part < 2; ++part)
        {
            // The lower part's card is skipped when l_on is 0.5 or less or the keyboard mode is
            // single.
            if (part == 1 && (patch.values[row::l_on] <= 0.5f || mode == kSingle))
                continue;
            g.setColour (juce::Colour (0xFF162127));
            g.fillRoundedRectangle ((float) l.R, (float) y, (float) l.RW, 30.0f, 6.0f);
            g.setColour (part == 0 ? theme::coral : theme::sea);
            g.fillRoundedRectangle ((float) l.R, (float) y, 4.0f, 30.0f, 2.0f);
            g.setColour (theme::text.withAlpha ((juce::uint8) 0xE6));
            g.setFont (theme::font (12.5f, true));
            g.drawText (engineText (patch, part), l.R + 14, y, l.RW - 74, 30, juce::Justification::centredLeft, true);
            g.setColour (theme::textDim);
            g.setFont (theme::caps (8.5f));
            g.drawText (part == 0 ? "UPPER" : "LOWER", l.R, y, l.RW - 10, 30, juce::Justification::centredRight, false);
            // Each drawn part card moves the chip row 36 px lower.
            y += 36;
        }

        // Effect chips in one row; one that would not fit ends it.
        const auto chipFont = theme::caps (8.5f);
        float x = (float) l.R;
        for (const auto& chip : kEffectChips)
        {
            if (patch.values[(size_t) chip.row] < 0.5f)
                continue;
            const float width = chipFont.getStringWidthFloat (chip.label) + 16.0f;
            if (x + width > (float) (l.R + l.RW))
                break;
            const juce::Rectangle<float> box (x, (float) y + 4.0f, width, 20.0f);
            g.setColour (theme::sun.withAlpha ((juce::uint8) 0x21));
            g.fillRoundedRectangle (box, 10.0f);
            g.setColour (theme::sun.withAlpha ((juce::uint8) 0xE6));
            g.setFont (chipFont);
            g.drawText (chip.label, box, juce::Justification::centred, false);
            x += width + 6.0f;
        }
    }

    // The separator and caption are placed from the name field's y, so they move with it in
    // resized().
    const int nameY = nameField.getY();
    g.setColour (theme::panelEdge);
    g.fillRect (l.R, nameY - 32, l.RW, 1);
    g.setColour (theme::textFaint);
    g.setFont (theme::caps (9));
    g.drawText ("SAVE THE CURRENT SOUND", l.R, nameY - 22, l.RW, 14, juce::Justification::centredLeft, false);

    // The bottom line shows a live status in its colour (danger for errors), and the browsing hint
    // otherwise.
    const juce::Rectangle<int> bottom (l.L + 260, l.T + l.ph - 36, l.pw - 280, 24);
    const auto status = getStatus();
    if (status.isNotEmpty())
    {
        g.setColour (statusError ? theme::danger : theme::sun.withAlpha ((juce::uint8) 0xE6));
        g.setFont (theme::font (12, false));
        g.drawText (status, bottom, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (theme::textFaint);
        g.setFont (theme::font (11.5f, false));
        g.drawText (kBrowseHint, bottom, juce::Justification::centredLeft, true);
    }
}

} // namespace sv
