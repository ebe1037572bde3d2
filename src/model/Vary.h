#pragma once

// VARY: a small random walk away from the current sound. The rule is pure
// (old values and a seed in, new values out), so one seed gives the same sound
// on every machine and the processor only applies the result.

#include <array>
#include <cstdint>

#include "model/Params.h"

namespace sv
{

using RowValues = std::array<float, kNumParams>;

/** The two strengths the surface offers (the share of a row's travel a step may cover). */
constexpr float kVarySmall = 0.12f;
constexpr float kVaryBig = 0.35f;

/** Per-kind chances of a change, as multiples of the amount; continuous rows always move. */
constexpr double kIntegerStepChance = 0.35;
constexpr double kChoiceChance = 0.3;
/** Continuous rows move by kContinuousSpread x amount x (u1 + u2 + u3 - 1.5) in 0..1 travel. */
constexpr double kContinuousSpread = 0.5 * 1.15;

/** A small generator defined here rather than by a standard library, so a
    seed draws the same numbers everywhere (SplitMix64). */
struct VaryRandom
{
    std::uint64_t state;

    std::uint64_t next() noexcept;
    /** Uniform in [0, 1), 53 bits. */
    double uniform() noexcept;
};

/** Whether a row takes part in VARY with these values: its `varies` flag is
    set, it is no toggle, and a part row belongs to a part that is on and,
    for the engines' rows, to the engine that part plays. */
bool mayVary (const RowValues& values, int row);

/** The varied sound: every row that may vary moved from its old value by
    amount (0..1, clamped) with the generator seeded by seed; every other row
    as it was. Results are stored values (sanitised). */
RowValues varied (const RowValues& values, float amount, std::uint64_t seed);

} // namespace sv
