/*
 * Makes random variations of a patch's row values. varied walks every row with one seeded
 * generator, so the same values, amount and seed always give the same result. mayVary picks which
 * rows may move: global rows, plus part rows of a part that is on, which are either shared by all
 * engines or belong to that part's own engine. variedValue then moves each chosen row according to
 * its kind. Each result is passed back through sanitise, which clamps it into range.
 */
#include "model/Vary.h"

#include <algorithm>
#include <cmath>

#include "model/Choices.h"

namespace sv
{

namespace
{
/** The part-local rows of each engine, first and one past the last, in
    choice::kEngines order: the rows an engine reads and no other does. */
struct EngineRows
{
    int first, end;
};
// Ranges run back to back from tn_bell to the part's end, so the first engine's first row also
// divides the shared rows from the engine rows.
constexpr std::array<EngineRows, kNumEngineTypes> kEngineRows { {
    { local::tn_bell, local::rd_bite },       // tine
    { local::rd_bite, local::db_16 },         // reed
    { local::db_16, local::ml_material },     // drawbar
    { local::ml_material, local::cl_pickup }, // mallet
    { local::cl_pickup, local::st_violin },   // clav
    { local::st_violin, kPartParams },        // strings
} };

int engineOfPart (const RowValues& values, int part)
{
    const float stored = values[(size_t) (part * kPartParams + local::engine)];
    // A stored 2.5 rounds to 3 (mallet); a NaN or infinite value falls back to engine 0, and
    // anything beyond the last engine clamps to it.
    const float rounded = std::isfinite (stored) ? roundHalfAway (stored) : 0.0f;
    return std::clamp ((int) rounded, 0, kNumEngineTypes - 1);
}

bool partRowMayVary (const RowValues& values, int row)
{
    const int part = row / kPartParams;
    const int localRow = row % kPartParams;
    // The negated test also treats a NaN on-row as off. Example: row 90 is part 1, local row 15,
    // and varies only if the lower part is on.
    if (! (values[(size_t) (part * kPartParams + local::on)] >= 0.5f))
        return false;
    // Local rows 0..19 are read by every engine. Example: local row 40 (db_4) varies under the
    // drawbar engine (36..50) but not under the tine engine.
    if (localRow < kEngineRows.front().first)
        return true;
    const auto& own = kEngineRows[(size_t) engineOfPart (values, part)];
    return localRow >= own.first && localRow < own.end;
}

float variedValue (const ParamInfo& info, float old, double amount, VaryRandom& random)
{
    switch (info.kind)
    {
        case ParamKind::Integer:
        {
            if (random.uniform() >= kIntegerStepChance * amount)
                return old;
            // A step may land outside the range; the sanitise call in varied clamps it back.
            return old + (random.uniform() < 0.5 ? -1.0f : 1.0f);
        }
        case ParamKind::Choice:
        {
            if (random.uniform() >= kChoiceChance * amount)
                return old;
            const int count = (int) (info.maxValue - info.minValue) + 1;
            // With a range of 0..2, count is 3, so a uniform of 0.999 picks 2. The min guards the
            // top end, and the pick may equal the old value.
            const int pick = std::min (count - 1, (int) (random.uniform() * count));
            return info.minValue + (float) pick;
        }
        case ParamKind::Toggle:
            return old;
        case ParamKind::Continuous:
        default:
        {
            // The sum of three uniforms leans toward small moves but can reach 1.5 either way.
            const double sum = random.uniform() + random.uniform() + random.uniform();
            const double norm = (double) toNorm (info, old) + kContinuousSpread * amount * (sum - 1.5);
            return fromNorm (info, (float) std::clamp (norm, 0.0, 1.0));
        }
    }
}
} // namespace

std::uint64_t VaryRandom::next() noexcept
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double VaryRandom::uniform() noexcept
{
    // The top 53 bits, scaled by 2 to the power -53, give a double in [0, 1).
    return (double) (next() >> 11) * 0x1.0p-53;
}

bool mayVary (const RowValues& values, int row)
{
    if (row < 0 || row >= kNumParams)
        return false;
    const auto& info = params()[(size_t) row];
    if (! info.varies || info.kind == ParamKind::Toggle)
        return false;
    // Rows at kGlobalBase and above skip the part test, so partRowMayVary only ever sees part 0 or
    // 1.
    return row >= kGlobalBase || partRowMayVary (values, row);
}

RowValues varied (const RowValues& values, float amount, std::uint64_t seed)
{
    // A NaN amount counts as 0, at which strength choice and integer rows never change and
    // continuous rows move by zero.
    const double strength = std::isfinite (amount) ? std::clamp ((double) amount, 0.0, 1.0) : 0.0;
    VaryRandom random { seed };
    const auto& rows = params();
    RowValues result = values;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = rows[(size_t) i];
        const float old = sanitise (info, values[(size_t) i]);
        // Eligibility is judged on the input values, so a row whose engine changes in this same
        // pass is still judged under the old engine. Rows that may not vary keep their input value
        // untouched.
        if (mayVary (values, i))
            result[(size_t) i] = sanitise (info, variedValue (info, old, strength, random));
    }
    return result;
}

} // namespace sv
