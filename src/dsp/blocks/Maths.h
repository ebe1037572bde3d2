#pragma once

// The few numbers and conversions every stage of the engine shares: pi,
// buffer sizes, decibels, the 0..1 clamp of normalised controls and the
// wrap of an oscillator's phase.

#include <algorithm>
#include <cmath>

namespace sv::dsp
{

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr double kPiD = 3.141592653589793;
constexpr double kTwoPiD = 6.283185307179586;

/** The smallest power of two that is at least value (1 for anything below 2). */
constexpr int nextPowerOfTwo (int value) noexcept
{
    int size = 1;
    while (size < value)
        size <<= 1;
    return size;
}

/** Amplitude gain of a level in dB: 10^(dB / 20). */
inline float decibelsToGain (float decibels) noexcept
{
    return std::pow (10.0f, decibels / 20.0f);
}

/** Level in dB of an amplitude gain; a gain of 0 or below gives minusInfinityDb. */
inline float gainToDecibels (float gain, float minusInfinityDb = -100.0f) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), minusInfinityDb) : minusInfinityDb;
}

/** A normalised control, held to 0..1. */
inline float unit (float x) noexcept
{
    return std::clamp (x, 0.0f, 1.0f);
}

/** An oscillator phase in cycles brought back below 1 once it has passed it
    (phases only ever advance, by less than a cycle per sample). */
inline float wrapPhase (float phase) noexcept
{
    return phase >= 1.0f ? phase - (float) (int) phase : phase;
}

} // namespace sv::dsp
