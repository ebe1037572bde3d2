// Benchmark entry point: like the tests, every run gets a fresh HOME, so a
// benchmark never reads a real user's patches or settings (which would change
// what the processor benchmarks play), and the framework is initialised once.

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    auto home = juce::File::createTempFile ("sorvane-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        juce::ScopedJuceInitialiser_GUI framework;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
