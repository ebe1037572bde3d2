#include "surface/ControllerOwnership.h"

#include <algorithm>
#include <random>

#include "model/AtomicFile.h"

namespace sv
{

namespace
{
    juce::String lowerHex (std::uint64_t value)
    {
        static constexpr char digits[] = "0123456789abcdef";
        char text[17];
        int at = 16;
        text[at] = 0;
        do
        {
            text[--at] = digits[value & 15];
            value >>= 4;
        } while (value != 0);
        return juce::String (text + at);
    }

    /** Lines split at LF with a CR before it dropped; a final line break ends
        the last line rather than starting an empty one. */
    juce::StringArray linesOf (const juce::String& text)
    {
        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        if (text.endsWithChar ('\n'))
            lines.remove (lines.size() - 1);
        for (auto& line : lines)
            if (line.endsWithChar ('\r'))
                line = line.dropLastCharacters (1);
        return lines;
    }
} // namespace

ControllerOwnership::ControllerOwnership (OwnershipEnvironment environment) : env (std::move (environment)) {}

juce::File ControllerOwnership::defaultOwnerFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Ferncastle Studio")
        .getChildFile ("Brinevale Controller")
        .getChildFile ("owner.txt");
}

OwnershipEnvironment ControllerOwnership::systemEnvironment()
{
    OwnershipEnvironment environment;
    environment.ownerFile = defaultOwnerFile();
    environment.wallClockMs = [] { return juce::Time::currentTimeMillis(); };
    // A fresh device draw each time: two programs started together never agree.
    environment.random32 = [] { return (std::uint32_t) std::random_device()(); };
    environment.tickCounter = [] { return (std::uint32_t) juce::Time::getMillisecondCounter(); };
    return environment;
}

juce::String ControllerOwnership::makeClientId (std::uint32_t randomHigh, std::uint32_t randomLow, std::uint32_t tick)
{
    return lowerHex (((std::uint64_t) randomHigh << 32) | randomLow) + lowerHex (tick);
}

void ControllerOwnership::addClient (OwnershipClient* client, const juce::String& displayName)
{
    std::lock_guard<std::recursive_mutex> notifying (notifyLock);
    const auto high = env.random32();
    const auto low = env.random32();
    {
        std::lock_guard<std::mutex> state (stateLock);
        entries.push_back ({ client, makeClientId (high, low, env.tickCounter()), displayName });
        if (preferred == nullptr)
            preferred = client;
    }
    arbitrate (false);
}

void ControllerOwnership::removeClient (OwnershipClient* client)
{
    std::lock_guard<std::recursive_mutex> notifying (notifyLock);
    juce::StringArray ourIds; // before removal: the file may name the leaving client
    bool wasOwner = false, preferredRemains = false;
    {
        std::lock_guard<std::mutex> state (stateLock);
        for (const auto& entry : entries)
            ourIds.add (entry.id);
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [client] (const Entry& entry) { return entry.client == client; }),
                       entries.end());
        if (preferred == client)
            preferred = entries.empty() ? nullptr : entries.back().client;
        wasOwner = owner == client;
        if (wasOwner)
            owner = nullptr;
        preferredRemains = preferred != nullptr;
    }

    if (! wasOwner)
        return;
    if (preferredRemains)
        arbitrate (true);
    else
        deleteOwnerFileIfOneOf (ourIds); // another program may take it at once
}

void ControllerOwnership::claim (OwnershipClient* client)
{
    std::lock_guard<std::recursive_mutex> notifying (notifyLock);
    {
        std::lock_guard<std::mutex> state (stateLock);
        // A claim racing with the client's own removal must not leave a
        // pointer to it behind.
        const bool registered = std::any_of (entries.begin(), entries.end(),
                                             [client] (const Entry& entry) { return entry.client == client; });
        if (! registered)
            return;
        preferred = client;
    }
    arbitrate (true);
}

void ControllerOwnership::tick()
{
    std::lock_guard<std::recursive_mutex> notifying (notifyLock);
    arbitrate (false);
}

ControllerOwnership::Status ControllerOwnership::status() const
{
    std::lock_guard<std::mutex> state (stateLock);
    return { owner != nullptr, foreignOwnerName };
}

ControllerOwnership::Status ControllerOwnership::statusOf (const OwnershipClient* client) const
{
    std::lock_guard<std::mutex> state (stateLock);
    return { client != nullptr && owner == client, foreignOwnerName };
}

OwnershipClient* ControllerOwnership::currentOwner() const
{
    std::lock_guard<std::mutex> state (stateLock);
    return owner;
}

juce::String ControllerOwnership::idOf (const OwnershipClient* client) const
{
    std::lock_guard<std::mutex> state (stateLock);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->client == client)
            return entry->id;
    return {};
}

void ControllerOwnership::arbitrate (bool force)
{
    std::vector<Entry> local;
    Entry preferredEntry;
    {
        std::lock_guard<std::mutex> state (stateLock);
        local = entries;
        for (auto entry = entries.rbegin(); entry != entries.rend() && preferred != nullptr; ++entry)
            if (entry->client == preferred)
            {
                preferredEntry = *entry;
                break;
            }
    }
    const bool hasPreferred = preferredEntry.client != nullptr;

    const auto file = readOwnerFile();
    const auto nowMs = env.wallClockMs();
    const auto ageMs = nowMs - file.stampMs;
    // A stamp up to the fresh window ahead is a live owner whose clock runs a
    // little ahead of ours. One further in the future (a clock set back, a
    // home folder shared with another machine) is stale, or it would hold
    // the controller forever.
    const bool fresh = file.id.isNotEmpty() && ageMs >= -Timing::freshMs && ageMs < Timing::freshMs;

    OwnershipClient* named = nullptr;
    for (auto entry = local.rbegin(); entry != local.rend(); ++entry)
        if (entry->id == file.id)
        {
            named = entry->client;
            break;
        }

    Notifications notes;
    OwnershipClient* newOwner = nullptr;
    juce::String foreign;

    if (hasPreferred && (force || ! fresh))
    {
        writeOwnerFile (preferredEntry.id, preferredEntry.name, nowMs);
        newOwner = preferredEntry.client;
    }
    else if (fresh && named != nullptr)
    {
        if (hasPreferred && preferredEntry.client != named)
        {
            writeOwnerFile (preferredEntry.id, preferredEntry.name, nowMs);
            newOwner = preferredEntry.client;
        }
        else
        {
            newOwner = named;
            if (nowMs - lastOwnerWriteMs >= Timing::heartbeatMs)
                writeOwnerFile (file.id, file.name, nowMs);
        }
    }
    else if (fresh)
    {
        foreign = file.name;
    }

    {
        std::lock_guard<std::mutex> state (stateLock);
        foreignOwnerName = foreign;
        setOwner (newOwner, notes);
    }
    deliver (notes);
}

void ControllerOwnership::setOwner (OwnershipClient* newOwner, Notifications& notes)
{
    if (owner == newOwner)
        return;
    if (owner != nullptr)
        notes.push_back ({ owner, false });
    owner = newOwner;
    if (owner != nullptr)
        notes.push_back ({ owner, true });
}

void ControllerOwnership::deliver (const Notifications& notes)
{
    for (const auto& note : notes)
        note.client->ownershipChanged (note.owned);
}

ControllerOwnership::OwnerRecord ControllerOwnership::readOwnerFile() const
{
    OwnerRecord record;
    if (! env.ownerFile.existsAsFile())
        return record;

    juce::FileInputStream stream (env.ownerFile);
    if (! stream.openedOk())
        return record;

    // One byte past the limit tells a file that is too big from one that fits.
    juce::MemoryBlock bytes ((size_t) Timing::maxFileBytes + 1);
    const auto got = stream.read (bytes.getData(), (int) bytes.getSize());
    if (got <= 0 || got > Timing::maxFileBytes)
        return record;

    const auto lines = linesOf (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), got));
    if (lines.size() < 2)
        return record;

    record.id = lines[0].trim();
    record.stampMs = lines[1].trim().getLargeIntValue();
    record.name = lines.size() > 2 ? lines[2].trim() : juce::String();
    return record;
}

void ControllerOwnership::writeOwnerFile (const juce::String& id, const juce::String& name, juce::int64 nowMs)
{
    // Replaced by one rename, never deleted first: another program reading
    // at the wrong moment would see no owner and take the controller.
    const auto text = id + "\r\n" + juce::String (nowMs) + "\r\n" + name + "\r\n";
    const auto folder = env.ownerFile.getParentDirectory();
    if (folder.createDirectory())
        writeFileAtomically (env.ownerFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
    lastOwnerWriteMs = nowMs; // also after a failure, so a broken disk is not retried every tick
}

void ControllerOwnership::deleteOwnerFileIfOneOf (const juce::StringArray& ids)
{
    // Re-read now: the other program may have claimed it since our last look,
    // and its fresh claim must survive.
    const auto file = readOwnerFile();
    if (file.id.isNotEmpty() && ids.contains (file.id))
        env.ownerFile.deleteFile();
}

} // namespace sv
