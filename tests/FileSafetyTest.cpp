// Saving never destroys what is already on the disk: not on a full disk, not
// when two programs save the same patch at once, not onto a read-only file
// or a folder, and never through a temporary file another save left behind.

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UserFolderFixture.h"
#include "model/AtomicFile.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"

namespace
{
sv::PatchLibrary& library() { return sv::PatchLibrary::get(); }
juce::File folder() { return sv::PatchLibrary::userFolder(); }

/** Runs body in a child process and returns its exit status (-1 when it did
    not exit normally). With maxFileBytes > 0 no file the child writes may
    grow past that size: writes beyond it fail as on a full disk (the child
    ignores SIGXFSZ, so it sees the error instead of being killed). */
int inChildProcess (const std::function<bool()>& body, juce::int64 maxFileBytes = 0)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (maxFileBytes > 0)
        {
            ::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit { (rlim_t) maxFileBytes, (rlim_t) maxFileBytes };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        ::_exit (body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid (pid, &status, 0) != pid || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

sv::Patch patchNamed (const juce::String& name, float tone = 0.5f)
{
    sv::Patch patch;
    patch.name = name;
    patch.set (sv::local::tone, tone);
    return patch;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

class FileSafety : public sv::test::EmptyUserFolder
{
};

struct FullDiskCase
{
    const char* name;
    /** Makes the file the save must not damage; returns it. */
    juce::File (*prepare)();
    /** The save, run where the disk is full; true when it reported failure. */
    bool (*saveFails)(const juce::File& target);
};

void PrintTo (const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public FileSafety, public testing::WithParamInterface<FullDiskCase>
{
};

juce::File savedPatch()
{
    EXPECT_GE (library().saveUser (patchNamed ("Keep Me"), {}), 0);
    return folder().getChildFile ("Keep Me.svpatch");
}

juce::File settingsWithEverything()
{
    const auto file = sv::settings::defaultFile();
    EXPECT_TRUE (sv::settings::write (file, "highQuality", "0"));
    EXPECT_TRUE (sv::settings::write (file, "editorScale", "1.25"));
    return file;
}

TEST_P (FullDisk, LeavesTheFileByteIdenticalAndReportsFailure)
{
    const auto target = GetParam().prepare();
    const auto before = bytesOf (target);
    ASSERT_GT (before.getSize(), 0u);
    const auto siblings = target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);

    // A limit well below every file written here, so each save runs out of room.
    const int status = inChildProcess ([&target] { return GetParam().saveFails (target); }, 64);
    EXPECT_EQ (status, 0) << "the save did not report the failure";

    EXPECT_EQ (bytesOf (target), before);
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false), siblings)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P (
    FileSafety, FullDisk,
    testing::Values (
        FullDiskCase { "PatchOverwrite", savedPatch,
                       [] (const juce::File& t) { return library().saveUser (patchNamed ("Changed", 0.1f), t) < 0; } },
        FullDiskCase { "NewPatch", savedPatch,
                       [] (const juce::File&) { return library().saveUser (patchNamed ("Keep Me"), {}) < 0; } },
        FullDiskCase { "Settings", settingsWithEverything,
                       [] (const juce::File& t) { return ! sv::settings::write (t, "takeover", "2"); } },
        FullDiskCase { "WholeFile", savedPatch,
                       [] (const juce::File& t)
                       {
                           juce::MemoryBlock big (1 << 20, true);
                           return ! sv::writeFileAtomically (t, big.getData(), big.getSize());
                       } }),
    [] (const testing::TestParamInfo<FullDiskCase>& info) { return std::string (info.param.name); });

TEST_F (FileSafety, TwoProgramsSavingAtOnceLeaveOnlyCompletePatches)
{
    const auto shared = folder().getChildFile ("Shared.svpatch");
    ASSERT_GE (library().saveUser (patchNamed ("Shared"), shared), 0);

    // Each program overwrites the same patch and adds new ones of the same name.
    auto program = [&shared] (const char* name)
    {
        return [&shared, name]
        {
            bool ok = true;
            for (int i = 0; i < 50; ++i)
            {
                ok = library().saveUser (patchNamed (name, (float) i / 50.0f), shared) >= 0 && ok;
                if (i % 5 == 0)
                    ok = library().saveUser (patchNamed ("Fresh"), {}) >= 0 && ok;
            }
            return ok;
        };
    };
    const pid_t first = ::fork();
    if (first == 0)
        ::_exit (program ("Shared A")() ? 0 : 1);
    const int second = inChildProcess (program ("Shared B"));
    int status = 0;
    ASSERT_EQ (::waitpid (first, &status, 0), first);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (second, 0);

    int fresh = 0;
    for (const auto& file : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        ASSERT_TRUE (file.hasFileExtension ("svpatch")) << "left behind: " << file.getFileName();
        sv::Patch patch;
        ASSERT_EQ (sv::readPatchFile (file, patch), sv::PatchFileStatus::ok) << file.getFileName();
        fresh += patch.name == "Fresh" ? 1 : 0;
        if (file == shared)
        {
            EXPECT_TRUE (patch.name == "Shared A" || patch.name == "Shared B") << patch.name;
        }
    }
    EXPECT_EQ (fresh, 20) << "a new patch replaced another one";
}

TEST_F (FileSafety, NeverReplacesAFolderOrAReadOnlyFile)
{
    const auto blocker = folder().getChildFile ("In The Way.svpatch");
    ASSERT_TRUE (blocker.createDirectory());
    ASSERT_TRUE (blocker.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_EQ (library().saveUser (patchNamed ("In The Way"), blocker), -1);
    EXPECT_EQ (blocker.getChildFile ("inside").loadFileAsString(), "kept");

    const auto settings = sv::settings::defaultFile();
    settings.deleteFile();
    ASSERT_TRUE (settings.createDirectory());
    EXPECT_FALSE (sv::settings::write (settings, "takeover", "0"));
    EXPECT_TRUE (settings.isDirectory());

    const auto readOnly = sv::test::freshFolder().getChildFile ("render.wav");
    ASSERT_TRUE (readOnly.replaceWithText ("old take"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_FALSE (sv::writeFileAtomically (readOnly, "new", 3));
    EXPECT_EQ (readOnly.loadFileAsString(), "old take");

    // Nothing of the failed writes is left anywhere.
    for (const auto& place : { folder(), settings.getParentDirectory(), readOnly.getParentDirectory() })
        for (const auto& file : place.findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_FALSE (file.getFileName().endsWith (".tmp")) << file.getFullPathName();
    settings.deleteRecursively();
}

TEST_F (FileSafety, AReplacedFileKeepsItsPermissions)
{
    const auto target = savedPatch();
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_GE (library().saveUser (patchNamed ("Keep Me", 0.9f), target), 0);
    struct stat info;
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);
}
} // namespace
