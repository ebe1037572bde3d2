#pragma once

// Controller messages on their way from the audio thread to the surface.
// The host's MIDI stream may carry the hardware controller's messages; the
// audio callback must not act on them (acting takes locks, builds strings and
// can write files), so it copies each one into a slot of this ring and the
// surface thread drains it. One producer (the audio callback), one consumer
// (the surface's cycle); wait-free on both sides, no allocation after
// construction.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace sv
{

class ControllerInbox
{
public:
    /** Enough for the longest message the surface reads in full: a pot
        report is F0, three header bytes, the command, thirty positions, F7. */
    static constexpr int kSlotBytes = 36;
    /** About two seconds of a controller sending flat out at 31250 baud. */
    static constexpr int kCapacity = 1024;

    struct Message
    {
        std::uint8_t size = 0; // bytes kept, 1..kSlotBytes
        std::array<std::uint8_t, kSlotBytes> bytes {};
    };

    /** Producer side. A longer message keeps its first kSlotBytes bytes (the
        surface reads nothing beyond them). False, with the message dropped,
        when the ring is full or the message empty. */
    bool push (const std::uint8_t* data, int size) noexcept
    {
        if (data == nullptr || size <= 0)
            return false;
        const auto w = writeIndex.load (std::memory_order_relaxed);
        if (w - readIndex.load (std::memory_order_acquire) >= (std::uint32_t) kCapacity)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        auto& slot = slots[w % kCapacity];
        slot.size = (std::uint8_t) (size < kSlotBytes ? size : kSlotBytes);
        std::memcpy (slot.bytes.data(), data, slot.size);
        writeIndex.store (w + 1, std::memory_order_release);
        return true;
    }

    /** Consumer side: the oldest message, or false when there is none. */
    bool pop (Message& out) noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (r == writeIndex.load (std::memory_order_acquire))
            return false;
        out = slots[r % kCapacity];
        readIndex.store (r + 1, std::memory_order_release);
        return true;
    }

    /** Messages lost to a full ring since construction. */
    std::uint32_t droppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    std::array<Message, kCapacity> slots {};
    // Free-running counters; unsigned wrap-around keeps their difference right.
    std::atomic<std::uint32_t> writeIndex { 0 };
    std::atomic<std::uint32_t> readIndex { 0 };
    std::atomic<std::uint32_t> dropped { 0 };
};

} // namespace sv
