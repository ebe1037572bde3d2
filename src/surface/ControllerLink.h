#pragma once

// The link to the Brinevale Controller, the USB-MIDI box that carries the
// surface's sixteen screens, thirty pots, encoder and buttons.
//
// One link serves every instrument instance in a process (a host may load
// several): it finds the controller among the MIDI ports by name, reopens it
// when it comes back with another identifier, delivers what it sends to the
// instance that owns it and carries that instance's screen rows to it.
// Which instance owns it, here or in another program, is settled by
// ControllerOwnership.
//
// Threads: the message thread runs the timer (arbitration, rescans) and the
// editor's claims; the port's own thread delivers input; the surface thread
// sends rows; the audio thread reads whether the input is open.
//
// Locks, in the only order they may be taken:
//   deliveryLock, then the ownership's locks (notify, then state);
//   deviceLock alone.
// deliveryLock is held while a message is handed to the owner and while a
// client is removed, so a client whose removal has returned gets no more
// messages. The owner's controllerMessage() must not take deviceLock (it may
// not send): closing the input inside rescan() holds deviceLock and waits
// for the port's thread to leave its callback. Ownership notifications run
// under the ownership's notify lock and must take neither of the link's locks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <juce_events/juce_events.h>

#include "surface/ControllerOwnership.h"
#include "surface/MidiPorts.h"
#include "surface/ScreenStream.h"

namespace sv
{

class ControllerLink : public RowSink, private MidiPorts::Receiver, private juce::Timer
{
public:
    /** A user of the controller (one per instrument instance). */
    class Client : public OwnershipClient
    {
    public:
        /** A message from the controller, on the MIDI input's thread; only
            the owning client gets them. */
        virtual void controllerMessage (const juce::MidiMessage& message) = 0;
        /** This client gained or lost the controller. */
        virtual void controllerOwnershipChanged (bool owned) = 0;

    private:
        void ownershipChanged (bool owned) final { controllerOwnershipChanged (owned); }
    };

    /** One consistent reading for the editor's header. */
    struct Status
    {
        bool connected = false;    ///< both of the controller's ports are open
        bool ownedHere = false;    ///< the asking client owns it
        juce::String foreignOwner; ///< the other program that owns it, when one does
    };

    /** Part of every port name the controller shows, compared without case. */
    static constexpr const char* kDeviceName = "Brinevale";
    static constexpr int kTimerMs = 300;
    static constexpr int kTicksPerRescan = 5; // a rescan every 1.5 s

    /** The process's link, created with the system's ports and owner file on
        first use and shared until the last user lets go. */
    static std::shared_ptr<ControllerLink> acquire();

    /** A link on these ports and owner environment. With runTimer the
        framework's timer calls tick() every kTimerMs on the message thread;
        without it the owner calls tick() (tests). Scans once at once. */
    ControllerLink (std::unique_ptr<MidiPorts> ports, OwnershipEnvironment environment, bool runTimer);
    ~ControllerLink() override;

    void addClient (Client* client, const juce::String& displayName);
    /** After this returns the client gets no more messages or notifications. */
    void removeClient (Client* client);
    /** The client wants the controller now, even from another program. */
    void claimController (Client* client);

    /** Sends F0, body, F7 at once on the controller's output; nothing when
        the output is closed. Any thread. */
    void send (const std::uint8_t* body, int size) override;
    /** Sends one 128-byte display row of screen 0..15. */
    void sendRow (int screen, int row, const std::uint8_t* data128);

    /** Opens the controller's ports when they appear, closes them when they
        go or change identifier. */
    void rescan();
    /** The timer's work: arbitration every tick, a rescan every fifth. */
    void tick();

    // Port states, lock-free for the surface and audio threads.
    bool inputOpen() const noexcept { return inputIsOpen.load (std::memory_order_acquire); }
    bool outputOpen() const noexcept { return outputIsOpen.load (std::memory_order_acquire); }
    bool connected() const noexcept { return inputOpen() && outputOpen(); }
    /** Grows whenever a port opens or closes: the controller may have lost its screens. */
    juce::int64 generation() const noexcept { return portGeneration.load (std::memory_order_acquire); }

    Status status (const Client* client) const;
    /** The name of the open input (empty when closed). */
    juce::String inputName() const;

private:
    void midiReceived (const juce::MidiMessage& message) override;
    void timerCallback() override { tick(); }

    const std::unique_ptr<MidiPorts> ports;
    ControllerOwnership ownership;

    std::mutex deliveryLock;

    mutable std::recursive_mutex deviceLock; // guards the ports and their names
    std::unique_ptr<MidiPorts::Input> input;
    std::unique_ptr<MidiPorts::Output> output;
    juce::String inputId, outputId, openInputName;

    std::atomic<bool> inputIsOpen { false }, outputIsOpen { false };
    std::atomic<juce::int64> portGeneration { 0 };
    int ticks = 0; // message thread only

    std::array<std::uint8_t, screenstream::kRowBodyBytes> rowBody {}; // under deviceLock

    JUCE_DECLARE_NON_COPYABLE (ControllerLink)
};

} // namespace sv
