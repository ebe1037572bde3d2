#pragma once

// Writing a file so that its old content survives any failure: the bytes go
// to a temporary file of a unique name in the same folder, are checked to
// have reached the disk (every write complete, flushed, synced, the size as
// expected), and only then does one atomic rename put the new file in place.
// A failure at any step removes the temporary file, leaves the target
// byte-identical and is reported to the caller.
//
// The framework's own file stream cannot be used for this: it ignores short
// writes (its flush drops the result), so a nearly full disk gives a
// truncated file that looks complete. Its replace also falls back to a copy
// that empties the target when the rename fails.
//
// The temporary file is named "<target name>.<random>.tmp": unique per write,
// so two programs saving the same file never share one, and a leftover of an
// earlier crash never blocks a later save. It never matches "*.svpatch".

#include <juce_core/juce_core.h>

namespace sv
{

class AtomicFileWriter
{
public:
    /** Creates the temporary file next to the target (the folder must exist). */
    explicit AtomicFileWriter (const juce::File& target);

    /** Removes the temporary file unless commit() succeeded. */
    ~AtomicFileWriter();

    /** False when the temporary file could not be created, or a write failed. */
    bool ok() const noexcept { return fd >= 0 && ! failed; }

    /** Writes all bytes at the current position, or marks the writer failed. */
    bool write (const void* data, size_t size);

    /** Moves the write position (within what was written, or to its end). */
    bool seek (juce::int64 position);
    juce::int64 position() const noexcept { return at; }

    /** Syncs, checks the size, closes and renames over the target. After a
        failure the temporary file is gone and the target is untouched.
        With replaceExisting false the rename fails (and targetTaken() is
        true) when something of the target's name appeared meanwhile. */
    bool commit (bool replaceExisting = true);

    /** The last commit without replacing found the name taken. */
    bool targetTaken() const noexcept { return taken; }

    /** What went wrong, for messages ("No space left on device"). */
    juce::String errorText() const { return error; }

    const juce::File& getTarget() const noexcept { return target; }

private:
    void fail (int errorNumber);
    void discard();

    juce::File target, temporary;
    int fd = -1;
    bool failed = false, committed = false, taken = false;
    juce::int64 at = 0, length = 0;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (AtomicFileWriter)
};

/** An output stream onto an AtomicFileWriter, for writers that want one
    (the WAV writer); it does not own the writer. */
class AtomicFileStream : public juce::OutputStream
{
public:
    explicit AtomicFileStream (AtomicFileWriter& w) : writer (w) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { return writer.seek (newPosition); }
    juce::int64 getPosition() override { return writer.position(); }
    bool write (const void* data, size_t size) override { return writer.write (data, size); }

private:
    AtomicFileWriter& writer;
};

/** The whole content in one go. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t size, juce::String* error = nullptr);

/** Renames from to to, never replacing: -1 with errno EEXIST when the name
    is taken. */
int renameWithoutReplacing (const char* from, const char* to);

/** An element in the framework's default XML text format. */
bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& element, juce::String* error = nullptr);

} // namespace sv
