/*
 * Encodes screen rows as 7-bit system-exclusive bodies and paces them out to a RowSink. Each pass
 * sends a keep-alive when due and refills a token bucket from the elapsed time. It then orders the
 * screens by relevance and sends only rows that differ from the shadow copy, until the bucket runs
 * dry. Last, it resends one already-sent row on a fixed cadence. The shadow and sent flags serve
 * both the change check and the background refresh, and requestFullRepaint clears the flags so
 * every row counts as changed.
 */
#include "surface/ScreenStream.h"

#include <algorithm>
#include <cstring>

namespace sv
{

using namespace screenstream;

namespace
{
    constexpr std::uint8_t kTopBit = 0x80;
    constexpr std::uint8_t kLowBits = 0x7F;

    bool isPrefix (const std::uint8_t* body, std::uint8_t command) noexcept
    {
        return body[0] == kHeader[0] && body[1] == kHeader[1] && body[2] == kHeader[2] && body[3] == command;
    }
}

int packRow (int screen, int row, const std::uint8_t* data128, std::uint8_t* out) noexcept
{
    out[0] = kHeader[0];
    out[1] = kHeader[1];
    out[2] = kHeader[2];
    out[3] = kDisplayRowCommand;
    out[4] = (std::uint8_t) (screen & kLowBits);
    out[5] = (std::uint8_t) (row & kLowBits);

    // SysEx carries 7-bit bytes: each group of up to seven data bytes is led by
    // a byte holding their top bits (bit k for the group's k-th byte).
    int at = kRowPrefixBytes;
    // Example: 128 bytes make eighteen groups of seven and a last group of two, so at ends at 6 +
    // 18 x 8 + 3 = 153. A data byte 0x85 at k = 2 sets bit 2 of topBits and is stored as 0x05.
    for (int start = 0; start < kRowBytes; start += kGroupBytes)
    {
        const int count = std::min (kGroupBytes, kRowBytes - start);
        std::uint8_t topBits = 0;
        for (int k = 0; k < count; ++k)
        {
            const std::uint8_t b = data128[start + k];
            if ((b & kTopBit) != 0)
                topBits = (std::uint8_t) (topBits | (1u << k));
            out[at + 1 + k] = (std::uint8_t) (b & kLowBits);
        }
        out[at] = topBits;
        at += 1 + count;
    }
    return at;
}

bool unpackRow (const std::uint8_t* body, int size, int& screen, int& row, std::uint8_t* data128) noexcept
{
    // Every check comes before any output is written, so a rejected body leaves screen, row and
    // data128 as they were.
    if (body == nullptr || size != kRowBodyBytes || ! isPrefix (body, kDisplayRowCommand))
        return false;
    for (int i = 0; i < size; ++i)
        if ((body[i] & kTopBit) != 0)
            return false;
    const int s = body[4];
    const int r = body[5];
    if (s >= kNumScreens || r >= rowsOf (s))
        return false;

    int at = kRowPrefixBytes;
    for (int start = 0; start < kRowBytes; start += kGroupBytes)
    {
        const int count = std::min (kGroupBytes, kRowBytes - start);
        const std::uint8_t topBits = body[at];
        for (int k = 0; k < count; ++k)
        {
            const bool top = ((topBits >> k) & 1) != 0;
            data128[start + k] = (std::uint8_t) (body[at + 1 + k] | (top ? kTopBit : 0));
        }
        at += 1 + count;
    }
    screen = s;
    row = r;
    return true;
}

//==============================================================================
ScreenStream::ScreenStream (RowSink& s) noexcept : sink (s) {}

void ScreenStream::requestFullRepaint() noexcept
{
    for (auto& rows : sent)
        rows.fill (false);
}

void ScreenStream::pass (double nowMs, const Frame& frame) noexcept
{
    sendKeepAliveIfDue (nowMs);
    refill (nowMs);

    std::array<Slot, kNumScreens> order {};
    const int count = buildOrder (nowMs, frame, order);
    // Screens are tried in priority order while tokens remain. A screen with a null buffer or no
    // changed rows costs nothing, and the next one is tried.
    for (int i = 0; i < count && tokens > 0.0; ++i)
    {
        const Slot slot = order[(size_t) i];
        const std::uint8_t* bytes = frame.screens[(size_t) slot.screen];
        if (bytes == nullptr)
            continue;
        const int rowsSent = sendChangedRows (slot.screen, bytes);
        if (rowsSent == 0)
            continue;
        // A whole screen goes out at once, so the bucket may dip below zero
        // and the next passes wait for it to refill.
        tokens -= rowsSent;
        // touchStreak counts consecutive sending screens that led by touch, and any other sending
        // screen resets it. Once it reaches kMaxTouchStreak, buildOrder stops putting the touched
        // screen first.
        touchStreak = slot.origin == Origin::touched ? touchStreak + 1 : 0;
        // The round robin moves on only past a screen that actually sent rows, so a screen left
        // out for lack of tokens stays first in line.
        if (slot.origin == Origin::roundRobin)
            cursor = (slot.screen + 1) % kNumScreens;
    }

    refreshNextRow (nowMs);
}

void ScreenStream::sendKeepAliveIfDue (double nowMs) noexcept
{
    // The first pass always sends one, and after that one goes out per kKeepAliveMs, outside the
    // bucket.
    if (keepAliveSent && nowMs - lastKeepAliveMs < kKeepAliveMs)
        return;
    const std::uint8_t keepAlive[kKeepAliveBodyBytes] { kHeader[0], kHeader[1], kHeader[2], kKeepAliveCommand };
    sink.send (keepAlive, kKeepAliveBodyBytes);
    keepAliveSent = true;
    lastKeepAliveMs = nowMs;
}

void ScreenStream::refill (double nowMs) noexcept
{
    // Example: 200 ms since the last refill adds 200 x 100 / 1000 = 20 rows, capped at 40; a clock
    // that steps back adds nothing.
    const double elapsedMs = std::max (0.0, nowMs - lastRefillMs);
    tokens = std::min (tokens + elapsedMs * kRowsPerSecond / 1000.0, kBucketRows);
    lastRefillMs = nowMs;
}

int ScreenStream::buildOrder (double nowMs, const Frame& frame, std::array<Slot, kNumScreens>& order) const noexcept
{
    std::array<bool, kNumScreens> taken {};
    int count = 0;
    // taken keeps each screen to one slot. The round-robin loop covers every screen, so count
    // always ends at kNumScreens and earlier slots keep their higher rank.
    const auto add = [&] (int screen, Origin origin)
    {
        if (taken[(size_t) screen])
            return;
        taken[(size_t) screen] = true;
        order[(size_t) count++] = { screen, origin };
    };

    // The screen under the user's hand first, unless it has led often enough
    // that the others would starve while the pot keeps moving.
    if (frame.lastTouchedPot >= 0 && nowMs - frame.lastTouchMs < kTouchPriorityMs && touchStreak < kMaxTouchStreak)
        add (std::min (frame.lastTouchedPot, (int) kMainScreen), Origin::touched);
    if (frame.mainScreenHasPriority)
        add (kMainScreen, Origin::main);
    add (0, Origin::first);
    // Example: touched pot 22 puts screen 15 first (the min with kMainScreen). With cursor 5 the
    // rest follows as 0, 5, 6 ... 4, skipping screens already placed.
    for (int i = 0; i < kNumScreens; ++i)
        add ((cursor + i) % kNumScreens, Origin::roundRobin);
    return count;
}

int ScreenStream::sendChangedRows (int screen, const std::uint8_t* bytes) noexcept
{
    int rowsSent = 0;
    // A row is skipped only when it was sent since the last full repaint and its bytes match the
    // shadow. Otherwise the shadow is updated before sending, so the next pass compares against
    // what went out.
    for (int row = 0; row < rowsOf (screen); ++row)
    {
        const std::uint8_t* data = bytes + row * kRowBytes;
        auto& copy = shadow[(size_t) screen][(size_t) row];
        bool& wasSent = sent[(size_t) screen][(size_t) row];
        if (wasSent && std::memcmp (copy.data(), data, (size_t) kRowBytes) == 0)
            continue;
        std::memcpy (copy.data(), data, (size_t) kRowBytes);
        wasSent = true;
        sendRow (screen, row, data);
        ++rowsSent;
    }
    return rowsSent;
}

void ScreenStream::refreshNextRow (double nowMs) noexcept
{
    if (! refreshStarted)
    {
        refreshStarted = true;
        lastRefreshMs = nowMs;
        return;
    }
    if (nowMs - lastRefreshMs < kRefreshStepMs)
        return;
    // Keep the 150 ms cadence across uneven passes, but after a long gap start
    // afresh rather than sending a burst of catch-up rows.
    lastRefreshMs += kRefreshStepMs;
    // Example: last 1000 and now 1160 give last 1150 and the next step at 1300. If now is 1500
    // instead, 1150 is more than a step behind, so last jumps to 1500.
    if (nowMs - lastRefreshMs >= kRefreshStepMs)
        lastRefreshMs = nowMs;

    // refreshPosition starts at 67, so the first step is position 0: screen 0, row 0. Position 37
    // is screen 9, row 1, and positions 60..67 are main-screen rows 0..7.
    refreshPosition = (refreshPosition + 1) % kRefreshPositions;
    constexpr int potScreenPositions = kMainScreen * kPotScreenRows; // 60
    const bool onPotScreen = refreshPosition < potScreenPositions;
    const int screen = onPotScreen ? refreshPosition / kPotScreenRows : kMainScreen;
    const int row = onPotScreen ? refreshPosition % kPotScreenRows : refreshPosition - potScreenPositions;
    // Only rows the controller has had: an unsent row goes out through the bucket.
    if (sent[(size_t) screen][(size_t) row])
        sendRow (screen, row, shadow[(size_t) screen][(size_t) row].data());
}

void ScreenStream::sendRow (int screen, int row, const std::uint8_t* data) noexcept
{
    // The one member body buffer is reused for every row sent.
    const int size = packRow (screen, row, data, body.data());
    sink.send (body.data(), size);
}

} // namespace sv
