#pragma once

// Drawing a picture kept at the screen's own resolution so that it stays a
// plain copy. A picture made at the physical pixel scale of the context it is
// drawn into maps one of its pixels onto one pixel of the screen; drawn
// "stretched" over the component instead, at a fitted (non-whole) scale the
// component's origin falls between pixels and the framework resamples every
// pixel on every paint, which costs several times a copy and softens it.

#include <juce_graphics/juce_graphics.h>

namespace sv
{
/** Draws image, made for physical scale imageScale (device pixels per
    component unit), at the component's origin. When the context's scale is
    that scale the picture lands on whole device pixels (moved by at most half
    a pixel) and is copied; otherwise it is stretched over the size it was
    made for. */
inline void drawAtDevicePixels (juce::Graphics& g, const juce::Image& image, float imageScale)
{
    if (image.isNull() || imageScale <= 0.0f)
        return;
    const float contextScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool oneToOne = std::abs (contextScale - imageScale) < 1.0e-4f * imageScale;
    juce::Graphics::ScopedSaveState saved (g);
    // Low quality stands for "nearest pixel": with a scale of exactly one
    // left, the framework then rounds the origin to a whole pixel and copies.
    if (oneToOne)
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / imageScale));
}
} // namespace sv
