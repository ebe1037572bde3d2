// Moving files to the desktop's trash: records a file manager can restore
// from, names that never clash, folders made when missing, and a failed
// move that leaves the file where it was with no record behind.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "model/DesktopTrash.h"

namespace
{
class DesktopTrashTest : public testing::Test
{
protected:
    // Under the test's own HOME (TestMain gives every process a fresh one).
    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File root = home.getChildFile ("trash-test/Trash");
    juce::File documents = home.getChildFile ("docs");
    sv::DesktopTrash trash { root };
    // 14 December 2026, 09:05:03 local time
    juce::Time when { 2026, 11, 14, 9, 5, 3, 0, true };

    void SetUp() override
    {
        root.getParentDirectory().deleteRecursively();
        documents.deleteRecursively();
        ASSERT_TRUE (documents.createDirectory().wasOk());
    }

    juce::File makeFile (const juce::String& name, const juce::String& content = "patch")
    {
        auto file = documents.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }

    int records() const { return root.getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles); }
};

TEST_F (DesktopTrashTest, MissingFoldersAreMadeAndTheRecordTellsWhereAndWhen)
{
    const auto file = makeFile ("Warm Tines.svpatch", "warm");
    ASSERT_FALSE (root.exists());

    const auto trashed = trash.moveToTrash (file, when);

    EXPECT_EQ (trashed, root.getChildFile ("files/Warm Tines.svpatch"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trashed.loadFileAsString(), "warm");
    const auto record = root.getChildFile ("info/Warm Tines.svpatch.trashinfo");
    EXPECT_EQ (record.loadFileAsString(),
               "[Trash Info]\nPath=" + file.getFullPathName().replace (" ", "%20")
                   + "\nDeletionDate=2026-12-14T09:05:03\n");
    EXPECT_EQ (records(), 1); // no temporary file left beside it

    struct stat info {};
    ASSERT_EQ (::stat (root.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (DesktopTrashTest, PathsAreEscapedAsInAUrl)
{
    EXPECT_EQ (sv::DesktopTrash::escapePath ("/home/ana/My Keys/50% \"mix\"#1?.svpatch"),
               "/home/ana/My%20Keys/50%25%20%22mix%22%231%3F.svpatch");
    EXPECT_EQ (sv::DesktopTrash::escapePath (juce::String (juce::CharPointer_UTF8 ("/p/caf\xc3\xa9"))), "/p/caf%C3%A9");
    EXPECT_EQ (sv::DesktopTrash::escapePath ("/a-b_c.d!~*'()"), "/a-b_c.d!~*'()");
}

TEST_F (DesktopTrashTest, NamesTakenInInfoOrFilesAreNeverReused)
{
    // One record without a file, one file without a record, as crashes and
    // other programs leave them.
    ASSERT_TRUE (root.getChildFile ("info").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("files").createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("info/Song.svpatch.trashinfo").replaceWithText ("orphan"));
    ASSERT_TRUE (root.getChildFile ("files/Song.2.svpatch").replaceWithText ("older"));

    const auto first = trash.moveToTrash (makeFile ("Song.svpatch", "first"), when);
    const auto second = trash.moveToTrash (makeFile ("Song.svpatch", "second"), when);

    EXPECT_EQ (first, root.getChildFile ("files/Song.3.svpatch"));
    EXPECT_EQ (second, root.getChildFile ("files/Song.4.svpatch"));
    EXPECT_EQ (first.loadFileAsString(), "first");
    EXPECT_EQ (root.getChildFile ("files/Song.2.svpatch").loadFileAsString(), "older");
    EXPECT_EQ (root.getChildFile ("info/Song.svpatch.trashinfo").loadFileAsString(), "orphan");
    EXPECT_TRUE (root.getChildFile ("info/Song.4.svpatch.trashinfo").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("info/Song.2.svpatch.trashinfo").exists());
}

TEST_F (DesktopTrashTest, AFailedMoveLeavesTheFileAndNoRecord)
{
    // A file that is already gone.
    EXPECT_EQ (trash.moveToTrash (documents.getChildFile ("Gone.svpatch"), when), juce::File());
    EXPECT_EQ (records(), 0);

    // A trash that cannot be made: a plain file where its folder belongs.
    ASSERT_TRUE (root.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (root.replaceWithText ("not a folder"));
    const auto file = makeFile ("Kept.svpatch", "kept");
    EXPECT_EQ (trash.moveToTrash (file, when), juce::File());
    EXPECT_EQ (file.loadFileAsString(), "kept");
}

TEST_F (DesktopTrashTest, AFileOnAnotherFileSystemStaysWithItsRecordRemoved)
{
    // The record is written, then the rename cannot cross file systems.
    const juce::File otherRoot ("/dev/shm/sorvane-trash-" + juce::String (::getpid()));
    struct stat a {}, b {};
    if (::stat ("/dev/shm", &a) != 0 || ::stat (home.getFullPathName().toRawUTF8(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    const auto file = makeFile ("Kept.svpatch", "kept");
    const sv::DesktopTrash elsewhere (otherRoot.getChildFile ("Trash"));
    EXPECT_EQ (elsewhere.moveToTrash (file, when), juce::File());

    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_EQ (otherRoot.getChildFile ("Trash/info").getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (otherRoot.getChildFile ("Trash/files").getNumberOfChildFiles (juce::File::findFiles), 0);
    otherRoot.deleteRecursively();
}

TEST_F (DesktopTrashTest, TheDefaultRootFollowsXdgDataHome)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ::setenv ("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ (sv::DesktopTrash::defaultRoot(), juce::File ("/srv/data/Trash"));
    ::setenv ("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored
    EXPECT_EQ (sv::DesktopTrash::defaultRoot(), home.getChildFile (".local/share/Trash"));
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (sv::DesktopTrash::defaultRoot(), home.getChildFile (".local/share/Trash"));
    if (saved.isNotEmpty())
        ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}
} // namespace
