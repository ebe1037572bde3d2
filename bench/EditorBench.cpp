// Cost of the open editor on the message thread, where it shares the time
// with the processor's timer and everything the surface posts:
//  - a full repaint of the window (opening, uncovering);
//  - one step of a live resize (every kept picture drawn anew);
//  - one minute of the editor left open: its 16 ms timer animates the stage on
//    every tick and refreshes the panel about 31 times a second, and every
//    area that asks to be repainted is painted as the desktop window would
//    paint it. The figure that matters is the share of one core that minute
//    costs.
// Each at scale 1 and at 0.75 (per mille in the name), the size a panel fitted
// to a 1920 x 1080 screen's height gets, where every picture lands between
// whole pixels; the idle minute also with the patch browser open over the
// animated stage.
// No audio runs and no key is held: the instrument sounds nothing, so this
// is what the editor costs by merely being open.

#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "../tests/WindowlessPeer.h"
#include "PluginProcessor.h"
#include "ui/SorvaneEditor.h"

namespace
{
using sv::SorvaneEditor;

constexpr double kTickSeconds = 0.016;  // the editor timer's period
constexpr int kTicksPerMinute = 3750;   // 60 s of 16 ms ticks

/** Processor time this thread has used, in seconds: on a shared machine the
    wall clock would also count the time other programs took. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** A desktop peer that is no window: it gathers the areas the components ask
    to repaint and, when asked to, paints them into an image of its own the
    way the framework's Linux window does (the area's pixels cleared, then
    the component painted with the clip set to the areas). The copy to the
    screen is not part of it. */
class RecordingPeer : public sv::test::RepaintRecordingPeer
{
public:
    using RepaintRecordingPeer::RepaintRecordingPeer;

    /** Paints what was asked for since the last call; returns the pixels painted. */
    juce::int64 paintPending()
    {
        const auto bounds = getBounds();
        const auto dirty = takeRepaints();
        juce::int64 pixels = 0;
        for (const auto& area : dirty)
            pixels += (juce::int64) area.getWidth() * area.getHeight();
        if (pixels > 0)
        {
            if (canvas.getWidth() != bounds.getWidth() || canvas.getHeight() != bounds.getHeight())
                canvas = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true,
                                      juce::SoftwareImageType());
            for (const auto& area : dirty)
                canvas.clear (area);
            juce::LowLevelGraphicsSoftwareRenderer context (canvas, {}, dirty);
            handlePaint (context);
        }
        lastPainted = dirty;
        return pixels;
    }

    /** What the window shows. */
    const juce::Image& picture() const noexcept { return canvas; }

    /** The areas the last paintPending() painted. */
    const juce::RectangleList<int>& painted() const noexcept { return lastPainted; }

    void performAnyPendingRepaintsNow() override { paintPending(); }

private:
    juce::RectangleList<int> lastPainted;
    juce::Image canvas;
};

/** The window the editor sits in, on a recording peer. */
struct Window : juce::Component
{
    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new RecordingPeer (*this, flags); }
    RecordingPeer& peer() { return *static_cast<RecordingPeer*> (getPeer()); }
};

/** The editor's size at scale per mille / 1000. */
juce::Rectangle<int> editorArea (int perMille)
{
    return { juce::roundToInt (SorvaneEditor::kWidth * perMille / 1000.0),
             juce::roundToInt (SorvaneEditor::kHeight * perMille / 1000.0) };
}

/** A headless instrument on its first factory patch with the editor open at
    the given scale, its screens published and its stage settled. */
struct OpenEditor
{
    SorvaneProcessor processor;
    std::unique_ptr<SorvaneEditor> editor;

    explicit OpenEditor (int perMille)
    {
        processor.runSurface (processor.surfaceClock().nowMs() + 1000.0); // the screens the panel shows
        editor = std::make_unique<SorvaneEditor> (processor, processor);
        editor->setSize (editorArea (perMille).getWidth(), editorArea (perMille).getHeight());
        for (int tick = 0; tick < 188; ++tick) // 3 s: a new patch's sign has dropped in
            editor->advance (kTickSeconds);
    }
};

void BM_EditorFullRepaint (benchmark::State& state)
{
    const int perMille = (int) state.range (0);
    OpenEditor open (perMille);
    const auto area = editorArea (perMille);
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getWidth() / 2, area.getHeight() / 6));
    }
}
BENCHMARK (BM_EditorFullRepaint)->ArgName ("scale_permille")->Arg (1000)->Arg (750)->Unit (benchmark::kMillisecond);

// One step of a live resize from the window's corner: the editor takes a new
// size a few pixels larger or smaller and paints all of it, every picture it
// keeps drawn anew at the new scale.
void BM_EditorResizeStep (benchmark::State& state)
{
    OpenEditor open (750);
    const auto area = editorArea (750);
    juce::Image image (juce::Image::ARGB, area.getWidth() + 8, area.getHeight() + 8, true, juce::SoftwareImageType());
    bool larger = false;
    for (auto _ : state)
    {
        larger = ! larger;
        const auto size = larger ? area.expanded (4) : area;
        open.editor->setSize (size.getWidth(), size.getHeight());
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getWidth() / 2, area.getHeight() / 6));
    }
}
BENCHMARK (BM_EditorResizeStep)->Unit (benchmark::kMillisecond);

void BM_EditorIdleMinute (benchmark::State& state)
{
    const int perMille = (int) state.range (0);
    const bool browserOpen = state.range (1) != 0;
    OpenEditor open (perMille);
    if (browserOpen)
    {
        auto& content = open.editor->getContent();
        content.openBrowser (false);
        // Its fade-in runs on the message loop, which a benchmark has not.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&content.browser, false);
        content.browser.setAlpha (1.0f);
    }
    const auto area = editorArea (perMille);
    Window window;
    window.setSize (area.getWidth(), area.getHeight());
    window.addAndMakeVisible (*open.editor);
    window.addToDesktop (0);
    window.setVisible (true);
    auto& peer = window.peer();
    peer.paintPending(); // the first showing paints everything once
    if (peer.picture().isNull() || peer.picture().getPixelAt (area.getWidth() / 3, area.getHeight() / 6).getAlpha() == 0)
        state.SkipWithError ("the window's first paint left the stage empty");

    // The stage's sky, in window coordinates: it moves on every tick.
    const auto sunset = juce::Rectangle<float> (0, 54, 940, 216)
                            .transformedBy (open.editor->getContent().getTransform())
                            .getSmallestIntegerContainer();
    juce::int64 pixels = 0, ticks = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int tick = 0; tick < kTicksPerMinute; ++tick)
        {
            open.editor->advance (kTickSeconds);
            const auto painted = peer.paintPending();
            // A minute that paints nothing would measure nothing.
            if (painted == 0 || ! peer.painted().intersectsRectangle (sunset))
            {
                state.SkipWithError ("a tick left the stage unpainted");
                break;
            }
            pixels += painted;
            ++ticks;
        }
        seconds += threadSeconds() - start;
    }
    const double minutes = (double) state.iterations();
    // The message thread's share of one core: processor time per minute open.
    state.counters["cpu_percent"] = minutes > 0 ? 100.0 * seconds / (60.0 * minutes) : 0.0;
    state.counters["kpx_per_tick"] = ticks > 0 ? (double) pixels / (double) ticks / 1000.0 : 0.0;
    window.removeChildComponent (open.editor.get());
    window.removeFromDesktop();
}
BENCHMARK (BM_EditorIdleMinute)
    ->ArgNames ({ "scale_permille", "browser" })
    ->Args ({ 1000, 0 })
    ->Args ({ 750, 0 })
    ->Args ({ 750, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
} // namespace
