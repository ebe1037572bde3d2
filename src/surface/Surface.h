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
//
// The surface's own thread ("Sorvane surface") does everything timed, once
// per cycle: it drains the controller messages the audio callback queued,
// runs button holds and time-outs, loads a browsed patch once the browsing
// pauses, renders the screens and publishes them. Input from the controller
// and the editor only changes state and wakes it, so a burst of pot moves
// costs one render. Headless (tests, the renderer), there is no thread: the
// owner calls cycle(now) itself on a clock it drives.
//
// Locks, in the only order they may be taken: the overlay lock, then nothing
// (it is held only to copy four fields); the posted-work lock, then nothing;
// the published-screens spin lock, then nothing. None is held while calling
// the host or the controller link. The link may call in holding its
// delivery lock (controllerMessage) or its ownership lock
// (controllerOwnershipChanged, which only sets a flag and wakes the thread),
// so the surface never calls the link while holding a lock of its own.
//
// With a controller link, the surface is one of the link's clients: the
// controller's messages arrive through it while this surface owns the
// controller, and after each publication the cycle streams the screens'
// changed rows to it.

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

#include "surface/ControllerInbox.h"
#include "surface/ControllerLink.h"
#include "surface/OledCanvas.h"
#include "surface/SurfaceClock.h"
#include "surface/Pages.h"
#include "surface/ScreenStream.h"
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

/** A button with a meaning of its own when held (ROTARY, SPLIT) or whose
    release depends on how long it was held (VARY, UNDO). The hold action and
    the release action claim the press with one compare-exchange, so a
    release that races the surface thread's hold check near the threshold
    runs exactly one of them. */
struct HoldButton
{
    std::atomic<double> pressedAt { -1.0 }; // ms; -1 while up
    std::atomic<int> phase { 0 };           // kUp, kDown (unclaimed) or kClaimed

    static constexpr int kUp = 0, kDown = 1, kClaimed = 2;

    void press (double now) noexcept
    {
        pressedAt = now;
        phase = kDown;
    }
    /** True for the one caller that takes this press. */
    bool claim() noexcept
    {
        int expected = kDown;
        return phase.compare_exchange_strong (expected, kClaimed);
    }
};

/** A browse position in one word, (category + 1) << 16 | (index + 1), so
    that "no category, not browsing" is 0 and ending a browse (clearing the
    low half) keeps the category. One word lets a load take category and
    index together. */
namespace browseword
{
    constexpr int kIndexMask = 0xFFFF;
    constexpr int pack (int category, int index) noexcept
    {
        return ((std::clamp (category, -1, 0x7FFE) + 1) << 16) | ((std::clamp (index, -1, 0xFFFE) + 1) & kIndexMask);
    }
    constexpr int categoryOf (int word) noexcept { return (word >> 16) - 1; }
    constexpr int indexOf (int word) noexcept { return (word & kIndexMask) - 1; }
    constexpr int withoutIndex (int word) noexcept { return word & ~kIndexMask; }
} // namespace browseword

/** How a surface runs. */
struct SurfaceOptions
{
    /** Time for holds, time-outs and browsing; null means the system clock.
        Must outlive the surface. */
    const SurfaceClock* clock = nullptr;
    /** Start the surface's own thread. Without it the owner calls cycle(). */
    bool ownThread = false;
    /** Hands work to the framework's message thread (the processor passes
        the message manager's asynchronous call). Without it, posted work
        waits in the surface and runs at the next cycle() (headless use,
        where there may be no message loop). */
    std::function<void (std::function<void()>)> toMessageThread;
    /** A controller link to join at once (see Surface::joinLink); null when
        headless, where nothing scans ports or touches the owner file. */
    std::shared_ptr<ControllerLink> link;
};

class Surface : public ControllerLink::Client
{
public:
    static constexpr int kNumScreens = sv::kNumScreens;
    static constexpr int kMainScreen = sv::kMainScreen;
    static constexpr int kCategoryScreen = sv::kCategoryScreen;
    static constexpr int kPatchScreen = sv::kPatchScreen;
    /** Bytes per published screen: a 128 x 64 screen's page layout (a 128 x 32 screen fills the first half). */
    static constexpr int kPublishedBytes = 1024;

    // Timings, in milliseconds.
    static constexpr double kActivePeriodMs = 33.0;
    static constexpr double kIdlePeriodMs = 90.0;
    static constexpr double kIdleAfterInputMs = 3000.0;
    static constexpr double kHoldMs = 600.0;
    static constexpr double kSplitLearnMs = 8000.0;
    static constexpr double kOverlayMs = 1700.0;
    static constexpr double kBrowseLoadPatchPotMs = 220.0;
    static constexpr double kBrowseLoadCategoryPotMs = 450.0;
    static constexpr double kBrowseLoadEncoderMs = 380.0;
    static constexpr double kBrowseScreenMs = 4000.0;
    static constexpr double kDisplayCopyMs = 80.0;
    /** A pot move after this long without one starts a new undo step. */
    static constexpr double kPotGesturePauseMs = 1000.0;

    /** Starts at the first section and page, with the takeover mode from the
        host's settings file. The host outlives the surface. */
    explicit Surface (SurfaceHost& instrument, SurfaceOptions options = {});
    ~Surface() override;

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
    int saveOption() const { return saveChoice.load(); }
    /** The category being browsed (0..7), or -1. */
    int browseCategory() const;
    /** The patch being browsed, or -1 when nobody is browsing. */
    int browseIndex() const;
    /** The browse came from the category pot (not the patch pot or encoder). */
    bool categoryBrowse() const { return browsingCategories.load(); }
    /** The controller asked for every screen row again (its hello). */
    bool repaintRequested() const { return repaintAll.load(); }
    /** Where hardware pot 0..29 last stood, 0..127; -1 unknown. */
    int potRaw (int pot) const;
    /** The pot currently drives its parameter directly (pick-up done): caught
        on the row it controls now, and the value not changed elsewhere since. */
    bool potCaught (int pot) const;
    /** The overlay showing now, if any. */
    OverlayState overlay() const;

    /** All of the state above, copied out value by value. */
    SurfaceState state() const;
    /** What the screens draw from: the state, the host's reading side and the
        engine readings last captured. Rendering thread only, like those readings. */
    SurfaceView view() const;

    // ---- input (any thread; each wakes the surface thread) ---------------
    /** Where the audio callback leaves the controller's messages from the
        host's MIDI stream; drained by cycle(). */
    ControllerInbox& controllerInbox() { return inbox; }
    /** Acts on one controller message (control change or SysEx, raw bytes).
        Not for the audio thread: it takes locks and may post work. */
    void handleMessage (const std::uint8_t* data, int size);
    /** A hardware pot moved to raw position 0..127. */
    void pot (int p, int raw);
    /** An on-screen pot moved to norm (0..1); gesture wraps a parameter change in a host gesture. */
    void guiSetPot (int p, float norm, bool gesture);
    /** The encoder turned by steps (positive clockwise). */
    void encoder (int steps);
    void encoderClick();
    /** Button id 2..24 (the controller's numbers) went down or up. */
    void button (int id, bool down);

    // ---- actions ---------------------------------------------------------
    void selectSection (int s);
    void nextPageInSection();
    void selectPosition (int position);
    void cyclePlayPage();
    void toggleFocus();
    void toggleSustain();
    void toggleRotary();
    void octave (int delta);
    /** A saved position (host state): clamped to 0..8, 0..12 and 0..3. */
    void setPosition (int newSection, int newPage, int newPlayPage);
    /** How pots take over a value they do not match; clamped to JUMP..PICKUP.
        Every pot starts a new pick-up; the choice is remembered in the
        settings file (written on the message thread). */
    void setTakeover (int newMode);
    /** Shows patch index of category as the one to load next; index -1 ends browsing. */
    void browse (int category, int index, bool fromCategoryPot);
    /** Records where a hardware pot stands, 0..127 (-1 unknown). */
    void setPotRaw (int pot, int raw);
    /** Shows an overlay on the main screen for 1700 ms. */
    void showOverlay (const juce::String& title, const juce::String& text, int kind, int arg);
    /** Runs fn later on the message thread (or at the next cycle when
        headless), and only if this surface still exists then. */
    void post (std::function<void()> fn);

    // ---- the hardware controller -----------------------------------------
    /** From the link, on its MIDI input thread, while this surface owns the controller. */
    void controllerMessage (const juce::MidiMessage& message) override;
    /** From the link: every row goes out again to a controller just gained. */
    void controllerOwnershipChanged (bool owned) override;
    /** The controller's input reaches this surface through the link, so the
        copies a host passes along with its MIDI must be dropped. Lock-free,
        for the audio thread. */
    bool controllerInputOpen() const noexcept
    {
        const auto* joined = link.load (std::memory_order_acquire);
        return joined != nullptr && joined->inputOpen();
    }
    /** Joins the controller link, once (message thread): from then on the
        controller's input arrives through it while this surface owns the
        controller, and each cycle streams the screens to it. */
    void joinLink (std::shared_ptr<ControllerLink> linkToJoin);
    /** What the editor's header shows; all false and empty without a link. */
    ControllerLink::Status controllerStatus() const;
    /** Takes the controller for this surface, even from another program. */
    void claimController();
    /** Headless only, before the first cycle: each cycle streams the screens
        into sink as if the controller were connected and owned from the start
        (the renderer's capture of the controller stream). */
    void streamControllerTo (RowSink* sink);

    // ---- the cycle -------------------------------------------------------
    /** One pass of the surface thread at time now (ms): drains the
        controller messages, runs holds and time-outs, browse loads and (when
        headless) posted work, captures the engine's readings, renders and
        publishes the screens. Returns how long the thread would wait next. */
    double cycle (double now);
    /** Copies published screen 0..15 (kPublishedBytes) under the publishing lock. */
    void copyPublished (int screen, std::uint8_t* dest) const;
    /** Wakes the surface thread at once (no effect when headless). */
    void wake();

    // ---- screens (the rendering thread) ----------------------------------
    /** Copies the engine's readings (held keys, meters, rotor) for the next renders. */
    void captureDisplayState();
    /** Clears the canvas and draws screen 0..15 into it from the current state. */
    void render (int screen, OledCanvas& canvas) const;
    /** Renders all sixteen screens into the surface's own canvases, from one view. */
    void renderAll();
    const OledCanvas& screen (int index) const { return canvases[(size_t) index]; }

private:
    class Worker;
    struct PostedWork;

    double now() const { return clock->nowMs(); }
    /** The view for queries from any thread: everything but the engine readings. */
    SurfaceView queryView() const;
    PageNavState navState() const;
    void storeNavState (const PageNavState& state);

    void pickUp (int p, int row, int raw, int old);
    void setFromPot (int p, int row, float value);
    void switchStripOn (int stripPot);
    void browseStep (int steps);
    void menuAction (int entry);
    void buttonDown (int id, double at);
    void buttonUp (int id, double at);
    void cycleKeyboardMode();
    void loadBrowsed (int category, int index);
    void rotaryHold();
    void splitHold (double at);
    void runHolds (double at);
    void runBrowseLoad (double at);
    void runPostedWork();
    void publish();
    void streamToController (double at);
    double nextPeriod (double at) const;
    void startGesture();

    SurfaceHost& host;
    SystemClock systemClock;
    const SurfaceClock* clock;
    const SurfaceOptions options;
    std::shared_ptr<std::atomic<bool>> alive;

    ControllerInbox inbox;

    // Shared with other threads: each value is its own atomic.
    std::array<PotRecord, kNumPots> pots;

    std::atomic<int> currentSection { 0 };
    std::atomic<int> currentPage { 0 };
    std::atomic<int> currentPlayPage { 0 };
    std::atomic<int> takeoverMode { kTakeoverScale };
    std::array<std::atomic<int>, kNumSections> lastPage; // remembered page per section, -1 none

    // Times are milliseconds of the surface's clock.
    std::atomic<double> lastControllerInput { 0.0 };
    std::atomic<int> lastPot { -1 };
    std::atomic<double> lastPotTime { -1.0e9 };

    // Category and index in one word (category << 16 | index), -1 when not
    // browsing: a load takes both at once, so a move that lands meanwhile is
    // neither lost nor mixed with the one taken.
    std::atomic<int> browsePosition { browseword::pack (-1, -1) };
    std::atomic<double> browseTime { 0.0 };
    std::atomic<bool> browsingCategories { false };

    std::atomic<int> screenMode { kModeNormal };
    std::atomic<int> menuRow { 0 };
    std::atomic<int> saveChoice { 0 };
    std::atomic<double> browseModeTime { 0.0 };

    mutable std::recursive_mutex overlayLock; // guards the four overlay fields
    juce::String overlayTitle, overlayText;
    int overlayKind = kOverlayMessage, overlayArg = -1;
    std::atomic<double> overlayUntil { 0.0 };

    HoldButton rotaryButton, splitButton, varyButton, undoButton;
    std::atomic<double> splitLearnStart { 0.0 };

    // Touched only by the cycle's thread.
    std::vector<OledCanvas> canvases;
    EngineReadings display;
    double lastDisplayCopy = -1.0e9;

    mutable juce::SpinLock publishLock;
    std::array<std::array<std::uint8_t, kPublishedBytes>, kNumScreens> published {};

    // Set by the controller's hello and by ownership changes: the next
    // stream to the controller resends every row.
    std::atomic<bool> repaintAll { true };
    std::atomic<bool> ownsController { false };

    // The controller link, joined once. The stream for it exists before the
    // pointer other threads read is published, and both live until the
    // surface goes.
    std::shared_ptr<ControllerLink> linkHolder;
    std::unique_ptr<ScreenStream> linkStream;
    std::atomic<ControllerLink*> link { nullptr };
    // Headless capture of the stream instead (the cycle's thread only).
    std::unique_ptr<ScreenStream> captureStream;
    juce::int64 seenGeneration = -1; // the link's port generation the stream last saw

    std::unique_ptr<PostedWork> postedWork;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE (Surface)
};

} // namespace sv
