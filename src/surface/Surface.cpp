/*
 * Runs the surface's cycle: drain controller messages, fire button holds and delayed patch loads,
 * and run queued posted work. The cycle then copies engine readings at a slower rate, renders
 * every canvas through SurfacePainter, publishes copies under a spin lock and streams changed rows
 * to the controller link or a capture sink. With ownThread set, a low-priority worker runs the
 * cycle; setters on other threads write atomics and call wake so it comes sooner. Navigation
 * copies the atomics into a PageNavState, applies the page rules and stores the result back.
 * Teardown clears the alive flag, stops the thread, leaves the link, then frees the thread.
 */
#include "surface/Surface.h"

#include <algorithm>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "surface/ControllerMessages.h"
#include "surface/SurfacePainter.h"

namespace sv
{

namespace
{
    /** Lets the audio callback and the player's input go first: the screens
        can wait a few milliseconds, the sound cannot. */
    void lowerThisThreadsPriority()
    {
#if JUCE_LINUX
        // The framework's thread priorities do nothing on Linux, so the thread lowers its own niceness.
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
#endif
    }
} // namespace

/** The surface's own thread: waits its period (or until woken), then cycles. */
class Surface::Worker final : public juce::Thread
{
public:
    explicit Worker (Surface& owner) : juce::Thread ("Sorvane surface"), surface (owner) {}

    void run() override
    {
        lowerThisThreadsPriority();
        // The first wait uses the active period. After that, each cycle chooses the next one, idle
        // or active, and notify from wake cuts a wait short.
        double period = kActivePeriodMs;
        while (! threadShouldExit())
        {
            wait ((int) period);
            // Checked again after the wait, so a stop signalled during it skips the cycle.
            if (threadShouldExit())
                break;
            period = surface.cycle (surface.now());
        }
    }

private:
    Surface& surface;
};

/** Work posted while headless, run by the next cycle. */
struct Surface::PostedWork
{
    std::mutex lock;
    std::vector<std::function<void()>> queue;
};

Surface::Surface (SurfaceHost& instrument, SurfaceOptions surfaceOptions)
    : host (instrument),
      clock (surfaceOptions.clock != nullptr ? surfaceOptions.clock : &systemClock),
      options (std::move (surfaceOptions)),
      alive (std::make_shared<std::atomic<bool>> (true)),
      postedWork (std::make_unique<PostedWork>())
{
    // -1 marks a section with no remembered page.
    for (auto& remembered : lastPage)
        remembered = -1;

    takeoverMode = settings::readTakeover (host.settingsFile());

    // One canvas per screen: 64 rows for the main screen, 32 for the others.
    canvases.reserve (kNumScreens);
    for (int i = 0; i < kNumScreens; ++i)
        canvases.emplace_back (i == kMainScreen ? 64 : 32);

    // The link is joined before the thread starts, so the first cycle already sees it.
    joinLink (options.link);

    if (options.ownThread)
    {
        worker = std::make_unique<Worker> (*this);
        worker->startThread (juce::Thread::Priority::low);
    }
}

Surface::~Surface()
{
    // First, so work already posted finds the surface gone and does nothing.
    alive->store (false);
    if (worker != nullptr)
    {
        // notify ends the current wait at once, so stopping does not sit out a whole period;
        // stopThread then waits up to 2000 ms.
        worker->signalThreadShouldExit();
        worker->notify();
        worker->stopThread (2000);
    }
    // Returns only once no message or notification from the link is on its
    // way into this surface. Until then a message may still arrive and wake
    // the stopped thread, so the thread object stays until after this.
    if (auto* joined = link.load())
        joined->removeClient (this);
    worker.reset();
}

// ---- queries ---------------------------------------------------------------

int Surface::focusPart() const
{
    return queryView().focusPart();
}

const PageList& Surface::pages() const
{
    return queryView().pages();
}

int Surface::pageIndex() const
{
    return queryView().pageIndex();
}

int Surface::potTarget (int pot) const
{
    return queryView().potTarget (pot);
}

float Surface::potNorm (int pot) const
{
    return queryView().potNorm (pot);
}

int Surface::potRaw (int pot) const
{
    // An out-of-range pot reads as -1, the same as a stored negative reading.
    return pot >= 0 && pot < kNumPots ? pots[(size_t) pot].raw.load() : -1;
}

int Surface::browseCategory() const
{
    return browseword::categoryOf (browsePosition.load());
}

int Surface::browseIndex() const
{
    return browseword::indexOf (browsePosition.load());
}

OverlayState Surface::overlay() const
{
    OverlayState o;
    // An expired overlay returns the default state without taking the lock.
    if (now() >= overlayUntil.load())
        return o;
    const std::lock_guard<std::recursive_mutex> hold (overlayLock);
    o.showing = true;
    o.title = overlayTitle;
    o.text = overlayText;
    o.kind = overlayKind;
    o.arg = overlayArg;
    return o;
}

SurfaceState Surface::state() const
{
    SurfaceState s;
    s.section = section();
    s.page = page();
    s.playPage = playPage();
    s.takeover = takeover();
    s.mode = mode();
    s.menuCursor = menuCursor();
    s.saveChoice = saveChoice.load();
    // The browse word is read once, so category and index come from the same position.
    const int word = browsePosition.load();
    s.browseCategory = browseword::categoryOf (word);
    s.browseIndex = browseword::indexOf (word);
    s.categoryBrowse = categoryBrowse();
    for (int p = 0; p < kNumPots; ++p)
        s.potRaw[(size_t) p] = potRaw (p);
    s.overlay = overlay();
    return s;
}

SurfaceView Surface::view() const
{
    return SurfaceView (state(), host, display);
}

SurfaceView Surface::queryView() const
{
    // A lighter view than view(): only section, page and play page are set, and the engine
    // readings are empty.
    SurfaceState s;
    s.section = section();
    s.page = page();
    s.playPage = playPage();
    return SurfaceView (s, host, EngineReadings {});
}

// ---- navigation --------------------------------------------------------------

PageNavState Surface::navState() const
{
    PageNavState state;
    state.section = section();
    state.page = page();
    state.playPage = playPage();
    for (size_t i = 0; i < lastPage.size(); ++i)
        state.lastPage[i] = lastPage[i].load();
    return state;
}

void Surface::storeNavState (const PageNavState& state)
{
    // The remembered page first, then the page, then the section: a reader
    // that sees a mix still resolves it to a page of the list.
    for (size_t i = 0; i < lastPage.size(); ++i)
        lastPage[i] = state.lastPage[i];
    currentPage = state.page;
    currentSection = state.section;
}

void Surface::selectSection (int s)
{
    // Works on a snapshot of the atomics, applies the rule from Pages.h and stores the result.
    auto state = navState();
    sv::selectSection (state, pages(), s);
    storeNavState (state);
    wake();
}

void Surface::nextPageInSection()
{
    auto state = navState();
    sv::nextPageInSection (state, pages());
    storeNavState (state);
    wake();
}

void Surface::selectPosition (int position)
{
    auto state = navState();
    sv::selectPosition (state, pages(), position);
    storeNavState (state);
    wake();
}

void Surface::setPosition (int newSection, int newPage, int newPlayPage)
{
    // Example: setPosition (12, -3, 7) gives section 8, page 0 and play page 3. The page is
    // clamped only to the page-id range, not checked against the current list.
    currentSection = std::clamp (newSection, 0, kNumSections - 1);
    currentPage = std::clamp (newPage, 0, (int) kPageMaster);
    currentPlayPage = std::clamp (newPlayPage, 0, kNumPlayPages - 1);
    wake();
}

void Surface::setTakeover (int newMode)
{
    const int mode = std::clamp (newMode, (int) kTakeoverJump, (int) kTakeoverPickup);
    takeoverMode = mode;
    for (auto& p : pots)
        p.bound = -99; // every pot starts a new pick-up under the new rule

    // The settings file is written on the message thread, never on the
    // thread that delivered the menu click (it may be the MIDI input).
    post ([file = host.settingsFile(), mode] { settings::write (file, "takeover", juce::String (mode)); });
    wake();
}

void Surface::browse (int category, int index, bool fromCategoryPot)
{
    browsingCategories = fromCategoryPot;
    // Category and index share one atomic word, so a reader never mixes the category of one
    // position with the index of another.
    browsePosition = browseword::pack (category, index);
    wake();
}

void Surface::setPotRaw (int pot, int raw)
{
    // Example: 200 is stored as 127, and any negative value as -1.
    if (pot >= 0 && pot < kNumPots)
        pots[(size_t) pot].raw = raw < 0 ? -1 : std::min (raw, 127);
}

// ---- overlays and posted work ------------------------------------------------

void Surface::showOverlay (const juce::String& title, const juce::String& text, int kind, int arg)
{
    {
        const std::lock_guard<std::recursive_mutex> hold (overlayLock);
        overlayTitle = title;
        overlayText = text;
        overlayKind = kind;
        overlayArg = arg;
    }
    // The expiry is set after the fields, so a reader that finds it active reads the new text.
    overlayUntil = now() + kOverlayMs;
    wake();
}

void Surface::post (std::function<void()> fn)
{
    // The guard holds only a weak reference to the alive flag. Once the destructor clears the
    // flag, or the flag is gone, the work is dropped.
    std::weak_ptr<std::atomic<bool>> stillHere = alive;
    auto guarded = [stillHere, work = std::move (fn)]
    {
        if (auto flag = stillHere.lock(); flag != nullptr && flag->load())
            work();
    };

    // With a message-thread poster, work goes there; otherwise it waits in the queue for a cycle.
    if (options.toMessageThread)
    {
        options.toMessageThread (std::move (guarded));
        return;
    }
    const std::lock_guard<std::mutex> hold (postedWork->lock);
    postedWork->queue.push_back (std::move (guarded));
}

void Surface::runPostedWork()
{
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard<std::mutex> hold (postedWork->lock);
        // Swapping under the lock and running outside it lets work post more work without locking
        // the mutex twice. That new work runs on the following cycle.
        due.swap (postedWork->queue);
    }
    for (auto& work : due)
        work();
}

void Surface::wake()
{
    // Without its own thread there is nothing to wake.
    if (worker != nullptr)
        worker->notify();
}

// ---- the cycle ------------------------------------------------------------------

double Surface::cycle (double at)
{
    ControllerInbox::Message message;
    // Controller messages are handled first, so holds, loads and the render all see their effect
    // in this cycle.
    while (inbox.pop (message))
        handleMessage (message.bytes.data(), message.size);

    runHolds (at);
    runBrowseLoad (at);
    // Browse mode falls back to normal after kBrowseScreenMs only when no browsed index is
    // pending.
    if (mode() == kModeBrowse && at - browseModeTime.load() > kBrowseScreenMs && browseIndex() < 0)
        screenMode = kModeNormal;

    if (! options.toMessageThread)
        runPostedWork();

    // Engine readings are copied at most once per kDisplayCopyMs, however often cycles run.
    if (at - lastDisplayCopy >= kDisplayCopyMs)
    {
        captureDisplayState();
        lastDisplayCopy = at;
    }
    renderAll();
    publish();
    streamToController (at);
    return nextPeriod (at);
}

void Surface::runHolds (double at)
{
    const double rotaryAt = rotaryButton.pressedAt.load();
    // A negative press time is skipped. Each cycle past kHoldMs sees the same press, and the hold
    // runs only when claim succeeds.
    if (rotaryAt >= 0.0 && at - rotaryAt >= kHoldMs && rotaryButton.claim())
        rotaryHold();

    const double splitAt = splitButton.pressedAt.load();
    if (splitAt >= 0.0 && at - splitAt >= kHoldMs && splitButton.claim())
        splitHold (at);

    // Split learning ends by itself kSplitLearnMs after it started.
    if (host.isLearningSplit() && at - splitLearnStart.load() >= kSplitLearnMs)
        host.setLearningSplit (false);
}

void Surface::runBrowseLoad (double at)
{
    int word = browsePosition.load();
    if (browseword::indexOf (word) < 0)
        return;
    // The wait depends on what moved the position: the browse-screen encoder, the category pot or
    // the patch pot.
    const double delay = mode() == kModeBrowse ? kBrowseLoadEncoderMs
                         : categoryBrowse()    ? kBrowseLoadCategoryPotMs
                                               : kBrowseLoadPatchPotMs;
    if (at - browseTime.load() < delay)
        return;
    // Taken only if nobody moved meanwhile; a newer position waits its own delay.
    if (! browsePosition.compare_exchange_strong (word, browseword::withoutIndex (word)))
        return;

    loadBrowsed (browseword::categoryOf (word), browseword::indexOf (word));
}

void Surface::loadBrowsed (int category, int index)
{
    // A category without patches is never loaded.
    if (category >= 0 && category < kNumCategories && PatchLibrary::get().count (category) > 0)
        post ([this, category, index] { host.loadPatch (category, index); });
}

double Surface::nextPeriod (double at) const
{
    // The cycle idles only when input is kIdleAfterInputMs old, no voice sounds, no overlay shows
    // and the mode is normal. Any one of these failing keeps the active period.
    const bool quiet = at - lastControllerInput.load() >= kIdleAfterInputMs && host.soundingVoices() <= 0
                    && at >= overlayUntil.load() && mode() == kModeNormal;
    return quiet ? kIdlePeriodMs : kActivePeriodMs;
}

void Surface::publish()
{
    const juce::SpinLock::ScopedLockType hold (publishLock);
    for (int i = 0; i < kNumScreens; ++i)
    {
        const auto& canvas = canvases[(size_t) i];
        // Copies the smaller of the canvas size and kPublishedBytes for each screen.
        std::copy_n (canvas.data(), std::min (canvas.numBytes(), kPublishedBytes), published[(size_t) i].begin());
    }
}

void Surface::joinLink (std::shared_ptr<ControllerLink> linkToJoin)
{
    // Only the first non-null link is joined; later calls leave it in place.
    if (linkToJoin == nullptr || linkHolder != nullptr)
        return;
    linkHolder = std::move (linkToJoin);
    // The stream is made before the release store, so a thread that loads link with acquire also
    // finds linkStream set.
    linkStream = std::make_unique<ScreenStream> (*linkHolder);
    link.store (linkHolder.get(), std::memory_order_release);
    // Last: from here on the link may call in.
    linkHolder->addClient (this, ControllerOwnership::programName);
}

void Surface::streamToController (double at)
{
    // A joined link takes precedence; the capture stream is used only when no link is joined.
    ScreenStream* stream = captureStream.get();
    if (auto* joined = link.load (std::memory_order_acquire))
    {
        // Rows go out only to a controller that is there and ours.
        if (! ownsController.load() || ! joined->connected())
            return;
        // A port that closed and opened again may have reset the controller.
        const auto generation = joined->generation();
        // Example: a port that reopens changes the generation, so this pass resends every row.
        if (generation != seenGeneration)
        {
            seenGeneration = generation;
            linkStream->requestFullRepaint();
        }
        stream = linkStream.get();
    }
    if (stream == nullptr)
        return;
    // The flag is cleared as it is read, so one request causes one full repaint.
    if (repaintAll.exchange (false))
        stream->requestFullRepaint();

    ScreenStream::Frame frame;
    for (int i = 0; i < kNumScreens; ++i)
        frame.screens[(size_t) i] = canvases[(size_t) i].data();
    frame.lastTouchedPot = lastPot.load();
    frame.lastTouchMs = lastPotTime.load();
    // The main screen leads while an overlay shows or while any mode other than normal is active.
    frame.mainScreenHasPriority = at < overlayUntil.load() || mode() != kModeNormal;
    stream->pass (at, frame);
}

void Surface::streamControllerTo (RowSink* sink)
{
    // A capture sink is accepted only with no link and no own thread; release builds ignore the
    // call in the same case.
    jassert (link.load() == nullptr && worker == nullptr);
    if (link.load() != nullptr || worker != nullptr)
        return;
    // nullptr removes the capture stream, and a new sink gets every row on the next pass.
    captureStream = sink != nullptr ? std::make_unique<ScreenStream> (*sink) : nullptr;
    repaintAll = true;
}

void Surface::controllerMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    // Messages that are not controller messages are ignored, and the rest are handled on the
    // calling thread.
    if (isControllerMessage (data, size))
        handleMessage (data, size);
}

void Surface::controllerOwnershipChanged (bool owned)
{
    // A change of owner forces a full repaint, since the controller's rows may no longer be ours.
    ownsController = owned;
    repaintAll = true;
    wake();
}

ControllerLink::Status Surface::controllerStatus() const
{
    const auto* joined = link.load (std::memory_order_acquire);
    return joined != nullptr ? joined->status (this) : ControllerLink::Status {};
}

void Surface::claimController()
{
    if (auto* joined = link.load (std::memory_order_acquire))
        joined->claimController (this);
}

void Surface::copyPublished (int screen, std::uint8_t* dest) const
{
    if (screen < 0 || screen >= kNumScreens || dest == nullptr)
        return;
    const juce::SpinLock::ScopedLockType hold (publishLock);
    // dest must hold a whole published buffer. The copy runs under the same lock as publish, so it
    // never mixes two frames.
    std::copy (published[(size_t) screen].begin(), published[(size_t) screen].end(), dest);
}

// ---- screens ----------------------------------------------------------------------

void Surface::captureDisplayState()
{
    display = host.engineReadings();
}

void Surface::render (int screen, OledCanvas& canvas) const
{
    SurfacePainter (view()).render (screen, canvas);
}

void Surface::renderAll()
{
    // One painter built from one view renders every screen, so all screens show the same state.
    const SurfacePainter painter (view());
    for (int i = 0; i < kNumScreens; ++i)
        painter.render (i, canvases[(size_t) i]);
}

} // namespace sv
