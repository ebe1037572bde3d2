#pragma once

// The still part of the sunset: sky, stars, clouds, the sun, the sea, a far
// key with palms, a broken bridge, a near palm and the vignettes. Drawn once
// into an image by SunsetView, so it may be as detailed as it likes.

#include <juce_graphics/juce_graphics.h>

namespace sv
{

/** Where things stand in a sunset of w x h units. */
struct SunsetGeometry
{
    float w = 0.0f, h = 0.0f;

    float horizon() const noexcept { return 0.7f * h; }
    float sunRadius() const noexcept { return 0.33f * h; }
    /** The sun sits a little above the horizon, its lower part under the sea. */
    juce::Point<float> sunCentre() const noexcept { return { 0.7f * w, horizon() - 0.28f * sunRadius() }; }
};

/** Draws the whole still scene in units (the caller scales the context). */
void paintSunsetScene (juce::Graphics& g, const SunsetGeometry& geometry);

} // namespace sv
