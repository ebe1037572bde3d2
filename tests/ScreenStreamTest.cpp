// The stream of screen rows to the controller: the 7-bit packing of a row, the
// rate limit, which screens go first, resending only what changed, the
// keep-alive and the slow background refresh. Time is a number the tests move.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "surface/ScreenStream.h"

namespace sv::test
{
namespace
{

using namespace screenstream;
using Bytes = std::vector<std::uint8_t>;
using RowId = std::pair<int, int>; // screen, row

constexpr int kAllRows = 15 * kPotScreenRows + kMainScreenRows; // 68

/** Everything the stream sent, with the time of the pass that sent it. */
struct RecordingSink final : RowSink
{
    struct Message
    {
        double atMs;
        Bytes body;
    };

    void send (const std::uint8_t* body, int size) override { messages.push_back ({ nowMs, Bytes (body, body + size) }); }

    static bool isKeepAlive (const Message& m)
    {
        return m.body == Bytes { 0x7D, 0x42, 0x56, 0x02 };
    }

    double nowMs = 0.0;
    std::vector<Message> messages;
};

/** Sixteen screens of bytes the test changes, a stream and a clock it drives. */
struct StreamFixture : ::testing::Test
{
    StreamFixture()
    {
        for (int s = 0; s < kNumScreens; ++s)
        {
            screens[(size_t) s].assign ((size_t) (rowsOf (s) * kRowBytes), 0);
            frame.screens[(size_t) s] = screens[(size_t) s].data();
        }
    }

    /** One pass at now + stepMs; returns the rows it sent, in order. */
    std::vector<RowId> passAfter (double stepMs)
    {
        nowMs += stepMs;
        sink.nowMs = nowMs;
        const size_t before = sink.messages.size();
        stream.pass (nowMs, frame);
        std::vector<RowId> rows;
        for (size_t i = before; i < sink.messages.size(); ++i)
            if (const auto row = decode (sink.messages[i]); row.first >= 0)
                rows.push_back (row);
        return rows;
    }

    static RowId decode (const RecordingSink::Message& m)
    {
        int screen = -1, row = -1;
        std::uint8_t data[kRowBytes];
        if (! unpackRow (m.body.data(), (int) m.body.size(), screen, row, data))
            return { -1, -1 };
        return { screen, row };
    }

    void change (int screen, int row = -1)
    {
        for (int r = 0; r < rowsOf (screen); ++r)
            if (row < 0 || r == row)
                ++screens[(size_t) screen][(size_t) (r * kRowBytes + r)];
    }

    void changeAll()
    {
        for (int s = 0; s < kNumScreens; ++s)
            change (s);
    }

    /** Passes until every row is out and the bucket is full again. Leaves the
        round-robin cursor at 0: the last screen sent from the round robin is 15. */
    void sendEverything()
    {
        for (int i = 0; i < 3; ++i)
            passAfter (500.0);
    }

    /** The screens in the order their rows went out, each listed once per run. */
    static std::vector<int> screenOrder (const std::vector<RowId>& rows)
    {
        std::vector<int> order;
        for (const auto& r : rows)
            if (order.empty() || order.back() != r.first)
                order.push_back (r.first);
        return order;
    }

    std::array<Bytes, kNumScreens> screens;
    ScreenStream::Frame frame;
    RecordingSink sink;
    ScreenStream stream { sink };
    double nowMs = 10000.0;
};

//==============================================================================
TEST (ScreenRowPacking, TopBitsGoToEachGroupsHeaderByte)
{
    Bytes data ((size_t) kRowBytes, 0xFF);
    std::array<std::uint8_t, kRowBodyBytes> body {};
    ASSERT_EQ (packRow (15, 7, data.data(), body.data()), 153);

    EXPECT_EQ (Bytes (body.begin(), body.begin() + kRowPrefixBytes), (Bytes { 0x7D, 0x42, 0x56, 0x01, 15, 7 }));
    for (int group = 0; group < 18; ++group)
    {
        const int at = kRowPrefixBytes + group * 8;
        EXPECT_EQ (body[(size_t) at], 0x7F) << "group " << group;
        for (int k = 1; k <= 7; ++k)
            EXPECT_EQ (body[(size_t) (at + k)], 0x7F);
    }
    EXPECT_EQ (body[150], 0x03);
    EXPECT_EQ (body[151], 0x7F);
    EXPECT_EQ (body[152], 0x7F);
}

TEST (ScreenRowPacking, RandomRowsSurviveTheRoundTrip)
{
    std::mt19937 random (24);
    for (int trial = 0; trial < 200; ++trial)
    {
        Bytes data ((size_t) kRowBytes);
        for (auto& b : data)
            b = (std::uint8_t) (random() & 0xFF);
        const int screen = trial % kNumScreens;
        const int row = trial % rowsOf (screen);

        std::array<std::uint8_t, kRowBodyBytes> body {};
        ASSERT_EQ (packRow (screen, row, data.data(), body.data()), kRowBodyBytes);
        EXPECT_TRUE (std::all_of (body.begin(), body.end(), [] (std::uint8_t b) { return b < 0x80; }));

        int gotScreen = -1, gotRow = -1;
        Bytes back ((size_t) kRowBytes, 0);
        ASSERT_TRUE (unpackRow (body.data(), kRowBodyBytes, gotScreen, gotRow, back.data()));
        EXPECT_EQ (gotScreen, screen);
        EXPECT_EQ (gotRow, row);
        EXPECT_EQ (back, data) << "trial " << trial;
    }
}

TEST (ScreenRowPacking, UnpackRejectsWhatIsNotADisplayRow)
{
    Bytes data ((size_t) kRowBytes, 0x5A);
    std::array<std::uint8_t, kRowBodyBytes> good {};
    packRow (3, 3, data.data(), good.data());

    struct Case
    {
        const char* what;
        int index;          // byte to overwrite, or -1
        std::uint8_t value;
        int size;
    };
    const Case cases[] {
        { "one byte short", -1, 0, kRowBodyBytes - 1 },
        { "one byte long", -1, 0, kRowBodyBytes + 1 },
        { "other family", 2, 0x57, kRowBodyBytes },
        { "keep-alive command", 3, 0x02, kRowBodyBytes },
        { "screen 16", 4, 16, kRowBodyBytes },
        { "row 4 of a pot screen", 5, 4, kRowBodyBytes },
        { "a byte with its top bit", 40, 0x81, kRowBodyBytes },
    };
    for (const auto& c : cases)
    {
        Bytes body (good.begin(), good.end());
        body.resize ((size_t) std::max (c.size, kRowBodyBytes), 0);
        if (c.index >= 0)
            body[(size_t) c.index] = c.value;
        int screen = -1, row = -1;
        EXPECT_FALSE (unpackRow (body.data(), c.size, screen, row, data.data())) << c.what;
    }

    // Row 7 is fine on the main screen.
    packRow (15, 7, data.data(), good.data());
    int screen = -1, row = -1;
    EXPECT_TRUE (unpackRow (good.data(), kRowBodyBytes, screen, row, data.data()));
}

//==============================================================================
TEST_F (StreamFixture, TheFirstPassSendsAFullBucketThenAHundredRowsASecond)
{
    const auto first = passAfter (0.0);
    ASSERT_EQ (first.size(), 40u); // screens 0..9; the refresh has no sent row yet
    EXPECT_EQ (first.front(), RowId (0, 0));
    EXPECT_EQ (first.back(), RowId (9, 3));

    // Every screen changes on every pass, so the bucket alone sets the pace.
    // Over 3 s: 300 rows from the bucket (at most one screen's rows over) and
    // 20 background refresh rows, one per 150 ms.
    size_t rows = 0;
    constexpr int passes = 91; // 3003 ms at 33 ms
    for (int i = 0; i < passes; ++i)
    {
        changeAll();
        rows += passAfter (33.0).size();
    }
    const double seconds = passes * 33.0 / 1000.0;
    EXPECT_NEAR ((double) rows, seconds * 100.0 + seconds * 1000.0 / 150.0, 10.0);
}

TEST_F (StreamFixture, TouchedScreenThenMainThenFirstThenRoundRobin)
{
    sendEverything();

    // Pot 9 moved 100 ms ago, the main screen shows a menu.
    frame.lastTouchedPot = 9;
    frame.lastTouchMs = nowMs + 400.0;
    frame.mainScreenHasPriority = true;
    for (int s : { 2, 5, 9, 15, 0 })
        change (s);
    auto rows = passAfter (500.0);
    ASSERT_GE (rows.size(), 24u);
    rows.resize (24); // a background refresh row may follow
    EXPECT_EQ (screenOrder (rows), (std::vector<int> { 9, 15, 0, 2, 5 }));

    // The touch is 1.6 s old and the menu closed: 0 first, then the round
    // robin from the screen after 5.
    frame.mainScreenHasPriority = false;
    for (int s : { 3, 8, 15, 0 })
        change (s);
    rows = passAfter (1100.0);
    ASSERT_GE (rows.size(), 20u);
    rows.resize (20);
    EXPECT_EQ (screenOrder (rows), (std::vector<int> { 0, 8, 15, 3 }));

    // Pots past 14 show on the main screen, so it leads.
    frame.lastTouchedPot = 22;
    frame.lastTouchMs = nowMs;
    for (int s : { 15, 0, 4 })
        change (s);
    rows = passAfter (500.0);
    ASSERT_GE (rows.size(), 16u);
    rows.resize (16);
    EXPECT_EQ (screenOrder (rows), (std::vector<int> { 15, 0, 4 }));
}

TEST_F (StreamFixture, AMovingPotLeadsAtMostTwicePassesInARowWhileOthersWait)
{
    sendEverything();
    frame.lastTouchedPot = 3;
    frame.lastTouchMs = nowMs;
    changeAll();
    passAfter (0.0); // empties the bucket

    // From here every pass adds four rows to the bucket, one pot screen's
    // worth, so each pass serves a single screen.
    std::vector<int> leaders;
    for (int i = 0; i < 60; ++i)
    {
        changeAll();
        frame.lastTouchMs = nowMs;
        const auto rows = passAfter (40.0);
        if (rows.size() >= (size_t) kPotScreenRows) // not just a refresh row
            leaders.push_back (rows.front().first);
    }

    ASSERT_GE (leaders.size(), 30u);
    int streak = 0, led = 0;
    for (int leader : leaders)
    {
        streak = leader == 3 ? streak + 1 : 0;
        led += leader == 3 ? 1 : 0;
        EXPECT_LE (streak, 2);
    }
    // Still the touched screen leads two passes in three.
    EXPECT_GE (led * 3, (int) leaders.size() * 2 - 2);
}

TEST_F (StreamFixture, OnlyChangedRowsGoOutUntilAFullRepaint)
{
    sendEverything();

    auto rows = passAfter (20.0);
    EXPECT_LE (rows.size(), 1u) << "nothing changed; at most a refresh row";

    change (4, 2);
    change (15, 6);
    rows = passAfter (20.0);
    ASSERT_GE (rows.size(), 2u);
    EXPECT_EQ (rows[0], RowId (4, 2));
    EXPECT_EQ (rows[1], RowId (15, 6));
    EXPECT_LE (rows.size(), 3u);

    // A change and back again before the pass sends nothing.
    change (7, 1);
    --screens[7][1 * kRowBytes + 1];
    EXPECT_LE (passAfter (20.0).size(), 1u);

    stream.requestFullRepaint();
    std::set<RowId> resent;
    for (int i = 0; i < 4; ++i)
        for (const auto& row : passAfter (500.0))
            resent.insert (row);
    EXPECT_EQ (resent.size(), (size_t) kAllRows);
}

TEST_F (StreamFixture, KeepAliveOncePerSecond)
{
    for (int i = 0; i < 152; ++i) // 5 s of passes every 33 ms
        passAfter (33.0);

    std::vector<double> times;
    for (const auto& m : sink.messages)
        if (RecordingSink::isKeepAlive (m))
            times.push_back (m.atMs);

    ASSERT_EQ (times.size(), 5u);
    EXPECT_EQ (times.front(), 10033.0); // the first pass
    for (size_t i = 1; i < times.size(); ++i)
    {
        EXPECT_GE (times[i] - times[i - 1], 1000.0);
        EXPECT_LT (times[i] - times[i - 1], 1000.0 + 33.0);
    }
}

TEST_F (StreamFixture, BackgroundRefreshCyclesEverySentRowIn10Point2Seconds)
{
    sendEverything();
    sink.messages.clear();

    // Nothing changes, so every row sent now is the refresh.
    std::vector<std::pair<double, RowId>> refreshed;
    for (int i = 0; i < 204 * 2; ++i) // 20.4 s at 50 ms
        for (const auto& row : passAfter (50.0))
            refreshed.push_back ({ nowMs, row });

    ASSERT_EQ (refreshed.size(), 2u * kAllRows);
    for (size_t i = 1; i < refreshed.size(); ++i)
        EXPECT_EQ (refreshed[i].first - refreshed[i - 1].first, 150.0);

    // Each 68-row cycle holds every row once, the main screen's rows last.
    for (size_t start : { (size_t) 0, (size_t) kAllRows })
    {
        std::set<RowId> cycle;
        for (size_t i = 0; i < (size_t) kAllRows; ++i)
            cycle.insert (refreshed[start + i].second);
        EXPECT_EQ (cycle.size(), (size_t) kAllRows);
    }
    const auto at = [&] (int position)
    {
        const auto first = std::find_if (refreshed.begin(), refreshed.end(),
                                         [] (const auto& r) { return r.second == RowId (0, 0); });
        return (first + position)->second;
    };
    EXPECT_EQ (at (1), RowId (0, 1));
    EXPECT_EQ (at (4), RowId (1, 0));
    EXPECT_EQ (at (59), RowId (14, 3));
    EXPECT_EQ (at (60), RowId (15, 0));
    EXPECT_EQ (at (67), RowId (15, 7));
}

TEST_F (StreamFixture, BackgroundRefreshSkipsRowsNeverSent)
{
    // Screens 10..15 are left out, so only screens 0..9 ever reach the controller.
    for (int s = 10; s < kNumScreens; ++s)
        frame.screens[(size_t) s] = nullptr;
    passAfter (0.0);

    std::set<RowId> refreshed;
    size_t count = 0;
    for (int i = 0; i < 204; ++i) // one 10.2 s cycle at 50 ms
        for (const auto& row : passAfter (50.0))
        {
            refreshed.insert (row);
            ++count;
            EXPECT_LT (row.first, 10);
        }
    EXPECT_EQ (count, 40u);
    EXPECT_EQ (refreshed.size(), 40u);
}

} // namespace
} // namespace sv::test
