// The surface running live, as in the plug-ins: its own thread cycles while
// the audio callback feeds it controller messages and the message thread
// loads patches and runs the work the surface posts. Nothing here measures
// time; the test is for crashes, hangs and (under scripts/test-threads,
// built with ThreadSanitizer) data races.

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "surface/Surface.h"

namespace
{

/** One block's worth of what a busy player sends: pot turns, button presses
    and releases, encoder turns and clicks, a pot report, and notes. */
void fillBlock (juce::MidiBuffer& midi, int round)
{
    midi.clear();
    for (int i = 0; i < 8; ++i)
    {
        const juce::uint8 pot[] { 0xBE, (juce::uint8) (70 + (round + i) % 30), (juce::uint8) ((round * 7 + i * 13) % 128) };
        midi.addEvent (pot, 3, i * 16);
    }
    // Buttons 2..24 in turn, pressed on one round and released on the next;
    // the encoder turns and clicks now and then.
    const int button = 2 + (round / 2) % 23;
    const juce::uint8 press[] { 0xBE, (juce::uint8) button, (juce::uint8) (round % 2 == 0 ? 127 : 0) };
    midi.addEvent (press, 3, 130);
    const juce::uint8 turn[] { 0xBE, 25, (juce::uint8) (round % 3 == 0 ? 63 : 65) };
    midi.addEvent (turn, 3, 140);
    if (round % 5 == 0)
    {
        const juce::uint8 push[] { 0xBE, 26, 127 };
        midi.addEvent (push, 3, 150);
        const juce::uint8 report[] { 0xF0, 0x7D, 0x42, 0x56, 0x11, 1, 2, 3, 4, 5, 0xF7 };
        midi.addEvent (report, (int) sizeof (report), 160);
    }
    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + round % 24, (juce::uint8) 100), 200);
    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (round + 12) % 24), 210);
}

TEST (SurfaceThreads, ControllerFeedSurfaceThreadAndPatchLoadsRunTogether)
{
    SorvaneProcessor processor (SorvaneProcessor::Runtime::live);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 256);
                           juce::MidiBuffer midi;
                           midi.ensureSize (4096);
                           for (int round = 0; ! stop.load(); ++round)
                           {
                               fillBlock (midi, round);
                               processor.processBlock (block, midi);
                               ++blocks;
                               // Roughly an audio device's pace, so the surface keeps up.
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           }
                       });

    // This thread is the message thread: it loads patches, ticks the
    // processor's timer and reads the published screens as the editor would.
    std::array<std::uint8_t, sv::Surface::kPublishedBytes> screen {};
    bool anyLit = false;
    for (int round = 0; round < 60; ++round)
    {
        processor.loadPatch (round % 7, round % 3);
        processor.timerCallback();
        sv::test::pumpMessages (15);
        processor.surface->copyPublished (round % 16, screen.data());
        for (auto b : screen)
            anyLit = anyLit || b != 0;
    }
    stop = true;
    audio.join();
    sv::test::pumpMessages (20);

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (anyLit) << "the surface thread rendered and published";
}

TEST (SurfaceThreads, LiveSurfaceStopsPromptlyWithWorkStillPosted)
{
    // Work posted just before the processor goes must not run afterwards
    // (it would reach a destroyed processor).
    for (int i = 0; i < 5; ++i)
    {
        auto processor = std::make_unique<SorvaneProcessor> (SorvaneProcessor::Runtime::live);
        processor->surface->encoder (1);
        processor->surface->encoderClick(); // posts a load
        processor->surface->post ([] { FAIL() << "ran after the surface was gone"; });
        processor.reset();
        sv::test::pumpMessages (20);
    }
}

} // namespace
