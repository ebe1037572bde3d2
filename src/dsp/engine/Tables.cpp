#include "dsp/engine/Tables.h"

#include <array>

namespace sv::dsp
{

const float* sine() noexcept
{
    // Built in double so that every entry is the correctly rounded float.
    static const auto table = []
    {
        std::array<float, kSineSize + 1> t {};
        for (int i = 0; i <= kSineSize; ++i)
            t[(size_t) i] = (float) std::sin (6.283185307179586 * (double) i / (double) kSineSize);
        return t;
    }();
    return table.data();
}

} // namespace sv::dsp
