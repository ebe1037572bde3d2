#pragma once

// The control surface: the state of the simulated hardware panel (where the
// page pots stand, which page and play page are showing, the pots' pick-up
// records, patch browsing) and its sixteen OLED screens. It reaches the
// instrument only through its SurfaceHost; SurfacePainter draws the screens
// from a SurfaceView, so drawing never changes the state.
//
// Several threads read and write this state (the surface thread renders, the
// controller's MIDI input, the audio thread's controller handling and the
// editor change it), so every shared integer, flag and time is a separate
// atomic, kept private behind the accessors below. Readers accept
// combinations from slightly different moments: the page resolution rule
// turns any section/page pair into a valid page.
//
// Screens: 0 section and page, 1..8 page pots, 9..12 play pots, 13 category,
// 14 patch (all 128 x 32), 15 the 128 x 64 main screen.

#include <array>
#include <atomic>
#include <vector>

#include <juce_core/juce_core.h>

#include "surface/OledCanvas.h"
#include "surface/Pages.h"
#include "surface/SurfaceHost.h"
#include "surface/SurfaceView.h"

namespace sv
{

/** One hardware pot's state for the pick-up logic. */
struct PotRecord
{
    std::atomic<int> raw { -1 };        // last hardware position 0..127, -1 unknown
    std::atomic<int> bound { -99 };     // parameter the pick-up state refers to; -99 none
    std::atomic<bool> caught { false }; // the pot drives its parameter directly
    std::atomic<float> lastSet { -1.0f }; // normalised value right after this pot last set it, -1 none
    std::atomic<float> ref { -1.0f };     // normalised value this pot last asked for, -1 none
};

class Surface
{
public:
    static constexpr int kNumScreens = sv::kNumScreens;
    static constexpr int kMainScreen = sv::kMainScreen;
    static constexpr int kCategoryScreen = sv::kCategoryScreen;
    static constexpr int kPatchScreen = sv::kPatchScreen;

    /** Starts at the first section and page, with the takeover mode from the
        host's settings file. The host outlives the surface. */
    explicit Surface (SurfaceHost& instrument);
    ~Surface();

    // ---- queries (any thread) --------------------------------------------
    /** The page list for the current engines (each part's engine rounded and
        clamped to a valid engine) and the host's focus. */
    const PageList& pages() const;
    /** Position of the current page in pages(), by the page resolution rule. */
    int pageIndex() const;
    /** What pot 0..29 controls: a parameter row, or a PotCode. */
    int potTarget (int pot) const;
    /** The position to show for pot p, 0..1. */
    float potNorm (int pot) const;
    /** The part in focus, 0 upper or 1 lower. */
    int focusPart() const;

    // ---- the state, one value at a time (any thread) ---------------------
    int section() const { return currentSection.load(); }
    int page() const { return currentPage.load(); }
    int playPage() const { return currentPlayPage.load(); }
    int takeover() const { return takeoverMode.load(); }
    int mode() const { return screenMode.load(); }
    int menuCursor() const { return menuRow.load(); }
    /** The category being browsed (0..7), or -1. */
    int browseCategory() const { return browsedCategory.load(); }
    /** The patch being browsed, or -1 when nobody is browsing. */
    int browseIndex() const { return browsedIndex.load(); }
    /** The browse came from the category pot (not the patch pot or encoder). */
    bool categoryBrowse() const { return browsingCategories.load(); }
    /** Where hardware pot 0..29 last stood, 0..127; -1 unknown. */
    int potRaw (int pot) const;

    /** All of the state above, copied out value by value. */
    SurfaceState state() const;
    /** What the screens draw from: the state, the host's reading side and the
        engine readings last captured. Rendering thread only, like those readings. */
    SurfaceView view() const;

    // ---- navigation ------------------------------------------------------
    void selectSection (int s);
    void nextPageInSection();
    void selectPosition (int position);
    void cyclePlayPage();
    /** A saved position (host state): clamped to 0..8, 0..12 and 0..3. */
    void setPosition (int newSection, int newPage, int newPlayPage);
    /** How pots take over a value they do not match; clamped to JUMP..PICKUP. */
    void setTakeover (int newMode);
    /** Shows patch index of category as the one to load next; index -1 ends browsing. */
    void browse (int category, int index, bool fromCategoryPot);
    /** Records where a hardware pot stands, 0..127 (-1 unknown). */
    void setPotRaw (int pot, int raw);

    // ---- screens (the rendering thread) ----------------------------------
    /** Copies the engine's readings (held keys, meters, rotor) for the next renders. */
    void captureDisplayState();
    /** Clears the canvas and draws screen 0..15 into it from the current state. */
    void render (int screen, OledCanvas& canvas) const;
    /** Renders all sixteen screens into the surface's own canvases, from one view. */
    void renderAll();
    const OledCanvas& screen (int index) const { return canvases[(size_t) index]; }

private:
    /** The view for queries from any thread: everything but the engine readings. */
    SurfaceView queryView() const;
    PageNavState navState() const;
    void storeNavState (const PageNavState& state);

    SurfaceHost& host;

    // Shared with other threads: each value is its own atomic.
    std::array<PotRecord, kNumPots> pots;

    std::atomic<int> currentSection { 0 };
    std::atomic<int> currentPage { 0 };
    std::atomic<int> currentPlayPage { 0 };
    std::atomic<int> takeoverMode { kTakeoverScale };
    std::array<std::atomic<int>, kNumSections> lastPage; // remembered page per section, -1 none

    // Times are milliseconds of juce::Time::getMillisecondCounterHiRes().
    std::atomic<double> lastControllerInput { 0.0 };
    std::atomic<int> lastPot { -1 };
    std::atomic<double> lastPotTime { 0.0 };

    std::atomic<int> browsedCategory { -1 };
    std::atomic<int> browsedIndex { -1 };
    std::atomic<double> browseTime { 0.0 };
    std::atomic<bool> browsingCategories { false };

    std::atomic<int> screenMode { kModeNormal };
    std::atomic<int> menuRow { 0 };
    std::atomic<int> saveChoice { 0 };
    std::atomic<double> browseModeTime { 0.0 };

    // Touched only by the rendering thread.
    std::vector<OledCanvas> canvases;
    EngineReadings display;

    JUCE_DECLARE_NON_COPYABLE (Surface)
};

} // namespace sv
