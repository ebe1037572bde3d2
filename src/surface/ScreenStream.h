#pragma once

// The stream of screen rows to the hardware controller. After each render the
// surface hands over its sixteen screens; the stream sends the rows the
// controller does not show yet, most relevant screen first, within a rate the
// controller's MIDI link can carry, plus a keep-alive and a slow background
// refresh that repairs rows the controller may have dropped.
//
// The stream knows no ports and no clock: it writes message bodies to a
// RowSink and the caller passes the time in, so tests drive it directly.

#include <array>
#include <cstdint>

namespace sv
{

/** Receives one system-exclusive body (without F0 and F7) per call. */
struct RowSink
{
    virtual ~RowSink() = default;
    virtual void send (const std::uint8_t* body, int size) = 0;
};

namespace screenstream
{
    constexpr int kNumScreens = 16;
    constexpr int kMainScreen = 15;        // the 128 x 64 screen; 0..14 are 128 x 32
    constexpr int kRowBytes = 128;         // one page-layout band of a screen
    constexpr int kMainScreenRows = 8;
    constexpr int kPotScreenRows = 4;
    constexpr int kMaxRows = kMainScreenRows;

    // Body layout: manufacturer and family, command, screen, row, packed data.
    constexpr std::uint8_t kHeader[3] { 0x7D, 0x42, 0x56 };
    constexpr std::uint8_t kDisplayRowCommand = 0x01;
    constexpr std::uint8_t kKeepAliveCommand = 0x02;
    constexpr int kRowPrefixBytes = 6;
    constexpr int kGroupBytes = 7;         // data bytes behind one top-bits header byte
    constexpr int kPackedRowBytes = 147;   // 18 groups of 1 + 7, a last group of 1 + 2
    constexpr int kRowBodyBytes = kRowPrefixBytes + kPackedRowBytes; // 153; 155 with F0 and F7
    constexpr int kKeepAliveBodyBytes = 4;

    constexpr int rowsOf (int screen) noexcept { return screen == kMainScreen ? kMainScreenRows : kPotScreenRows; }
}

/** Writes the display-row body for 128 data bytes into out (kRowBodyBytes long)
    and returns its length. Every byte of the body is below 0x80. */
int packRow (int screen, int row, const std::uint8_t* data128, std::uint8_t* out153) noexcept;

/** Reads a display-row body back: false (outputs untouched) unless it is exactly
    a display-row body with 7-bit bytes, a screen 0..15 and a row that screen has. */
bool unpackRow (const std::uint8_t* body, int size, int& screen, int& row, std::uint8_t* data128) noexcept;

class ScreenStream
{
public:
    /** One rendered state of the surface, as the stream sees it. */
    struct Frame
    {
        /** Each screen's page-layout bytes: 4 rows of 128 for 0..14, 8 for 15;
            nullptr leaves a screen out of the stream. */
        std::array<const std::uint8_t*, screenstream::kNumScreens> screens {};
        /** The pot moved last (0..14 own a screen, 15 and above show on the main
            screen), or -1 for none yet; and when, in milliseconds. */
        int lastTouchedPot = -1;
        double lastTouchMs = 0.0;
        /** The main screen shows an overlay, a menu, a dialog, the browser or about. */
        bool mainScreenHasPriority = false;
    };

    explicit ScreenStream (RowSink& sink) noexcept;

    /** Forgets what the controller shows, so every row goes out again (after its
        hello, a change of owner or reopened ports). */
    void requestFullRepaint() noexcept;

    /** Sends what is due at nowMs (milliseconds, monotonic). Call after each render. */
    void pass (double nowMs, const Frame& frame) noexcept;

    // The stream's pacing, in milliseconds and rows.
    static constexpr double kKeepAliveMs = 1000.0;
    static constexpr double kRowsPerSecond = 100.0;   // what the controller's link carries with room to spare
    static constexpr double kBucketRows = 40.0;       // a burst: two or three screens at once
    static constexpr double kTouchPriorityMs = 1500.0;
    static constexpr int kMaxTouchStreak = 2;         // passes the touched screen may lead while others wait
    static constexpr double kRefreshStepMs = 150.0;
    static constexpr int kRefreshPositions = 68;      // 15 pot screens x 4 rows + 8 main-screen rows

private:
    enum class Origin : std::uint8_t { touched, main, first, roundRobin };
    struct Slot
    {
        int screen;
        Origin origin;
    };

    void sendKeepAliveIfDue (double nowMs) noexcept;
    void refill (double nowMs) noexcept;
    int buildOrder (double nowMs, const Frame& frame, std::array<Slot, screenstream::kNumScreens>& order) const noexcept;
    int sendChangedRows (int screen, const std::uint8_t* bytes) noexcept;
    void refreshNextRow (double nowMs) noexcept;
    void sendRow (int screen, int row, const std::uint8_t* data) noexcept;

    RowSink& sink;

    // What the controller shows, as far as we know: a copy of each sent row,
    // and whether the copy is valid (cleared by requestFullRepaint).
    std::array<std::array<std::array<std::uint8_t, screenstream::kRowBytes>, screenstream::kMaxRows>, screenstream::kNumScreens> shadow {};
    std::array<std::array<bool, screenstream::kMaxRows>, screenstream::kNumScreens> sent {};

    double tokens = 0.0;         // rows that may go out now; below zero after a burst
    double lastRefillMs = 0.0;   // so the first pass finds the bucket full
    bool keepAliveSent = false;
    double lastKeepAliveMs = 0.0;
    bool refreshStarted = false;
    double lastRefreshMs = 0.0;
    int refreshPosition = kRefreshPositions - 1; // the first step lands on screen 0, row 0
    int touchStreak = 0;         // passes in a row the touched screen led and sent
    int cursor = 0;              // where the round robin starts

    std::array<std::uint8_t, screenstream::kRowBodyBytes> body {};
};

} // namespace sv
