#include "surface/Surface.h"

#include <algorithm>
#include <cmath>

#include "model/Choices.h"
#include "model/Params.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"

namespace sv
{

namespace
{
int engineOf (float value)
{
    return std::clamp ((int) roundHalfAway (value), 0, kNumEngineTypes - 1);
}
} // namespace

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

float Surface::value (int row) const
{
    return host.getValue (row);
}

int Surface::focusPart() const
{
    return host.focusPart() > 0 ? 1 : 0;
}

bool Surface::drawbarMode() const
{
    return engineOf (value (focusPart() * kPartParams + local::engine)) == kDrawbar;
}

const PageList& Surface::pages() const
{
    return pagesFor (engineOf (value (local::engine)), engineOf (value (kPartParams + local::engine)), focusPart());
}

int Surface::pageIndex() const
{
    return resolvePageIndex (pages(), section(), page());
}

int Surface::potTarget (int pot) const
{
    return sv::potTarget (pages(), section(), page(), playPage(), focusPart(), drawbarMode(), pot);
}

float Surface::potNorm (int pot) const
{
    const int target = potTarget (pot);
    if (target >= 0)
        return toNorm (params()[(size_t) target], value (target));

    if (target == kPotPage)
    {
        const int count = (int) pages().size();
        return (float) pageIndex() / (float) std::max (count - 1, 1);
    }

    if (target == kPotPatch || target == kPotCategory)
    {
        const auto current = host.currentPatch();
        if (target == kPotCategory)
            return (float) current.category / (float) (kNumCategories - 1);
        const int n = PatchLibrary::get().count (current.category);
        return (float) std::max (current.index, 0) / (float) std::max (n - 1, 1);
    }
    return 0.0f;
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

int Surface::potRaw (int pot) const
{
    return pot >= 0 && pot < kNumPots ? pots[(size_t) pot].raw.load() : -1;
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

void Surface::renderAll()
{
    for (int i = 0; i < kNumScreens; ++i)
        render (i, canvases[(size_t) i]);
}

} // namespace sv
