#pragma once

// Moving a file to the desktop's trash the way Linux file managers expect
// it: the freedesktop.org trash layout under $XDG_DATA_HOME/Trash (or
// ~/.local/share/Trash), where files/ holds the trashed files and info/ one
// "NAME.trashinfo" record each, telling the file manager where the file came
// from and when it was deleted, so it can be listed and restored.
//
// The framework's own move-to-trash writes no record (the file manager then
// cannot restore the file) and fails outright when the trash folders do not
// exist yet; this one creates them.
//
// Only the home trash is used: a file on another file system than the trash
// cannot be renamed into it, and the move then fails rather than copying.
// Nothing here ever deletes a file permanently.

#include <juce_core/juce_core.h>

namespace sv
{

class DesktopTrash
{
public:
    /** A trash rooted at this folder (it and its files/ and info/ folders
        are created when missing). */
    explicit DesktopTrash (juce::File root = defaultRoot());

    /** $XDG_DATA_HOME/Trash when that variable holds an absolute path,
        else ~/.local/share/Trash. */
    static juce::File defaultRoot();

    const juce::File& root() const noexcept { return trashRoot; }

    /** Moves a file into files/ after writing its info record, with `when`
        as the deletion date (local time). The record is created first and
        exclusively, reserving its name: on a clash the next name is tried
        ("Song.svpatch", "Song.2.svpatch", "Song.3.svpatch" ...). When the
        rename then fails, the record is removed again and the file stays
        where it was. Returns where the file went, or a default File on
        failure. */
    juce::File moveToTrash (const juce::File& file, juce::Time when = juce::Time::getCurrentTime()) const;

    /** The record's text for a file trashed from this absolute path. */
    static juce::String infoText (const juce::String& absolutePath, juce::Time when);

    /** A path escaped as in a URL: every byte but the unreserved characters
        and '/' written as %XX (its UTF-8 bytes, upper-case hex). */
    static juce::String escapePath (const juce::String& path);

private:
    juce::File trashRoot;
};

} // namespace sv
