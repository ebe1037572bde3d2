#pragma once

// Deterministic noise for the audio thread: Marsaglia's xorshift32, with the
// state kept by the caller (one per voice or stage), so every render of the
// same notes is identical.

#include <cstdint>

namespace sv::dsp
{

/** Marsaglia's xorshift32 step; the state must never be zero. */
inline uint32_t xorshift32 (uint32_t& state) noexcept
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

/** Uniform number in [0, 1) from the top 24 bits of the next state. */
inline float uniformNoise (uint32_t& state) noexcept
{
    return (float) (xorshift32 (state) >> 8) * (1.0f / 16777216.0f);
}

/** White noise in [-1, 1). */
inline float whiteNoise (uint32_t& state) noexcept
{
    return 2.0f * uniformNoise (state) - 1.0f;
}

} // namespace sv::dsp
