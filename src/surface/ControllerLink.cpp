/*
 * Keeps one process-wide connection to the controller's MIDI ports. acquire() shares a single
 * link, rescan() opens and closes the input and output to follow the port list, and tick() drives
 * ownership arbitration and periodic rescans from the timer. Incoming messages pass under
 * deliveryLock to whichever client ControllerOwnership names as owner, while sends go out under
 * deviceLock. The open flags and portGeneration tell the other threads about port changes without
 * locking.
 */
#include "surface/ControllerLink.h"

namespace sv
{

namespace
{
    /** The first port whose name contains the controller's, ignoring case. */
    const MidiPortInfo* findController (const std::vector<MidiPortInfo>& devices)
    {
        // Inputs and outputs are searched separately, so each side takes its own first match.
        for (const auto& device : devices)
            if (device.name.containsIgnoreCase (ControllerLink::kDeviceName))
                return &device;
        return nullptr;
    }
} // namespace

std::shared_ptr<ControllerLink> ControllerLink::acquire()
{
    static juce::CriticalSection creation;
    // The weak pointer keeps no link alive. Once the last holder lets go the link is destroyed,
    // and the next acquire() builds a new one. The lock serialises creation so that instances
    // starting together share one link.
    static std::weak_ptr<ControllerLink> shared;

    const juce::ScopedLock hold (creation);
    if (auto link = shared.lock())
        return link;
    auto link = std::make_shared<ControllerLink> (makeSystemMidiPorts(), ControllerOwnership::systemEnvironment(), true);
    shared = link;
    return link;
}

ControllerLink::ControllerLink (std::unique_ptr<MidiPorts> portsToUse, OwnershipEnvironment environment, bool runTimer)
    : ports (std::move (portsToUse)), ownership (std::move (environment))
{
    if (runTimer)
        startTimer (kTimerMs);
    rescan();
}

ControllerLink::~ControllerLink()
{
    // The timer is stopped before the ports close, so no tick starts a rescan during teardown.
    stopTimer();
    const std::lock_guard<std::recursive_mutex> hold (deviceLock);
    input.reset(); // waits for the port's thread to leave its callback
    output.reset();
    inputIsOpen = false;
    outputIsOpen = false;
}

void ControllerLink::addClient (Client* client, const juce::String& displayName)
{
    ownership.addClient (client, displayName);
}

void ControllerLink::removeClient (Client* client)
{
    // Waits for a message being handed to this client, and keeps the next
    // one from finding it as the owner.
    const std::lock_guard<std::mutex> delivering (deliveryLock);
    ownership.removeClient (client);
}

void ControllerLink::claimController (Client* client)
{
    ownership.claim (client);
}

void ControllerLink::send (const std::uint8_t* body, int size)
{
    if (body == nullptr || size < 0)
        return;
    const std::lock_guard<std::recursive_mutex> hold (deviceLock);
    if (output == nullptr)
        return;
    output->sendNow (juce::MidiMessage::createSysExMessage (body, size));
}

void ControllerLink::sendRow (int screen, int row, const std::uint8_t* data128)
{
    const std::lock_guard<std::recursive_mutex> hold (deviceLock);
    if (output == nullptr)
        return;
    // deviceLock is taken here as well as inside send(), so the shared rowBody buffer stays
    // guarded from packing through sending. The recursive mutex lets send() take it again.
    send (rowBody.data(), packRow (screen, row, data128, rowBody.data()));
}

void ControllerLink::rescan()
{
    // The ports are listed before deviceLock is taken, so only the closing and opening below hold
    // it.
    const auto inputs = ports->inputs();
    const auto outputs = ports->outputs();
    const auto* wantedInput = findController (inputs);
    const auto* wantedOutput = findController (outputs);

    bool changed = false;
    {
        const std::lock_guard<std::recursive_mutex> hold (deviceLock);
        // A controller that returns under a new identifier is closed here and reopened below in
        // the same pass, so the generation grows once for the swap.
        if (input != nullptr && (wantedInput == nullptr || wantedInput->identifier != inputId))
        {
            inputIsOpen = false;
            input.reset();
            inputId = {};
            openInputName = {};
            changed = true;
        }
        if (output != nullptr && (wantedOutput == nullptr || wantedOutput->identifier != outputId))
        {
            outputIsOpen = false;
            output.reset();
            outputId = {};
            changed = true;
        }
        if (input == nullptr && wantedInput != nullptr)
            if ((input = ports->openInput (wantedInput->identifier, *this)) != nullptr)
            {
                inputId = wantedInput->identifier;
                openInputName = wantedInput->name;
                inputIsOpen = true;
                changed = true;
            }
        if (output == nullptr && wantedOutput != nullptr)
            if ((output = ports->openOutput (wantedOutput->identifier)) != nullptr)
            {
                outputId = wantedOutput->identifier;
                outputIsOpen = true;
                changed = true;
            }
    }
    // Raised once per rescan that changed anything, however many ports were affected, and only
    // after the lock is released.
    if (changed)
        portGeneration.fetch_add (1, std::memory_order_acq_rel);
}

void ControllerLink::tick()
{
    ownership.tick();
    if (++ticks % kTicksPerRescan == 0)
        rescan();
}

ControllerLink::Status ControllerLink::status (const Client* client) const
{
    const auto owned = ownership.statusOf (client);
    return { connected(), owned.ownedHere, owned.foreignOwner };
}

juce::String ControllerLink::inputName() const
{
    const std::lock_guard<std::recursive_mutex> hold (deviceLock);
    return openInputName;
}

void ControllerLink::midiReceived (const juce::MidiMessage& message)
{
    // Nobody here owns the controller: its messages are for another program.
    const std::lock_guard<std::mutex> delivering (deliveryLock);
    // Without an owner the message is dropped. Holding deliveryLock here is what lets
    // removeClient() wait out a delivery in progress.
    if (auto* owner = static_cast<Client*> (ownership.currentOwner()))
        owner->controllerMessage (message);
}

} // namespace sv
