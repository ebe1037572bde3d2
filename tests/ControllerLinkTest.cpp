// The link to the hardware controller, on ports a test stands in for: finding
// the controller by name, reopening it when it comes back, handing its input
// to the owning instance only, streaming an instance's screens to it, and
// the host's copies of its messages never acted on twice. One test runs on
// the system's MIDI sequencer, where there is one.

#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "FakeMidiPorts.h"
#include "PluginProcessor.h"
#include "UserFolderFixture.h"
#include "surface/ControllerLink.h"
#include "surface/Surface.h"
#include "ui/PanelWidgets.h"

namespace
{
using sv::ControllerLink;
using sv::test::FakePorts;
using Bytes = sv::test::Bytes;

struct RecordingClient : ControllerLink::Client
{
    void controllerMessage (const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        messages.emplace_back (data, data + message.getRawDataSize());
        ++received;
    }
    void controllerOwnershipChanged (bool owned) override { ownership.push_back (owned); }

    std::atomic<int> received { 0 }; // for a test that waits on another thread
    std::vector<Bytes> messages;
    std::vector<bool> ownership;
};

/** A link on fake ports and an owner file in the test's home folder, with a
    wall clock the test drives. */
class LinkFixture : public sv::test::EmptyUserFolder
{
protected:
    std::shared_ptr<FakePorts::State> ports = std::make_shared<FakePorts::State>();
    juce::File ownerFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile ("link-test").getChildFile ("owner.txt");
    juce::int64 wallMs = 1'750'000'000'000;

    void SetUp() override
    {
        EmptyUserFolder::SetUp();
        ownerFile.getParentDirectory().deleteRecursively();
    }

    void plugIn (const juce::String& inputId = "in-1", const juce::String& outputId = "out-1",
                 const juce::String& name = "Brinevale Controller MIDI 1")
    {
        ports->plugIn (inputId, outputId, name);
    }
    void unplug() { ports->unplug(); }

    std::shared_ptr<ControllerLink> makeLink()
    {
        return sv::test::makeFakeLink (ports, ownerFile, [this] { return wallMs; });
    }

    /** What the controller would send; through the link's open input. */
    void controllerSends (const Bytes& bytes)
    {
        ASSERT_FALSE (ports->openInputs.empty()) << "no open input";
        ports->openInputs.begin()->second->midiReceived (juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    std::vector<Bytes>& sentTo (const juce::String& outputId = "out-1") { return ports->sent[outputId]; }

    /** The display rows among what reached an output, as screen * 8 + row. */
    static std::vector<int> rowsIn (const std::vector<Bytes>& messages)
    {
        std::vector<int> rows;
        std::array<std::uint8_t, 128> data {};
        for (const auto& m : messages)
        {
            int screen = -1, row = -1;
            if (m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7
                && sv::unpackRow (m.data() + 1, (int) m.size() - 2, screen, row, data.data()))
                rows.push_back (screen * 8 + row);
        }
        return rows;
    }

    void writeForeignOwner (juce::int64 stampMs)
    {
        sv::test::writeForeignOwner (ownerFile, stampMs);
    }
};

const Bytes kPotMove { 0xBE, 75, 100 };  // pot 5 to 100, channel 15
const Bytes kHello { 0xF0, 0x7D, 0x42, 0x56, 0x10, 0xF7 };

//==============================================================================
TEST_F (LinkFixture, FindsTheControllerByNameInAnyLetterCase)
{
    struct Case
    {
        const char* input;
        const char* output;
        bool inputOpen, outputOpen;
    };
    const Case cases[] {
        { "Brinevale Controller MIDI 1", "Brinevale Controller MIDI 1", true, true },
        { "brinevale ctl", "BRINEVALE CTL", true, true },
        { "Brinevale Controller MIDI 1", "Some Synth", true, false },
        { "Midi Through Port-0", "Midi Through Port-0", false, false },
    };
    for (const auto& c : cases)
    {
        ports->inputs = { { "Midi Through Port-0", "through-in" }, { c.input, "in-1" } };
        ports->outputs = { { "Midi Through Port-0", "through-out" }, { c.output, "out-1" } };
        auto link = makeLink();
        EXPECT_EQ (link->inputOpen(), c.inputOpen) << c.input;
        EXPECT_EQ (link->outputOpen(), c.outputOpen) << c.output;
        EXPECT_EQ (link->connected(), c.inputOpen && c.outputOpen) << c.input;
        EXPECT_EQ (link->inputName(), c.inputOpen ? juce::String (c.input) : juce::String()) << c.input;
    }
}

TEST_F (LinkFixture, AVanishingControllerClosesAndOneBackUnderANewIdentifierReopensEachTimeANewGeneration)
{
    plugIn();
    auto link = makeLink();
    ASSERT_TRUE (link->connected());
    const auto first = link->generation();

    // Rescans come with every fifth tick of the timer: 1.5 s.
    unplug();
    for (int i = 0; i < ControllerLink::kTicksPerRescan - 1; ++i)
        link->tick();
    EXPECT_TRUE (link->connected()) << "closed before its rescan";
    link->tick();
    EXPECT_FALSE (link->inputOpen());
    EXPECT_FALSE (link->outputOpen());
    EXPECT_GT (link->generation(), first);
    const auto closed = link->generation();

    // Nothing goes out while closed.
    const Bytes keepAlive { 0x7D, 0x42, 0x56, 0x02 };
    link->send (keepAlive.data(), (int) keepAlive.size());
    EXPECT_TRUE (sentTo().empty());

    plugIn ("in-2", "out-2");
    link->rescan();
    EXPECT_TRUE (link->connected());
    EXPECT_GT (link->generation(), closed);
    link->send (keepAlive.data(), (int) keepAlive.size());
    ASSERT_EQ (sentTo ("out-2").size(), 1u);
    EXPECT_EQ (sentTo ("out-2")[0], (Bytes { 0xF0, 0x7D, 0x42, 0x56, 0x02, 0xF7 }));

    // The same identifier again is no change: the ports stay open as they are.
    const int opens = ports->opens;
    const auto generation = link->generation();
    link->rescan();
    EXPECT_EQ (ports->opens, opens);
    EXPECT_EQ (link->generation(), generation);

    // An identifier that changes while the device stays listed is a replug.
    plugIn ("in-3", "out-2");
    link->rescan();
    EXPECT_TRUE (link->connected());
    EXPECT_GT (link->generation(), generation);
    EXPECT_EQ (ports->openInputs.count ("in-3"), 1u);
    EXPECT_EQ (ports->openInputs.count ("in-2"), 0u);
}

TEST_F (LinkFixture, InputReachesTheOwningClientOnlyAndNobodyAfterItsRemoval)
{
    plugIn();
    auto link = makeLink();
    RecordingClient first, second;
    link->addClient (&first, "Sorvane");
    link->addClient (&second, "Sorvane");
    EXPECT_TRUE (link->status (&first).ownedHere);
    EXPECT_FALSE (link->status (&second).ownedHere);

    controllerSends (kPotMove);
    EXPECT_EQ (first.messages.size(), 1u);
    EXPECT_TRUE (second.messages.empty());

    link->claimController (&second);
    controllerSends (kPotMove);
    EXPECT_EQ (first.messages.size(), 1u);
    EXPECT_EQ (second.messages.size(), 1u);
    EXPECT_EQ (first.ownership, (std::vector<bool> { true, false }));
    EXPECT_EQ (second.ownership, (std::vector<bool> { true }));

    // The owner leaves: the other one takes over at once, file and all.
    link->removeClient (&second);
    controllerSends (kPotMove);
    EXPECT_EQ (second.messages.size(), 1u);
    EXPECT_EQ (first.messages.size(), 2u);
    EXPECT_TRUE (link->status (&first).ownedHere);

    link->removeClient (&first);
    controllerSends (kPotMove);
    EXPECT_EQ (first.messages.size(), 2u);
    EXPECT_FALSE (ownerFile.exists()) << "the last owner leaving frees the controller for other programs";
}

TEST_F (LinkFixture, AnotherProgramsFreshClaimKeepsTheInputAwayAndIsReportedByName)
{
    plugIn();
    writeForeignOwner (wallMs - 500);
    auto link = makeLink();
    RecordingClient client;
    link->addClient (&client, "Sorvane");

    const auto status = link->status (&client);
    EXPECT_TRUE (status.connected);
    EXPECT_FALSE (status.ownedHere);
    EXPECT_EQ (status.foreignOwner, "Organ");
    controllerSends (kPotMove);
    EXPECT_TRUE (client.messages.empty());

    // The other program stops beating: three seconds after its stamp, the next tick takes it.
    wallMs += 2400;
    link->tick();
    EXPECT_FALSE (link->status (&client).ownedHere);
    wallMs += 300;
    link->tick();
    EXPECT_TRUE (link->status (&client).ownedHere);
    EXPECT_TRUE (link->status (&client).foreignOwner.isEmpty());
    controllerSends (kPotMove);
    EXPECT_EQ (client.messages.size(), 1u);
    link->removeClient (&client);
}

TEST (ControllerLinkSharing, OneLinkServesTheProcessWhileAnyoneHoldsIt)
{
    auto first = ControllerLink::acquire();
    auto second = ControllerLink::acquire();
    EXPECT_EQ (first, second);
    std::weak_ptr<ControllerLink> watch = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watch.expired()) << "the link outlived its last user";
}

//==============================================================================
/** A headless instrument on a link with fake ports: its surface is one of the
    link's clients, and cycles stream its screens to the fake output. */
class LinkedInstrument : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        plugIn();
        link = makeLink();
        processor = std::make_unique<SorvaneProcessor> (SorvaneProcessor::Runtime::headless, link);
        processor->prepareToPlay (48000.0, 256);
    }
    void TearDown() override
    {
        processor.reset();
        link.reset();
        LinkFixture::TearDown();
    }

    sv::Surface& surface() { return *processor->surface; }
    void cycleAfter (double ms)
    {
        t += ms;
        processor->runSurface (t);
    }
    /** Cycles every 33 ms for a while; the rows that went out meanwhile. */
    std::vector<int> runFor (double ms)
    {
        const auto before = sentTo().size();
        for (double done = 0.0; done < ms; done += 33.0)
            cycleAfter (33.0);
        return rowsIn ({ sentTo().begin() + (long) before, sentTo().end() });
    }
    static std::set<int> distinct (const std::vector<int>& rows) { return { rows.begin(), rows.end() }; }

    void hostBlockWith (const Bytes& bytes)
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (bytes.data(), (int) bytes.size(), 0);
        processor->processBlock (audio, midi);
    }

    std::shared_ptr<ControllerLink> link;
    std::unique_ptr<SorvaneProcessor> processor;
    double t = 100000.0;
};

TEST_F (LinkedInstrument, AnOwnedConnectedControllerGetsEveryScreenRowThenOnlyChanges)
{
    ASSERT_TRUE (surface().controllerStatus().ownedHere);
    // 68 rows at 100 a second from a bucket of 40: all out within a second.
    const auto rows = runFor (1000.0);
    EXPECT_EQ (distinct (rows).size(), 68u);

    // Quiet screens send nothing new but the keep-alive and the slow refresh.
    const auto before = sentTo().size();
    const auto quiet = runFor (1000.0);
    EXPECT_LE (quiet.size(), 7u) << "one refresh row per 150 ms";
    EXPECT_GE (sentTo().size() - before, quiet.size() + 1) << "a keep-alive each second";

    // Every message is a complete SysEx the controller's parser can take.
    for (const auto& m : sentTo())
    {
        ASSERT_GE (m.size(), 6u);
        EXPECT_EQ (m.front(), 0xF0);
        EXPECT_EQ (m.back(), 0xF7);
        EXPECT_TRUE (m.size() == 155u || m.size() == 6u) << m.size();
    }
}

TEST_F (LinkedInstrument, HelloAndReconnectEachBringAFullRepaint)
{
    runFor (1000.0);

    controllerSends (kHello);
    EXPECT_EQ (distinct (runFor (1000.0)).size(), 68u) << "after hello";

    unplug();
    link->rescan();
    EXPECT_TRUE (runFor (500.0).empty()) << "nothing to send to";
    plugIn ("in-9", "out-9");
    link->rescan();
    const auto before = sentTo ("out-9").size();
    for (int i = 0; i < 30; ++i)
        cycleAfter (33.0);
    EXPECT_EQ (before, 0u);
    EXPECT_EQ (distinct (rowsIn (sentTo ("out-9"))).size(), 68u) << "after the controller came back";
}

TEST_F (LinkedInstrument, NothingGoesToAControllerAnotherProgramOwns)
{
    runFor (1000.0);
    writeForeignOwner (wallMs);
    link->tick(); // the file names another program: ours lost it
    EXPECT_FALSE (surface().controllerStatus().ownedHere);
    EXPECT_EQ (surface().controllerStatus().foreignOwner, "Organ");
    EXPECT_TRUE (runFor (2000.0).empty());

    // Taking it back on purpose repaints it whole.
    surface().claimController();
    EXPECT_EQ (distinct (runFor (1000.0)).size(), 68u);
}

TEST_F (LinkedInstrument, APressOnAnyPanelWidgetTakesTheControllerBack)
{
    sv::KnobView knob (*processor, 22, 48, false);
    sv::EncoderView encoder (*processor);
    sv::PanelButton button (*processor, "SUSTAIN", 19);
    sv::PanelButton ownButton (*processor, "BROWSE", 0);
    ownButton.onClick = [] {};
    knob.setName ("knob");
    encoder.setName ("encoder");
    button.setName ("surface button");
    ownButton.setName ("editor's button");
    for (juce::Component* widget : std::initializer_list<juce::Component*> { &knob, &encoder, &button, &ownButton })
    {
        writeForeignOwner (wallMs);
        link->tick();
        ASSERT_FALSE (surface().controllerStatus().ownedHere);
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, widget, widget,
                                      juce::Time(), {}, juce::Time(), 1, false);
        widget->mouseDown (press);
        EXPECT_TRUE (surface().controllerStatus().ownedHere) << widget->getName();
        widget->mouseUp (press);
    }
}

TEST_F (LinkedInstrument, HostCopiesOfControllerMessagesAreDroppedWhileTheLinkHearsTheController)
{
    const int before = surface().potRaw (5);
    hostBlockWith (kPotMove);
    cycleAfter (33.0);
    EXPECT_EQ (surface().potRaw (5), before) << "acted on the host's copy too";

    controllerSends (kPotMove);
    EXPECT_EQ (surface().potRaw (5), 100);

    // With the controller unplugged the host's copies are the only way in.
    unplug();
    link->rescan();
    const Bytes potBack { 0xBE, 75, 20 };
    hostBlockWith (potBack);
    cycleAfter (33.0);
    EXPECT_EQ (surface().potRaw (5), 20);
}

//==============================================================================
/** Threads as in a host: the port's thread delivers the controller's input,
    the message thread ticks and claims, instances come and go. For crashes
    and (under ThreadSanitizer) races. */
class ControllerLinkThreads : public LinkFixture
{
};

TEST_F (ControllerLinkThreads, InputAndOwnershipChangesNeverReachAnInstanceBeingDestroyed)
{
    plugIn();
    auto link = makeLink();
    auto* port = ports->openInputs.begin()->second;
    RecordingClient steady;
    link->addClient (&steady, "Sorvane");

    std::atomic<bool> stop { false };
    std::thread input ([&]
                       {
                           for (int value = 0; ! stop; value = (value + 1) % 128)
                               port->midiReceived (juce::MidiMessage (0xBE, 70 + value % 30, value));
                       });
    std::thread timer ([&]
                       {
                           while (! stop)
                           {
                               link->tick();
                               std::this_thread::yield();
                           }
                       });

    for (int i = 0; i < 24; ++i)
    {
        SorvaneProcessor instrument (SorvaneProcessor::Runtime::headless, link);
        instrument.surface->claimController();
        instrument.runSurface (1000.0 + i);
        if (i % 3 == 0)
            link->claimController (&steady);
    }
    stop = true;
    input.join();
    timer.join();
    EXPECT_TRUE (link->status (&steady).ownedHere) << "the one left takes it back";
    link->removeClient (&steady);
}

//==============================================================================
/** The real thing: two virtual ports on the system's sequencer stand in for
    the controller. Containers and build machines often have no sequencer. */
TEST (ControllerLinkOnTheSystem, RowsAndInputCrossARealMidiPort)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer on this machine";

    struct Collector : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            if (m.isSysEx())
                ++sysex;
        }
        std::atomic<int> sysex { 0 };
    } collector;

    // What the link sees as the controller's output is our virtual input, and the other way round.
    auto toController = juce::MidiInput::createNewDevice ("Brinevale Loop Display", &collector);
    auto fromController = juce::MidiOutput::createNewDevice ("Brinevale Loop Knobs");
    ASSERT_NE (toController, nullptr);
    ASSERT_NE (fromController, nullptr);
    toController->start();

    auto link = std::make_shared<ControllerLink> (sv::makeSystemMidiPorts(), sv::ControllerOwnership::systemEnvironment(), false);
    ASSERT_TRUE (link->connected());
    RecordingClient client;
    link->addClient (&client, "Sorvane");

    std::array<std::uint8_t, 128> row {};
    row.fill (0xA5);
    link->sendRow (3, 1, row.data());
    fromController->sendMessageNow (juce::MidiMessage::controllerEvent (15, 75, 100));

    for (int wait = 0; wait < 100 && (collector.sysex == 0 || client.received == 0); ++wait)
        juce::Thread::sleep (10);
    link->removeClient (&client);
    EXPECT_EQ (collector.sysex.load(), 1);
    ASSERT_EQ (client.messages.size(), 1u);
    EXPECT_EQ (client.messages[0], kPotMove);
}

} // namespace
