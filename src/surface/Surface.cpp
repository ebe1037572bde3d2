#include "surface/Surface.h"

#include <algorithm>

#include "model/Settings.h"
#include "surface/SurfacePainter.h"

namespace sv
{

Surface::Surface (SurfaceHost& instrument) : host (instrument)
{
    for (auto& remembered : lastPage)
        remembered = -1;

    takeoverMode = settings::readTakeover (host.settingsFile());

    canvases.reserve (kNumScreens);
    for (int i = 0; i < kNumScreens; ++i)
        canvases.emplace_back (i == kMainScreen ? 64 : 32);
}

Surface::~Surface() = default;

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
    return pot >= 0 && pot < kNumPots ? pots[(size_t) pot].raw.load() : -1;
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
    s.browseCategory = browseCategory();
    s.browseIndex = browseIndex();
    s.categoryBrowse = categoryBrowse();
    for (int p = 0; p < kNumPots; ++p)
        s.potRaw[(size_t) p] = potRaw (p);
    return s;
}

SurfaceView Surface::view() const
{
    return SurfaceView (state(), host, display);
}

SurfaceView Surface::queryView() const
{
    return SurfaceView (state(), host, EngineReadings {});
}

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
    auto state = navState();
    sv::selectSection (state, pages(), s);
    storeNavState (state);
}

void Surface::nextPageInSection()
{
    auto state = navState();
    sv::nextPageInSection (state, pages());
    storeNavState (state);
}

void Surface::selectPosition (int position)
{
    auto state = navState();
    sv::selectPosition (state, pages(), position);
    storeNavState (state);
}

void Surface::cyclePlayPage()
{
    currentPlayPage = nextPlayPage (playPage());
}

void Surface::setPosition (int newSection, int newPage, int newPlayPage)
{
    currentSection = std::clamp (newSection, 0, kNumSections - 1);
    currentPage = std::clamp (newPage, 0, (int) kPageMaster);
    currentPlayPage = std::clamp (newPlayPage, 0, kNumPlayPages - 1);
}

void Surface::setTakeover (int newMode)
{
    takeoverMode = std::clamp (newMode, (int) kTakeoverJump, (int) kTakeoverPickup);
}

void Surface::browse (int category, int index, bool fromCategoryPot)
{
    // The index last: a reader that sees it browsing sees the category too.
    browsedCategory = category;
    browsingCategories = fromCategoryPot;
    browsedIndex = index;
}

void Surface::setPotRaw (int pot, int raw)
{
    if (pot >= 0 && pot < kNumPots)
        pots[(size_t) pot].raw = raw;
}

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
    const SurfacePainter painter (view());
    for (int i = 0; i < kNumScreens; ++i)
        painter.render (i, canvases[(size_t) i]);
}

} // namespace sv
