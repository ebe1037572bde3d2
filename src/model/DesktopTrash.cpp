#include "model/DesktopTrash.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/AtomicFile.h"

namespace sv
{

namespace
{
/** The trash is private to its user (0700), as other programs create it. */
bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** "Song.svpatch" for attempt 1, then "Song.2.svpatch", "Song.3.svpatch" ... */
juce::String trashName (const juce::File& file, int attempt)
{
    if (attempt <= 1)
        return file.getFileName();
    return file.getFileNameWithoutExtension() + "." + juce::String (attempt) + file.getFileExtension();
}

// Enough for any real clash; a trash with this many copies of one name is
// not worth probing further.
constexpr int kMaxAttempts = 1000;
} // namespace

DesktopTrash::DesktopTrash (juce::File root) : trashRoot (std::move (root)) {}

juce::File DesktopTrash::defaultRoot()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::String DesktopTrash::escapePath (const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String out;
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                          || juce::CharPointer_ASCII ("-_.!~*'()/").indexOf ((juce::juce_wchar) c) >= 0;
        if (keep)
            out << (char) c;
        else
            out << '%' << hex[c >> 4] << hex[c & 15];
    }
    return out;
}

juce::String DesktopTrash::infoText (const juce::String& absolutePath, juce::Time when)
{
    return "[Trash Info]\nPath=" + escapePath (absolutePath) + "\nDeletionDate="
           + when.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

juce::File DesktopTrash::moveToTrash (const juce::File& file, juce::Time when) const
{
    if (! file.exists() || trashRoot == juce::File())
        return {};

    const auto files = trashRoot.getChildFile ("files");
    const auto info = trashRoot.getChildFile ("info");
    if (! trashRoot.getParentDirectory().createDirectory().wasOk() || ! makeFolder (trashRoot)
        || ! makeFolder (files) || ! makeFolder (info))
        return {};

    const auto text = infoText (file.getFullPathName(), when).toStdString();
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt)
    {
        const auto name = trashName (file, attempt);
        const auto record = info.getChildFile (name + ".trashinfo");

        // The record reserves the name: written whole to a temporary file,
        // then renamed into place only when no record of that name exists.
        AtomicFileWriter writer (record);
        if (! writer.write (text.data(), text.size()))
            return {};
        if (! writer.commit (false))
        {
            if (writer.targetTaken())
                continue;
            return {};
        }

        const auto target = files.getChildFile (name);
        if (renameWithoutReplacing (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return target;

        const int error = errno;
        ::unlink (record.getFullPathName().toRawUTF8());
        if (error != EEXIST)
            return {}; // another file system, no permission, the file gone: it stays where it was
        // A file of that name sits in files/ without a record: leave it, try the next name.
    }
    return {};
}

} // namespace sv
