// Test entry point: every run gets a fresh HOME, so no test can touch a real
// user's documents, patches or settings, and the framework is initialised
// once (timers and the message loop work without a display).

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "GuiGoldenSupport.h"
#include "TestSupport.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    auto home = juce::File::createTempFile ("sorvane-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Without a display server, a display name that never connects (see
    // kNoDisplay): the framework would try ":0" otherwise.
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv ("DISPLAY", sv::test::kNoDisplay, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
