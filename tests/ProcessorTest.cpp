// The audio processor as a host sees it: buses, parameters, the audio
// callback's outer steps, quality and latency, and the no-allocation rule.

#include <cmath>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "surface/Surface.h"

namespace
{
juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, int>> keysAndSamples, bool on = true)
{
    juce::MidiBuffer midi;
    for (auto [key, sample] : keysAndSamples)
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, key),
                       sample);
    return midi;
}

/** Renders blocks through processBlock; the first block carries midi. */
juce::AudioBuffer<float> renderBlocks (SorvaneProcessor& processor, int channels, int blockSize, int blocks,
                                       juce::MidiBuffer midi)
{
    juce::AudioBuffer<float> all (channels, blockSize * blocks);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        block.clear();
        processor.processBlock (block, midi);
        midi.clear();
        for (int ch = 0; ch < channels; ++ch)
            all.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return all;
}
} // namespace

TEST (Processor, PresentsItselfToTheHost)
{
    SorvaneProcessor processor;
    EXPECT_EQ (processor.getName(), "Sorvane");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 6.0);
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMS");

    const auto& hostParams = processor.getParameters();
    ASSERT_EQ (hostParams.size(), sv::kNumParams);
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (hostParams[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID.toStdString(), sv::params()[(size_t) i].id);
        // A new instance starts on the first factory patch.
        EXPECT_NEAR (processor.getValue (i), sv::PatchLibrary::get().factory[0].values[(size_t) i], 1e-4f) << i;
    }

    juce::AudioProcessor::BusesLayout layout;
    for (auto set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                      juce::AudioChannelSet::create5point1() })
    {
        layout.outputBuses = { set };
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), set.size() <= 2) << set.getDescription();
    }
}

TEST (Processor, UnpreparedBlockIsSilentAndDropsMidi)
{
    SorvaneProcessor processor;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
    auto midi = notesAt ({ { 60, 0 } });
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST (Processor, StoresValuesSanitised)
{
    SorvaneProcessor processor;
    processor.setValue (sv::row::kb_split, 200.0f);
    EXPECT_EQ (processor.getValue (sv::row::kb_split), 96.0f);
    processor.setValue (sv::local::octave, 1.5f); // integer rows round half away from zero
    EXPECT_EQ (processor.getValue (sv::local::octave), 2.0f);
    processor.setValue (sv::local::tone, std::nanf (""));
    EXPECT_FLOAT_EQ (processor.getValue (sv::local::tone), 0.78f);
    processor.setNormalised (sv::row::eq_midfreq, 0.5f, true); // geometric midpoint of 200..5000
    EXPECT_NEAR (processor.getValue (sv::row::eq_midfreq), 1000.0f, 0.5f);
}

TEST (Processor, PlaysNotesAndEmitsNoMidi)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto midi = notesAt ({ { 60, 100 } });
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.001f);
    EXPECT_EQ (processor.soundingVoices(), 1);
}

TEST (Processor, OnScreenKeyboardNotesReachTheEngine)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.keyboardState.noteOn (1, 64, 0.8f);
    auto out = renderBlocks (processor, 2, 512, 2, {});
    EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.001f);
}

TEST (Processor, MonoBusGetsTheAverageAndExtraChannelsAreCleared)
{
    // Layer mode with the two parts panned apart gives two distinct channels;
    // the mono bus must carry their average.
    SorvaneProcessor stereo, mono;
    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.outputBuses = { juce::AudioChannelSet::mono() };
    ASSERT_TRUE (mono.setBusesLayout (monoLayout));
    for (auto* p : { &stereo, &mono })
    {
        p->setValue (sv::row::kb_mode, 1.0f);
        p->setValue (sv::local::engine + sv::kPartParams, 1.0f); // lower part on REED
        p->setValue (sv::local::pan, -1.0f);
        p->setValue (sv::local::pan + sv::kPartParams, 0.6f);
        p->prepareToPlay (48000.0, 256);
    }

    auto s = renderBlocks (stereo, 2, 256, 8, notesAt ({ { 60, 10 }, { 67, 30 } }));
    auto m = renderBlocks (mono, 1, 256, 8, notesAt ({ { 60, 10 }, { 67, 30 } }));
    float difference = 0.0f;
    for (int i = 0; i < s.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (s.getSample (0, i) - s.getSample (1, i)));
    ASSERT_GT (difference, 0.01f) << "the panned parts must give two different channels";
    for (int i = 0; i < s.getNumSamples(); ++i)
        ASSERT_NEAR (m.getSample (0, i), 0.5f * (s.getSample (0, i) + s.getSample (1, i)), 1e-6f) << i;

    juce::AudioBuffer<float> wide (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (wide.getWritePointer (ch), 0.25f, 256);
    juce::MidiBuffer none;
    stereo.processBlock (wide, none);
    EXPECT_EQ (wide.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (wide.getMagnitude (3, 0, 256), 0.0f);
}

TEST (Processor, LongHostBlocksAreCutIntoPreparedChunks)
{
    SorvaneProcessor small, large;
    small.prepareToPlay (48000.0, 64);
    large.prepareToPlay (48000.0, 1024);
    // A host handing 1024 samples to a processor prepared for 64 must still play
    // the note at its sample and render the whole block.
    auto a = renderBlocks (small, 2, 1024, 2, notesAt ({ { 60, 700 } }));
    auto b = renderBlocks (large, 2, 1024, 2, notesAt ({ { 60, 700 } }));
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1e-5f) << i;
    EXPECT_EQ (a.getMagnitude (0, 0, 700), 0.0f);
    EXPECT_GT (a.getMagnitude (0, 700, 200), 0.001f);
}

TEST (Processor, QualityDecidesLatencyAndIsRemembered)
{
    sv::settings::defaultFile().deleteFile(); // start from no remembered choice
    SorvaneProcessor processor;
    ASSERT_TRUE (processor.highQuality.load());
    // The limiter's look-ahead (53 samples at 44.1 kHz, 115 at 96 kHz) plus
    // the decimator's 19 at the double voice rate.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 53 + 19);
    processor.prepareToPlay (96000.0, 512); // no double rate at or above 71424 Hz
    EXPECT_EQ (processor.getLatencySamples(), 115);

    processor.prepareToPlay (44100.0, 512);
    processor.setHighQuality (false);
    EXPECT_EQ (processor.getLatencySamples(), 53);
    EXPECT_EQ (sv::settings::read (processor.settingsFile(), "highQuality").value_or ("?"), "0");

    SorvaneProcessor next; // a new instance starts with the remembered choice
    EXPECT_FALSE (next.highQuality.load());
    next.setHighQuality (true);
    EXPECT_EQ (sv::settings::read (next.settingsFile(), "highQuality").value_or ("?"), "1");
}

TEST (Processor, OfflineRenderingRestoresTheFullVoiceCap)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.engine.voiceCap = 4;
    processor.setNonRealtime (true);
    renderBlocks (processor, 2, 256, 1, {});
    EXPECT_EQ (processor.engine.voiceCap.load(), 40);
}

TEST (Processor, AudioCallbackNeverAllocatesInSteadyState)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.setValue (sv::row::kb_mode, 1.0f); // layer: two voices per key
    processor.setValue (sv::local::engine + sv::kPartParams, 1.0f); // lower part on REED
    // Every stage of the part chains and the master in the path.
    for (const int part : { 0, sv::kPartParams })
    {
        processor.setValue (part + sv::local::trem_on, 1.0f);
        processor.setValue (part + sv::local::trem_depth, 0.8f);
        processor.setValue (part + sv::local::tone, 0.4f);
        processor.setValue (part + sv::local::rd_body, 0.9f);
        processor.setValue (part + sv::local::db_vib, 6.0f);
        processor.setValue (part + sv::local::ml_motordepth, 0.7f);
        processor.setValue (part + sv::local::cl_wah, 0.8f);
    }
    processor.setValue (sv::local::fxbus + sv::kPartParams, 0.0f);
    processor.setValue (sv::row::eq_bass, 6.0f);
    processor.setValue (sv::row::eq_mid, -4.0f);
    processor.setValue (sv::row::eq_treble, 3.0f);
    processor.setValue (sv::row::mst_width, 1.4f);
    processor.setValue (sv::row::mst_volume, 6.0f); // loud enough to keep the limiter busy
    // Every global effect on: amp, phaser, chorus, rotary, echo and reverb.
    for (const int on : { sv::row::dr_on, sv::row::ph_on, sv::row::ch_on, sv::row::ro_on, sv::row::ec_on, sv::row::rv_on })
        processor.setValue (on, 1.0f);
    processor.setValue (sv::row::dr_drive, 0.8f);
    processor.setValue (sv::row::ph_stages, 3.0f);
    processor.setValue (sv::row::ro_speed, 1.0f);
    processor.setValue (sv::row::ec_feedback, 0.9f);
    processor.setValue (sv::row::rv_type, 0.0f);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    processor.processBlock (block, midi); // first block may settle lazily built state

    sv::test::AllocationScope scope;
    for (int b = 0; b < 200; ++b)
    {
        if (b % 20 == 10)
        {
            // Parameter changes go through the host parameters, which may
            // allocate on their own; only the audio callback is counted.
            sv::test::countAllocations = false;
            processor.setValue (sv::local::engine + sv::kPartParams, (float) ((b / 20) % 6)); // colour stages switch
            processor.setValue (sv::local::trem_shape, (float) ((b / 20) % 3));
            processor.setValue (sv::local::pan, (b / 20) % 2 ? -0.7f : 0.7f);
            processor.setValue (sv::row::eq_midfreq, 300.0f + 200.0f * (float) (b / 20));
            processor.setValue (sv::row::dr_type, (float) ((b / 20) % 4));  // cabinet filters recomputed
            processor.setValue (sv::row::ch_type, (float) ((b / 20) % 3));  // chorus lines cleared
            processor.setValue (sv::row::ec_mode, (float) ((b / 20) % 3));
            processor.setValue (sv::row::rv_type, (float) ((b / 20) % 3));  // tank filters recomputed
            processor.setValue (sv::row::ph_on, (float) ((b / 40) % 2));    // a stage fading out and back in
            sv::test::countAllocations = true;
        }
        midi.clear();
        // Enough overlapping notes to exceed the voice cap, so voices are stolen,
        // plus pedal, bend and controller traffic.
        const int key = 30 + (b * 7) % 70;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) (40 + b % 80)), b % 256);
        if (b > 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 30 + ((b - 30) * 7) % 70), (b * 3) % 256);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b / 20) % 2 ? 127 : 0), 5);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 517) % 16384), 9);
        midi.addEvent (juce::MidiMessage::controllerEvent (15, 70, b % 128), 11); // controller pot
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, (b * 13) % 128), 13); // expression
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, (b / 50) % 2), 14);       // bank select
        midi.addEvent (juce::MidiMessage::programChange (1, b % 128), 15);               // only queued here
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (Processor, AudioCallbackReadsSysExAndCrowdedBlocksWithoutAllocating)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Built before counting: making a message of more than eight bytes allocates.
    const juce::uint8 foreign[] { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0x03, 0xF7 };
    const juce::uint8 controllerReport[] { 0xF0, 0x7D, 0x42, 0x56, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7 };
    juce::MidiBuffer crowded;
    for (int i = 0; i < 2000; ++i)
    {
        const int key = 36 + i % 60;
        crowded.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, key, (juce::uint8) 90)
                                     : juce::MidiMessage::noteOff (1, key - 1),
                          (i * 256) / 2000);
    }
    crowded.addEvent (foreign, (int) sizeof (foreign), 17);
    crowded.addEvent (controllerReport, (int) sizeof (controllerReport), 200);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);
    processor.processBlock (block, midi);

    sv::test::AllocationScope scope;
    for (int b = 0; b < 40; ++b)
    {
        midi.clear();
        if (b % 10 == 5)
        {
            sv::test::countAllocations = false;
            midi = crowded; // copying the host's buffer is the host's business
            sv::test::countAllocations = true;
        }
        else
        {
            midi.addEvent (foreign, (int) sizeof (foreign), b);
            midi.addEvent (controllerReport, (int) sizeof (controllerReport), 2 * b);
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b, (juce::uint8) 100), 3 * b);
        }
        processor.processBlock (block, midi);
        EXPECT_TRUE (midi.isEmpty());
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (processor.soundingVoices(), 0);
}

TEST (Processor, EventsBeyondOneChunkOfCapacityKeepTheirOrderAndTiming)
{
    // More events than one engine chunk holds, all in one host block: the
    // block is cut further, and the last note-off still lands, so nothing hangs.
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    const int total = SorvaneProcessor::kMaxChunkEvents * 2 + 100;
    for (int i = 0; i < total - 1; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    auto out = renderBlocks (processor, 2, 512, 1, midi);
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 0, 512)));
    EXPECT_FALSE (processor.engine.isKeyDown (60));

    // Notes outside the block's range are pulled inside it rather than lost.
    juce::MidiBuffer late;
    late.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    late.addEvent (juce::MidiMessage::noteOff (1, 64), 4000);
    renderBlocks (processor, 2, 512, 1, late);
    EXPECT_FALSE (processor.engine.isKeyDown (64));
}

TEST (Processor, NonFiniteParameterValuesNeverReachTheSound)
{
    // Hosts can send NaN or infinity (the plug-in wrappers pass it through).
    // Each row gets one for a block, then its value back: the output stays
    // finite, within full scale, and the held chord is still heard.
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.setValue (sv::local::engine, 2.0f); // the organ holds its notes
    processor.setValue (sv::local::trem_on, 1.0f);
    for (const int on : { sv::row::dr_on, sv::row::ph_on, sv::row::ch_on, sv::row::ec_on, sv::row::rv_on })
        processor.setValue (on, 1.0f);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (const int key : { 48, 55, 60, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    processor.processBlock (block, midi);

    auto check = [&] (const char* what, int row)
    {
        float peak = 0.0f;
        double energy = 0.0;
        for (int b = 0; b < 12; ++b)
        {
            midi.clear();
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const float x = block.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x)) << what << " in " << sv::params()[(size_t) row].id;
                    peak = std::max (peak, std::abs (x));
                    if (b >= 8)
                        energy += (double) x * x;
                }
        }
        EXPECT_LE (peak, 1.0f) << what << " in " << sv::params()[(size_t) row].id;
        EXPECT_GT (std::sqrt (energy / (4 * 256 * 2)), 1.0e-3) << what << " in " << sv::params()[(size_t) row].id;
    };

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        for (int row = 0; row < sv::kNumParams; ++row)
        {
            auto* param = processor.params[(size_t) row];
            const float normalised = param->getValue();
            // As the plug-in wrappers do: store, then tell the listeners.
            param->setValueNotifyingHost (bad);
            midi.clear();
            processor.processBlock (block, midi);
            param->setValueNotifyingHost (normalised);
            check (std::isnan (bad) ? "NaN" : "infinity", row);
        }
}

TEST (Processor, AudioCallbackQueuesControllerMessagesWithoutAllocating)
{
    SorvaneProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // A block as full as a controller can make it: pot moves, button presses
    // and releases, pot reports (the longest message kept whole) and a
    // controller SysEx longer than a queue slot.
    std::vector<juce::uint8> report { 0xF0, 0x7D, 0x42, 0x56, 0x11 };
    for (int p = 0; p < 30; ++p)
        report.push_back ((juce::uint8) (p * 4));
    report.push_back (0xF7);
    std::vector<juce::uint8> longSysEx (200, 0x01);
    longSysEx.front() = 0xF0;
    longSysEx[1] = 0x7D, longSysEx[2] = 0x42, longSysEx[3] = 0x56, longSysEx[4] = 0x33;
    longSysEx.back() = 0xF7;

    juce::MidiBuffer full;
    for (int i = 0; i < 600; ++i)
    {
        const int position = i * 256 / 600;
        const juce::uint8 potMove[] { 0xBE, (juce::uint8) (70 + i % 30), (juce::uint8) (i % 128) };
        const juce::uint8 buttonPress[] { 0xBE, (juce::uint8) (2 + i % 9), (juce::uint8) (i % 2 == 0 ? 127 : 0) };
        full.addEvent (potMove, 3, position);
        full.addEvent (buttonPress, 3, position);
        if (i % 20 == 0)
        {
            full.addEvent (report.data(), (int) report.size(), position);
            full.addEvent (longSysEx.data(), (int) longSysEx.size(), position);
        }
    }

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);

    sv::test::AllocationScope scope;
    for (int b = 0; b < 4; ++b)
    {
        sv::test::countAllocations = false;
        midi = full; // copying the host's buffer is the host's business
        sv::test::countAllocations = true;
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (scope.count(), 0u);
    sv::test::countAllocations = false;

    // More than the queue holds were sent: the rest were dropped, and what
    // was kept acts at the surface's next cycle.
    EXPECT_GT (processor.surface->controllerInbox().droppedCount(), 0u);
    processor.runSurface (processor.surfaceClock().nowMs());
    EXPECT_GE (processor.surface->potRaw (0), 0);
}
