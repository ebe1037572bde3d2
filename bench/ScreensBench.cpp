// Cost of one surface cycle's drawing: all sixteen OLED screens rendered once
// from the current state. The surface thread does this up to 30 times a
// second at low priority, so it has to stay well under a millisecond.

#include <memory>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "PluginProcessor.h"
#include "surface/Surface.h"

namespace
{
void BM_RenderAllScreens (benchmark::State& state)
{
    // The processor needs the framework (its timer, the message manager); set up once per process.
    static juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<SorvaneProcessor>();
    // A page full of pictures: the drawbar page of an organ, keyboard split.
    processor->setValue (sv::local::engine, 2.0f);
    processor->setValue (sv::row::kb_mode, 2.0f);
    const auto surface = std::make_unique<sv::Surface> (*processor);
    surface->selectSection ((int) state.range (0));

    for (auto _ : state)
    {
        surface->renderAll();
        benchmark::DoNotOptimize (surface->screen (1).data());
    }
    state.SetLabel (sv::kSectionNames[(size_t) state.range (0)]);
}
BENCHMARK (BM_RenderAllScreens)->DenseRange (0, sv::kNumSections - 1)->Unit (benchmark::kMicrosecond);
} // namespace
