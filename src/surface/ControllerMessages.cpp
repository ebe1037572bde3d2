#include "surface/ControllerMessages.h"

namespace sv
{

namespace
{
    // Non-commercial manufacturer ID followed by the controller family.
    constexpr juce::uint8 kHeader[3] { 0x7D, 0x42, 0x56 };
    constexpr int kMinSysExBytes = 6; // F0, three header bytes, a command, F7
    constexpr juce::uint8 kControllerStatus = 0xBE; // control change, channel 15
}

bool isControllerMessage (const juce::MidiMessage& message) noexcept
{
    return isControllerMessage (message.getRawData(), message.getRawDataSize());
}

bool isControllerMessage (const juce::uint8* raw, int size) noexcept
{
    if (raw == nullptr)
        return false;

    if (size > 0 && raw[0] == 0xF0)
    {
        // Counted on the raw bytes, F0 and F7 included (getSysExData() leaves
        // out the framing and assumes a terminating F7).
        return size >= kMinSysExBytes
            && raw[1] == kHeader[0] && raw[2] == kHeader[1] && raw[3] == kHeader[2];
    }

    if (size < 3 || raw[0] != kControllerStatus)
        return false;

    const int controller = raw[1];
    return (controller >= 2 && controller <= 26) || (controller >= 70 && controller <= 99);
}

} // namespace sv
