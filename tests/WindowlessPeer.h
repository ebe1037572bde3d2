#pragma once

// A desktop peer that is no window: components on it count as showing and
// focused without a display server, for tests of what happens on screen and
// for the editor's benchmarks.

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::test
{

/** Stands in for a desktop window: enough of a peer for a component to be
    "showing" and to take the keyboard focus without a display server. */
class WindowlessPeer : public juce::ComponentPeer
{
public:
    using ComponentPeer::ComponentPeer;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

/** A windowless peer that gathers the areas its components ask to have
    repainted (peer coordinates), as a desktop window would before painting. */
class RepaintRecordingPeer : public WindowlessPeer
{
public:
    using WindowlessPeer::WindowlessPeer;

    void repaint (const juce::Rectangle<int>& area) override
    {
        dirty.add (area.getIntersection (getBounds().withZeroOrigin()));
    }

    /** The areas asked for since the last call, merged. */
    juce::RectangleList<int> takeRepaints()
    {
        auto taken = dirty;
        taken.consolidate();
        dirty.clear();
        return taken;
    }

private:
    juce::RectangleList<int> dirty;
};

} // namespace sv::test
