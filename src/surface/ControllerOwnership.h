#pragma once

// Who drives the hardware controller when several instruments run at once.
//
// Inside one process every instance shares one link, which keeps a list of
// clients; exactly one of them (the owner) gets the controller. Between
// processes ownership is settled through a small owner file that names the
// owning client and is rewritten about once a second as a heartbeat: a file
// older than three seconds belongs to a program that has gone away, and the
// controller is free to take. Another program can always take it on purpose
// (claim); the loser notices at its next tick.
//
// The file, the wall clock, the random source for client ids and the tick
// counter are injected, so tests run two of these on one file with a clock
// they drive and never sleep.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

namespace sv
{

/** A user of the controller, told when it gains or loses it. */
class OwnershipClient
{
public:
    virtual ~OwnershipClient() = default;
    virtual void ownershipChanged (bool owned) = 0;
};

/** Everything the arbitration takes from the outside world. */
struct OwnershipEnvironment
{
    juce::File ownerFile;
    std::function<juce::int64()> wallClockMs;  ///< ms since 1970; compared with other programs' stamps
    std::function<std::uint32_t()> random32;   ///< for client ids
    std::function<std::uint32_t()> tickCounter; ///< appended to client ids (the program: ms since boot)
};

class ControllerOwnership
{
public:
    /** What the editor's header shows. */
    struct Status
    {
        bool ownedHere = false;
        juce::String foreignOwner; ///< the other program that owns it, when its file is fresh
    };

    struct Timing
    {
        static constexpr juce::int64 freshMs = 3000;     ///< a stamp younger than this is a live owner
        static constexpr juce::int64 heartbeatMs = 1000; ///< the owner rewrites the file this often
        static constexpr juce::int64 tickMs = 300;       ///< how often the program calls tick()
        static constexpr int maxFileBytes = 4096;        ///< a bigger owner file counts as no owner
    };

    explicit ControllerOwnership (OwnershipEnvironment environment);

    /** The program's real file, clock and random source. */
    static OwnershipEnvironment systemEnvironment();
    static juce::File defaultOwnerFile();
    static constexpr const char* programName = "Sorvane";

    void addClient (OwnershipClient* client, const juce::String& displayName);
    void removeClient (OwnershipClient* client);
    /** The client wants the controller now, even from a live owner elsewhere.
        Ignored for a client that is not (or no longer) added. */
    void claim (OwnershipClient* client);
    /** Called every Timing::tickMs by the program's timer. */
    void tick();

    Status status() const;
    /** The same, with ownedHere meaning this client owns it, read in one go. */
    Status statusOf (const OwnershipClient* client) const;
    /** The local client that owns the controller now, or null. */
    OwnershipClient* currentOwner() const;
    /** The id of the client's latest entry (empty when it has none). */
    juce::String idOf (const OwnershipClient* client) const;

    /** "<random 64-bit hex><tick hex>", both lower case without leading zeros. */
    static juce::String makeClientId (std::uint32_t randomHigh, std::uint32_t randomLow, std::uint32_t tick);

private:
    struct Entry
    {
        OwnershipClient* client = nullptr;
        juce::String id, name;
    };

    struct OwnerRecord
    {
        juce::String id, name;
        juce::int64 stampMs = 0;
    };

    struct Notification
    {
        OwnershipClient* client = nullptr;
        bool owned = false;
    };
    using Notifications = std::vector<Notification>;

    void arbitrate (bool force);
    OwnerRecord readOwnerFile() const;
    void writeOwnerFile (const juce::String& id, const juce::String& name, juce::int64 nowMs);
    void deleteOwnerFileIfOneOf (const juce::StringArray& ids);
    void setOwner (OwnershipClient* newOwner, Notifications& notes); // state lock held
    static void deliver (const Notifications& notes);

    const OwnershipEnvironment env;

    // Lock order: notifyLock, then stateLock; never the other way round.
    // notifyLock is held by every arbitration (which reads and writes the
    // file and notifies) and by removal, so a client that removeClient()
    // has returned for is never notified afterwards. It is recursive so a
    // client may call claim() from inside ownershipChanged(). stateLock
    // guards the fields below and is never held while notifying, so a
    // notified client may read status().
    std::recursive_mutex notifyLock;
    mutable std::mutex stateLock;

    std::vector<Entry> entries;
    OwnershipClient* preferred = nullptr;
    OwnershipClient* owner = nullptr;
    juce::String foreignOwnerName;
    juce::int64 lastOwnerWriteMs = 0; // guarded by notifyLock

    JUCE_DECLARE_NON_COPYABLE (ControllerOwnership)
};

} // namespace sv
