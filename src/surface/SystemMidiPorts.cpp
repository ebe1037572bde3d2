#include "surface/MidiPorts.h"

// The devices module pulls in the graphics headers whenever that module is
// part of the build, for iOS alone; the surface draws nothing with them.
#undef JUCE_MODULE_AVAILABLE_juce_graphics
#define JUCE_MODULE_AVAILABLE_juce_graphics 0
#include <juce_audio_devices/juce_audio_devices.h>

namespace sv
{

namespace
{
    class SystemInput : public MidiPorts::Input, private juce::MidiInputCallback
    {
    public:
        explicit SystemInput (MidiPorts::Receiver& r) : receiver (r) {}

        ~SystemInput() override
        {
            // Closing the device (its destructor, after this body) waits for
            // the port's thread to leave the callback, so the receiver is
            // never called after this object is gone.
            if (device != nullptr)
                device->stop();
        }

        bool open (const juce::String& identifier)
        {
            device = juce::MidiInput::openDevice (identifier, this);
            if (device == nullptr)
                return false;
            device->start();
            return true;
        }

    private:
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            receiver.midiReceived (message);
        }

        MidiPorts::Receiver& receiver;
        std::unique_ptr<juce::MidiInput> device;
    };

    class SystemOutput : public MidiPorts::Output
    {
    public:
        explicit SystemOutput (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}
        void sendNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> device;
    };

    std::vector<MidiPortInfo> listed (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        std::vector<MidiPortInfo> ports;
        for (const auto& device : devices)
            ports.push_back ({ device.name, device.identifier });
        return ports;
    }

    class SystemMidiPorts : public MidiPorts
    {
    public:
        std::vector<MidiPortInfo> inputs() override { return listed (juce::MidiInput::getAvailableDevices()); }
        std::vector<MidiPortInfo> outputs() override { return listed (juce::MidiOutput::getAvailableDevices()); }

        std::unique_ptr<Input> openInput (const juce::String& identifier, Receiver& receiver) override
        {
            auto input = std::make_unique<SystemInput> (receiver);
            if (! input->open (identifier))
                return nullptr;
            return input;
        }

        std::unique_ptr<Output> openOutput (const juce::String& identifier) override
        {
            auto device = juce::MidiOutput::openDevice (identifier);
            if (device == nullptr)
                return nullptr;
            return std::make_unique<SystemOutput> (std::move (device));
        }
    };
} // namespace

std::unique_ptr<MidiPorts> makeSystemMidiPorts()
{
    return std::make_unique<SystemMidiPorts>();
}

} // namespace sv
