/*
 * Derives the values the screens need from the host and the copied surface state. Each part's
 * engine row is rounded and clamped to an engine number, which chooses the page list. That list is
 * rebuilt on every pages() call, so pageIndex(), potTarget() and potNorm() always follow the
 * current engines and focus.
 */
#include "surface/SurfaceView.h"

#include <algorithm>

#include "model/Choices.h"
#include "model/PatchLibrary.h"
#include "model/Params.h"

namespace sv
{

namespace
{
// Rounds half away from zero and then clamps, so 2.5 gives 3 and any negative value gives engine
// 0.
int engineOf (float value)
{
    return std::clamp ((int) roundHalfAway (value), 0, kNumEngineTypes - 1);
}
} // namespace

int SurfaceView::focusPart() const
{
    // Any positive host focus counts as the lower part (1); everything else counts as upper (0).
    return host.focusPart() > 0 ? 1 : 0;
}

bool SurfaceView::drawbarMode() const
{
    return engineOf (value (focusPart() * kPartParams + local::engine)) == kDrawbar;
}

const PageList& SurfaceView::pages() const
{
    return pagesFor (engineOf (value (local::engine)), engineOf (value (kPartParams + local::engine)), focusPart());
}

int SurfaceView::pageIndex() const
{
    return resolvePageIndex (pages(), state.section, state.page);
}

int SurfaceView::potTarget (int pot) const
{
    return sv::potTarget (pages(), state.section, state.page, state.playPage, focusPart(), drawbarMode(), pot);
}

float SurfaceView::potNorm (int pot) const
{
    // A parameter row is normalised by toNorm. The page pot gives index / (count - 1), so page 2
    // of 5 gives 0.5 and a single page gives 0. Category and patch use the current patch, not the
    // browse state. Any other code gives 0.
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

} // namespace sv
