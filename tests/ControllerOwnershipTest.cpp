// Who owns the controller when several programs run: two ownership objects on
// one owner file stand in for two programs, and the test drives the clock.

#include <atomic>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "surface/ControllerOwnership.h"

namespace
{
using Ownership = sv::ControllerOwnership;
using Timing = sv::ControllerOwnership::Timing;

// Keeps every ownershipChanged call in order, so a test can compare the whole history, such as
// {true, false}.
struct RecordingClient : sv::OwnershipClient
{
    void ownershipChanged (bool owned) override { changes.push_back (owned); }
    std::vector<bool> changes;
};

/** Two programs on one owner file in a fresh folder, sharing a clock. */
class TwoPrograms : public testing::Test
{
protected:
    // Both programs share this folder, and SetUp and TearDown delete it, so each test starts with
    // no owner file.
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("owner-test");
    juce::File ownerFile = folder.getChildFile ("Brinevale Controller").getChildFile ("owner.txt");
    juce::int64 nowMs = 1'700'000'000'000;
    // Every call to the tick source returns this value and then increments it, so the first id
    // made in a test ends in 1000 hex.
    std::uint32_t ticks = 0x1000;

    // Builds the owner file path, the shared wall clock, a random source and the tick counter that
    // one ownership object runs on.
    sv::OwnershipEnvironment environment (unsigned seed)
    {
        // The engine is held by shared_ptr so that every copy of the lambda draws from one
        // sequence. Seed 1 and seed 2 give the two programs different ids.
        auto generator = std::make_shared<std::mt19937> (seed);
        return { ownerFile, [this] { return nowMs; }, [generator] { return (std::uint32_t) (*generator)(); },
                 [this] { return ticks++; } };
    }

    // These are declared after ownerFile, nowMs and ticks, so the environment lambdas capture
    // members that are already initialised.
    Ownership here { environment (1) }, there { environment (2) };
    RecordingClient mine, other, theirs;

    void SetUp() override { folder.deleteRecursively(); }
    void TearDown() override { folder.deleteRecursively(); }

    // One clock step is seen by both programs, and here ticks before there.
    void advanceAndTick (juce::int64 ms)
    {
        nowMs += ms;
        here.tick();
        there.tick();
    }

    // Splitting on CR and LF and dropping the empty pieces turns "id\r\nstamp\r\nname\r\n" into
    // three entries: id at 0, stamp at 1, name at 2.
    juce::StringArray fileLines() const
    {
        juce::StringArray lines;
        lines.addTokens (ownerFile.loadFileAsString(), "\r\n", "");
        lines.removeEmptyStrings();
        return lines;
    }
    juce::String fileOwnerId() const { return fileLines()[0]; }
    juce::int64 fileStamp() const { return fileLines()[1].getLargeIntValue(); }

    static void writeBytes (const juce::File& file, const juce::String& text)
    {
        file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Gives another program's file in the same three-line layout, with a fixed id and a stamp
    // chosen by the caller.
    juce::String foreignText (juce::int64 stampMs, const juce::String& name = "Organ") const
    {
        return "feedbeef1\r\n" + juce::String (stampMs) + "\r\n" + name + "\r\n";
    }

    void writeForeignFile (juce::int64 stampMs, const juce::String& name = "Organ")
    {
        ownerFile.getParentDirectory().createDirectory();
        writeBytes (ownerFile, foreignText (stampMs, name));
    }
};

TEST (ControllerOwnershipIds, RandomHexThenTickHexWithoutLeadingZeros)
{
    struct Case
    {
        std::uint32_t high, low, tick;
        const char* id;
    };
    // The 64-bit random value, high then low, is written in hex with no leading zeros, and the
    // tick follows in hex with no separator. For example, high 0 and low 5 give "5", and tick 0x10
    // adds "10", which makes "510".
    const Case cases[] = {
        { 0x1, 0xabcdef01, 0x2a, "1abcdef012a" },
        { 0x0, 0x5, 0x10, "510" },
        { 0xffffffff, 0xffffffff, 0x0, "ffffffffffffffff0" },
        { 0x00c0ffee, 0x00000000, 0xdeadbeef, "c0ffee00000000deadbeef" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Ownership::makeClientId (c.high, c.low, c.tick), c.id);
}

TEST_F (TwoPrograms, TheFirstClientTakesAFreeControllerAndWritesTheFile)
{
    here.addClient (&mine, "Sorvane");

    EXPECT_TRUE (here.status().ownedHere);
    EXPECT_EQ (mine.changes, std::vector<bool> { true });
    // Three lines, each ended by CR LF: id, stamp in ms since 1970, name.
    EXPECT_EQ (ownerFile.loadFileAsString(), here.idOf (&mine) + "\r\n" + juce::String (nowMs) + "\r\nSorvane\r\n");
    // The id is made from the injected random source: two draws, then the tick.
    std::mt19937 generator (1);
    const auto high = (std::uint32_t) generator(), low = (std::uint32_t) generator();
    // The first id is made when mine is added, so it takes the first tick value, 0x1000.
    EXPECT_EQ (here.idOf (&mine), Ownership::makeClientId (high, low, 0x1000));
}

TEST_F (TwoPrograms, AFreshForeignOwnerKeepsItWhileItsHeartbeatRunsAndLosesItThreeSecondsAfterTheLast)
{
    there.addClient (&theirs, "Organ");
    here.addClient (&mine, "Sorvane");
    EXPECT_FALSE (here.status().ownedHere);
    EXPECT_EQ (here.status().foreignOwner, "Organ");

    // The owner keeps rewriting its stamp on these ticks, so here never sees it go stale and mine
    // gets no notification.
    for (int i = 0; i < 30; ++i)
        advanceAndTick (Timing::tickMs);
    EXPECT_TRUE (mine.changes.empty());
    EXPECT_EQ (fileOwnerId(), there.idOf (&theirs));

    // The other program stops ticking (it hangs or quit without cleaning up).
    const auto lastBeat = fileStamp();
    // This is the edge: one millisecond short of freshMs after the last beat, the foreign file
    // still counts as fresh.
    nowMs = lastBeat + Timing::freshMs - 1;
    here.tick();
    EXPECT_FALSE (here.status().ownedHere);
    EXPECT_EQ (here.status().foreignOwner, "Organ");

    // At exactly freshMs after the stamp it counts as stale, and the tick takes the controller and
    // writes our own id.
    nowMs = lastBeat + Timing::freshMs;
    here.tick();
    EXPECT_TRUE (here.status().ownedHere);
    EXPECT_EQ (here.status().foreignOwner, "");
    EXPECT_EQ (mine.changes, std::vector<bool> { true });
    EXPECT_EQ (fileOwnerId(), here.idOf (&mine));

    // When it wakes up it finds our fresh file and gives the controller up.
    there.tick();
    EXPECT_FALSE (there.status().ownedHere);
    EXPECT_EQ (there.status().foreignOwner, "Sorvane");
    EXPECT_EQ (theirs.changes, (std::vector<bool> { true, false }));
}

TEST_F (TwoPrograms, TheOwnerRewritesTheFileAboutOnceASecond)
{
    here.addClient (&mine, "Sorvane");
    const auto start = nowMs;
    std::vector<juce::int64> stamps;
    for (int i = 0; i < 12; ++i)
    {
        advanceAndTick (Timing::tickMs);
        // A stamp is recorded only when it changes, so the vector lists the writes themselves.
        if (stamps.empty() || stamps.back() != fileStamp())
            stamps.push_back (fileStamp());
    }
    // Ticks every 300 ms: the first tick at least 1000 ms after a write rewrites.
    EXPECT_EQ (stamps, (std::vector<juce::int64> { start, start + 1200, start + 2400, start + 3600 }));
    EXPECT_EQ (fileOwnerId(), here.idOf (&mine));
}

TEST_F (TwoPrograms, RemovingTheOwningClientHandsOverToThePreferredOneWithoutLettingTheFileGoStale)
{
    RecordingClient second;
    there.addClient (&theirs, "Organ");
    // Moving exactly freshMs past their stamp makes it stale, by the edge shown in the heartbeat
    // test.
    nowMs += Timing::freshMs; // their file is stale, so we take it
    here.addClient (&mine, "Sorvane");
    here.addClient (&second, "Sorvane");
    ASSERT_EQ (fileOwnerId(), here.idOf (&mine));

    nowMs += 500;
    // The handover rewrites the file with second's id at the current time, 500 ms later, so the
    // old stamp cannot age toward stale during the handover.
    here.removeClient (&mine);
    EXPECT_EQ (second.changes, std::vector<bool> { true });
    EXPECT_EQ (fileOwnerId(), here.idOf (&second));
    EXPECT_EQ (fileStamp(), nowMs);
    // Their tick finds a fresh file naming our client, so they do not take the controller.
    there.tick();
    EXPECT_FALSE (there.status().ownedHere);

    // A client that claimed it and leaves hands it to the last remaining one.
    RecordingClient third;
    here.addClient (&third, "Sorvane");
    here.claim (&third);
    here.removeClient (&third);
    // second gets true when mine leaves, false when third claims, and true again when third is
    // removed.
    EXPECT_EQ (second.changes, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (fileOwnerId(), here.idOf (&second));
}

TEST_F (TwoPrograms, ClaimTakesItFromALiveForeignOwnerWhoLearnsAtItsNextTick)
{
    there.addClient (&theirs, "Organ");
    here.addClient (&mine, "Sorvane");
    ASSERT_FALSE (here.status().ownedHere);

    nowMs += 100;
    // A claim succeeds even though the foreign stamp is fresh, and it rewrites the file at once.
    here.claim (&mine);
    EXPECT_TRUE (here.status().ownedHere);
    EXPECT_EQ (here.status().foreignOwner, "");
    EXPECT_EQ (fileOwnerId(), here.idOf (&mine));
    EXPECT_TRUE (there.status().ownedHere); // has not looked yet

    there.tick();
    EXPECT_FALSE (there.status().ownedHere);
    EXPECT_EQ (there.status().foreignOwner, "Sorvane");
    EXPECT_EQ (theirs.changes, (std::vector<bool> { true, false }));

    // And it stays ours through both programs' ticks.
    for (int i = 0; i < 20; ++i)
        advanceAndTick (Timing::tickMs);
    EXPECT_TRUE (here.status().ownedHere);
    EXPECT_EQ (mine.changes, std::vector<bool> { true });
}

TEST_F (TwoPrograms, TheLastOwningClientLeavingFreesTheControllerAtOnce)
{
    here.addClient (&mine, "Sorvane");
    there.addClient (&theirs, "Organ");
    // Removing the last client deletes the file, so a waiting program can take the controller at
    // its next tick without waiting freshMs.
    here.removeClient (&mine);
    EXPECT_FALSE (ownerFile.exists());

    there.tick(); // no need to wait for a stale file
    EXPECT_TRUE (there.status().ownedHere);
}

TEST_F (TwoPrograms, TheLastOwningClientLeavingKeepsAClaimTheOtherProgramMadeMeanwhile)
{
    here.addClient (&mine, "Sorvane");
    there.addClient (&theirs, "Organ");
    there.claim (&theirs);
    here.removeClient (&mine); // before its tick noticed the claim

    // The file names their client, not ours, so our last client leaving does not delete it.
    ASSERT_TRUE (ownerFile.existsAsFile());
    EXPECT_EQ (fileOwnerId(), there.idOf (&theirs));
    there.tick();
    EXPECT_TRUE (there.status().ownedHere);
}

TEST_F (TwoPrograms, AStampSlightlyAheadIsFreshButOneFarInTheFutureIsStale)
{
    struct Case
    {
        juce::int64 aheadMs;
        bool taken;
    };
    // A stamp up to freshMs in the future counts as fresh, while freshMs plus 1, or a year ahead,
    // counts as stale and is taken.
    const Case cases[] = { { 1, false }, { Timing::freshMs, false }, { Timing::freshMs + 1, true },
                           { 365LL * 24 * 3600 * 1000, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.aheadMs);
        Ownership program (environment (3));
        RecordingClient client;
        writeForeignFile (nowMs + c.aheadMs);
        program.addClient (&client, "Sorvane");
        EXPECT_EQ (program.status().ownedHere, c.taken);
        EXPECT_EQ (program.status().foreignOwner, c.taken ? "" : "Organ");
        program.removeClient (&client);
    }
}

TEST_F (TwoPrograms, FilesThatNameNoOwnerLeaveTheControllerFree)
{
    const auto validStart = foreignText (nowMs);
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "empty", [] (const juce::File& f) { writeBytes (f, ""); } },
        { "one line", [] (const juce::File& f) { writeBytes (f, "feedbeef1\r\n"); } },
        { "bigger than 4 KB",
          [&] (const juce::File& f) { writeBytes (f, validStart + juce::String::repeatedString ("x", 4096)); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "unreadable",
          [&] (const juce::File& f) {
              writeBytes (f, validStart);
              ::chmod (f.getFullPathName().toRawUTF8(), 0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Mode 0 does not stop root from reading, so that case cannot be built when running as
        // root.
        if (juce::String (c.what) == "unreadable" && ::geteuid() == 0)
            continue; // root reads it anyway
        // Each case rebuilds the folder, because earlier cases leave a directory or a mode-0 file
        // at the owner path.
        folder.deleteRecursively();
        ownerFile.getParentDirectory().createDirectory();
        c.make (ownerFile);

        Ownership program (environment (3));
        RecordingClient client;
        program.addClient (&client, "Sorvane");
        EXPECT_TRUE (program.status().ownedHere);
        EXPECT_EQ (program.status().foreignOwner, "");
        program.removeClient (&client);
    }

    // Just within the limit still counts.
    folder.deleteRecursively();
    // The file is padded with a name of x characters until it is exactly maxFileBytes long. The
    // text is ASCII, so its length in characters equals its size in bytes, and the ASSERT confirms
    // that.
    const auto withoutName = (int) foreignText (nowMs, "").length();
    writeForeignFile (nowMs, juce::String::repeatedString ("x", Timing::maxFileBytes - withoutName));
    ASSERT_EQ (ownerFile.getSize(), Timing::maxFileBytes);
    here.addClient (&mine, "Sorvane");
    // A file at exactly the limit still names a fresh owner, unlike the case over the limit above.
    EXPECT_FALSE (here.status().ownedHere);
}

TEST_F (TwoPrograms, TheFileIsReplacedByRenameNeverRewrittenInPlace)
{
    here.addClient (&mine, "Sorvane");
    const auto path = ownerFile.getFullPathName();

    // Another program with the old file open keeps reading the old bytes,
    // and the name points to a new file: the write went to a sibling that
    // was renamed over the target, so the name was never missing.
    for (int beat = 0; beat < 3; ++beat)
    {
        const auto before = ownerFile.loadFileAsString();
        struct stat old;
        ASSERT_EQ (::stat (path.toRawUTF8(), &old), 0);
        juce::FileInputStream stillOpen (ownerFile);
        ASSERT_TRUE (stillOpen.openedOk());

        // Advancing a full heartbeat makes this tick write a new file.
        advanceAndTick (Timing::heartbeatMs);

        struct stat now;
        ASSERT_EQ (::stat (path.toRawUTF8(), &now), 0);
        // A new inode at the same path shows that a different file replaced the name, not that the
        // old one was rewritten.
        EXPECT_NE (now.st_ino, old.st_ino);
        // The stream opened before the beat still reads the old contents, because it holds the old
        // file.
        EXPECT_EQ (stillOpen.readEntireStreamAsString(), before);
        EXPECT_NE (ownerFile.loadFileAsString(), before);
    }
    // No temporary siblings are left behind.
    EXPECT_EQ (ownerFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (TwoPrograms, AWatcherNeverSeesTheFileMissingWhileTheOwnerBeats)
{
    here.addClient (&mine, "Sorvane");
    std::atomic<bool> done { false };
    std::atomic<int> missing { 0 };
    // The watcher polls the path without pause, so a write that removed the file before creating
    // it again would likely be caught and counted.
    std::thread watcher ([&] {
        while (! done)
            if (! ownerFile.existsAsFile())
                ++missing;
    });
    for (int beat = 0; beat < 50; ++beat)
    {
        // Each step is a full heartbeat, so every tick rewrites the file.
        nowMs += Timing::heartbeatMs;
        here.tick();
    }
    done = true;
    watcher.join();
    EXPECT_EQ (missing.load(), 0);
}

TEST_F (TwoPrograms, NoNotificationReachesAClientOnceItsRemovalHasReturned)
{
    // Counts every notification, and separately those that arrive after gone has been set.
    struct LeavingClient : sv::OwnershipClient
    {
        void ownershipChanged (bool) override
        {
            ++calls;
            if (gone)
                ++lateCalls;
        }
        std::atomic<bool> gone { false };
        std::atomic<int> calls { 0 }, lateCalls { 0 };
    };

    RecordingClient stays;
    LeavingClient leaving;
    here.addClient (&stays, "Sorvane");
    here.addClient (&leaving, "Sorvane");

    // Another thread hands the controller back and forth, so notifications
    // to the leaving client are in flight while it is removed.
    std::atomic<bool> done { false };
    // Alternate claims move ownership between the two clients, so each claim notifies the leaving
    // one.
    std::thread claimer ([&] {
        for (int i = 0; ! done && i < 100000; ++i)
            here.claim (i % 2 == 0 ? static_cast<sv::OwnershipClient*> (&leaving) : &stays);
    });
    // Waits until some notifications have reached the leaving client, so its removal happens while
    // claims are still going on.
    while (leaving.calls < 4)
        std::this_thread::yield();
    here.removeClient (&leaving);
    // gone is set only after removeClient has returned, so any call counted in lateCalls came
    // after the removal was complete.
    leaving.gone = true;
    done = true;
    claimer.join();
    EXPECT_EQ (leaving.lateCalls.load(), 0);
}

} // namespace
