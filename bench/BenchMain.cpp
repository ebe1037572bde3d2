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
    // The editor benchmarks draw with the software renderer and need no
    // display server; the framework would connect to ":0" when DISPLAY is
    // unset (and end the run should that server go away), so it is pointed
    // at a local socket that no X server creates.
    setenv ("DISPLAY", "unix:65535", 1);
    {
        juce::ScopedJuceInitialiser_GUI framework;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
