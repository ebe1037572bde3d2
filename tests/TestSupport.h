#pragma once

// Small helpers shared by the tests.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace sv::test
{

/** The HOME folder this test process runs in (fresh for every process). */
inline juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

/** A new, empty folder inside HOME, for tests that must not see each other's files. */
inline juce::File freshFolder()
{
    auto folder = home().getNonexistentChildFile ("case", "", false);
    folder.createDirectory();
    return folder;
}

/** Runs the message loop for a while so timers and posted calls execute. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace sv::test
