#include "model/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sv
{

namespace
{
    juce::String describeError (int errorNumber) { return juce::String (std::strerror (errorNumber)); }

    /** A short random tag; a fresh seed each time, so processes never agree by accident. */
    juce::String randomTag()
    {
        static std::atomic<unsigned> counter { 0 };
        std::random_device device;
        const auto value = ((juce::uint64) device() << 32) ^ device() ^ (juce::uint64) ::getpid() << 16 ^ counter++;
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16).getLastCharacters (12);
    }

    /** Makes the rename itself durable; a folder that cannot be synced is not an error. */
    void syncFolder (const juce::File& folder)
    {
        const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0)
        {
            ::fsync (dir);
            ::close (dir);
        }
    }
} // namespace

int renameWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // Where the file system has no such rename, a hard link does the same (it
    // never replaces) and the old name is then removed.
    if (::link (from, to) != 0)
        return -1;
    ::unlink (from);
    return 0;
}

AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile) : target (targetFile)
{
    // A file the user made read-only is never replaced behind their back
    // (renaming over it would succeed, since only the folder is written).
    struct stat existing;
    const bool exists = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0;
    if (exists && S_ISREG (existing.st_mode)
        && ((existing.st_mode & S_IWUSR) == 0 || ::access (target.getFullPathName().toRawUTF8(), W_OK) != 0))
    {
        error = describeError (EACCES);
        return;
    }

    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile (target.getFileName() + "." + randomTag() + ".tmp");
        // Exclusive and never through a link: a name that exists is simply not ours.
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = describeError (errno);
        temporary = juce::File();
        return;
    }

    // A replaced file keeps its permissions.
    if (exists && S_ISREG (existing.st_mode))
        ::fchmod (fd, existing.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (! committed)
        discard();
}

void AtomicFileWriter::fail (int errorNumber)
{
    if (! failed)
        error = describeError (errorNumber);
    failed = true;
}

void AtomicFileWriter::discard()
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }
    if (temporary != juce::File())
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        temporary = juce::File();
    }
}

bool AtomicFileWriter::write (const void* data, size_t size)
{
    if (! ok())
        return false;

    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const ssize_t written = ::pwrite (fd, bytes, size, (off_t) at);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            fail (errno);
            return false;
        }
        if (written == 0)
        {
            fail (ENOSPC);
            return false;
        }
        bytes += written;
        size -= (size_t) written;
        at += written;
        length = std::max (length, at);
    }
    return true;
}

bool AtomicFileWriter::seek (juce::int64 newPosition)
{
    if (! ok() || newPosition < 0 || newPosition > length)
        return false;
    at = newPosition;
    return true;
}

bool AtomicFileWriter::commit (bool replaceExisting)
{
    if (! ok())
    {
        discard();
        return false;
    }

    if (::fsync (fd) != 0)
        fail (errno);

    struct stat written;
    if (! failed && ::fstat (fd, &written) != 0)
        fail (errno);
    if (! failed && (juce::int64) written.st_size != length)
        fail (ENOSPC);

    if (::close (fd) != 0 && ! failed)
        fail (errno);
    fd = -1;

    // One rename: the target is either the old file or the complete new one.
    // rename() refuses to put a file over a folder, which is what we want.
    if (! failed)
    {
        const auto from = temporary.getFullPathName(), to = target.getFullPathName();
        const int result = replaceExisting ? ::rename (from.toRawUTF8(), to.toRawUTF8())
                                           : renameWithoutReplacing (from.toRawUTF8(), to.toRawUTF8());
        if (result != 0)
        {
            taken = errno == EEXIST;
            fail (errno);
        }
    }

    if (failed)
    {
        discard();
        return false;
    }

    committed = true;
    temporary = juce::File();
    syncFolder (target.getParentDirectory());
    return true;
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, juce::String* error)
{
    AtomicFileWriter writer (target);
    const bool done = writer.write (data, size) && writer.commit();
    if (! done && error != nullptr)
        *error = writer.errorText();
    return done;
}

bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& element, juce::String* error)
{
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return writeFileAtomically (target, text.getData(), text.getDataSize(), error);
}

} // namespace sv
