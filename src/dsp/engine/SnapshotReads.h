#pragma once

// How the stages read their settings from the parameter snapshot: switches
// and choices are stored as floats, so both are rounded the one same way.

#include <algorithm>
#include <cmath>

#include "model/Params.h"

namespace sv::dsp
{

/** A switch row: on above one half. */
inline bool isOn (const Snapshot& snapshot, int row) noexcept
{
    return snapshot[row] > 0.5f;
}

/** A choice row: the nearest whole option, held to 0 .. last. */
inline int choiceOf (const Snapshot& snapshot, int row, int last) noexcept
{
    return std::clamp ((int) std::lround (snapshot[row]), 0, last);
}

} // namespace sv::dsp
