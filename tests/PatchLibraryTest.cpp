// The patch library: lookups, search, the user folder (listing, order,
// saving, failed saves, hostile names) and bad files of every kind.

#include <cctype>
#include <cmath>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UserFolderFixture.h"
#include "model/PatchLibrary.h"

namespace
{
using sv::Patch;
// Every helper and test goes through this one library instance, so a save or rescan made in one
// call is seen by every later lookup in the same test.
sv::PatchLibrary& library() { return sv::PatchLibrary::get(); }

} // namespace

// The empty subclass gives the test suite the name PatchLibrary, while folder() and the starting
// state of the user folder come from EmptyUserFolder.
class PatchLibrary : public sv::test::EmptyUserFolder
{
};

namespace
{
/** A complete patch file text with the given name and a few set rows. */
juce::String patchText (const juce::String& name, float engine = 1.0f)
{
    // The text is produced by patchToXml rather than written by hand, so it matches what the
    // library itself writes, including the category attribute that the Claims case later rewrites.
    Patch patch;
    patch.name = name;
    patch.category = sv::kUserCategory;
    // The engine default of 1.0 differs from a fresh patch's 0.0, so tests can tell a loaded user
    // patch from a blank copy by this value.
    patch.set (sv::indexOfId ("u_engine"), engine);
    patch.set (sv::indexOfId ("u_tn_bell"), 0.8f);
    return sv::patchToXml (patch)->toString();
}

juce::File writePatchFile (const juce::File& file, const juce::String& name)
{
    // Creating the parent first lets callers write into paths that do not exist yet, such as
    // Sub/Nested.svpatch or a file inside a folder named like a temporary.
    file.getParentDirectory().createDirectory();
    // This is an EXPECT rather than an ASSERT because the helper returns a value, and an ASSERT
    // can only be used in functions returning void.
    EXPECT_TRUE (file.replaceWithText (patchText (name)));
    return file;
}

std::vector<juce::String> userNames()
{
    // Names are collected in the library's list order, so comparing this vector also checks the
    // sort order.
    std::vector<juce::String> names;
    for (int i = 0; i < library().count (sv::kUserCategory); ++i)
        names.push_back (library().name (sv::kUserCategory, i));
    return names;
}

/** Every value of every user patch obeys the storing rule; names are within the cut. */
void expectUserPatchesSane()
{
    // The lock is held while the user vector is walked directly, so a concurrent rescan cannot
    // change it during the loop.
    const juce::ScopedLock sl (library().lock);
    const auto& rows = sv::params();
    for (const auto& patch : library().user)
    {
        EXPECT_EQ (patch.category, sv::kUserCategory);
        EXPECT_FALSE (patch.factory);
        // kPatchNameLength is the cut that the save tests expect to be 40 characters.
        EXPECT_LE (patch.name.length(), sv::kPatchNameLength);
        for (int i = 0; i < sv::kNumParams; ++i)
        {
            const float v = patch.values[(size_t) i];
            // ASSERT leaves this helper at the first bad value, and the message carries the file
            // name and the parameter id to locate it.
            ASSERT_TRUE (std::isfinite (v)) << patch.file.getFileName() << " " << rows[(size_t) i].id;
            // A stored value must be a fixed point of sanitise: sanitising it again changes
            // nothing, so nothing out of range or unrounded was kept.
            ASSERT_EQ (v, sv::sanitise (rows[(size_t) i], v)) << patch.file.getFileName() << " " << rows[(size_t) i].id;
        }
    }
}

std::vector<std::pair<int, int>> hitsOf (const juce::String& query)
{
    // Search hits are reduced to (category, index) pairs so that whole result lists can be
    // compared with EXPECT_EQ.
    std::vector<std::pair<int, int>> hits;
    for (auto& hit : library().search (query))
        hits.emplace_back (hit.category, hit.index);
    return hits;
}
} // namespace

//==============================================================================
// Lookups

TEST_F (PatchLibrary, CountsPerCategory)
{
    // Each factory category holds exactly 16 patches, and the user category starts empty in this
    // fixture.
    for (int category = 0; category < sv::kNumFactoryCategories; ++category)
        EXPECT_EQ (library().count (category), 16) << category;
    EXPECT_EQ (library().count (sv::kUserCategory), 0);
    // Categories outside 0..7 count as empty rather than failing; 8 is one past the user category.
    EXPECT_EQ (library().count (-1), 0);
    EXPECT_EQ (library().count (8), 0);

    writePatchFile (folder().getChildFile ("a.svpatch"), "A");
    // Counts only change after rescanUser, since writing a file alone does not update the list.
    library().rescanUser();
    EXPECT_EQ (library().count (sv::kUserCategory), 1);
}

TEST_F (PatchLibrary, CopyAndNameOutOfRange)
{
    for (auto name : { "One", "Two", "Three" })
        writePatchFile (folder().getChildFile (juce::String (name) + ".svpatch"), name);
    library().rescanUser();
    ASSERT_EQ (library().count (sv::kUserCategory), 3);

    struct Case
    {
        int category, index;
        const char* copyName; // name of copy()
        const char* name;     // name()
    };
    // Out-of-range user or category indices copy a fresh INIT patch and give an empty name, while
    // a factory index is clamped only for copy, so 99 and -4 reach the last and first patch of
    // category 2.
    const Case cases[] = {
        { 7, 0, "One", "One" },
        { 7, 5, "INIT", "" },          // user index out of range: a fresh patch
        { 7, -1, "INIT", "" },
        { 2, 99, "Brake Lights", "" }, // factory index clamps for copy, not for name
        { 2, -4, "Marathon", "" },
        { 0, 0, "Key Largo", "Key Largo" },
        { 6, 15, "Last Ferry", "Last Ferry" },
        { 8, 0, "INIT", "" },
        { -1, 0, "INIT", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "(" << c.category << ", " << c.index << ")");
        const auto copy = library().copy (c.category, c.index);
        EXPECT_EQ (copy.name, c.copyName);
        EXPECT_EQ (library().name (c.category, c.index), c.name);
    }

    // A fresh patch keeps the default engine of 0.0, which shows it is not a copy of a user file
    // written with 1.0.
    const auto fresh = library().copy (7, 5);
    EXPECT_EQ (fresh.values[(size_t) sv::indexOfId ("u_engine")], 0.0f);
    EXPECT_FALSE (fresh.factory);
    // A clamped factory copy is still marked as factory.
    EXPECT_TRUE (library().copy (2, 99).factory);
}

TEST_F (PatchLibrary, SearchMatchesEveryTokenAcrossNameCategoryAndBlurb)
{
    writePatchFile (folder().getChildFile ("sunset.svpatch"), "Sunset Pad");
    writePatchFile (folder().getChildFile ("reed.svpatch"), "My Reed Ballad");
    library().rescanUser();
    ASSERT_EQ (library().count (7), 2);
    // The position of Sunset Pad is read back rather than assumed, so the expected hits do not
    // depend on the sort.
    const int sunset = library().name (7, 0) == "Sunset Pad" ? 0 : 1;

    // Two words that only meet in the name plus its category blurb.
    EXPECT_EQ (hitsOf ("reed ballad"), (std::vector<std::pair<int, int>> { { 1, 15 }, { 7, 1 - sunset } }));
    // Case and runs of spaces do not change the result, so tokens are split on whitespace and
    // compared without case.
    EXPECT_EQ (hitsOf ("  REED    Ballad "), hitsOf ("reed ballad"));
    // A category name finds the whole category.
    const auto tortugas = hitsOf ("tortugas");
    // The category name alone matches all 16 patches of category 6, returned in index order.
    ASSERT_EQ (tortugas.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (tortugas[(size_t) i], std::make_pair (6, i));
    // A blurb word: "your own" belongs to the user category only.
    EXPECT_EQ (hitsOf ("your own").size(), 2u);
    // Factory first, then the user's.
    EXPECT_EQ (hitsOf ("sunset"), (std::vector<std::pair<int, int>> { { 3, 9 }, { 7, sunset } }));
    // A word that no entry contains gives no hits at all.
    EXPECT_TRUE (hitsOf ("zzzz").empty());
    // Every token has to match the same entry, so two words that never meet in one patch return
    // nothing.
    EXPECT_TRUE (hitsOf ("clav xylophone").empty());

    // No tokens: everything, factory categories in order, then the user list.
    for (auto query : { "", "   " })
    {
        const auto all = hitsOf (query);
        // 114 = 7 factory categories × 16 + 2 user patches; index 16 starts category 1, 111 ends
        // category 6, and 112 and 113 are the user list.
        ASSERT_EQ (all.size(), 114u);
        EXPECT_EQ (all.front(), std::make_pair (0, 0));
        EXPECT_EQ (all[16], std::make_pair (1, 0));
        EXPECT_EQ (all[111], std::make_pair (6, 15));
        EXPECT_EQ (all[112], std::make_pair (7, 0));
        EXPECT_EQ (all[113], std::make_pair (7, 1));
    }
}

//==============================================================================
// The user folder

TEST_F (PatchLibrary, UserFolderIsUnderTheDocumentsFolder)
{
    // The expected path is built from the test home folder, so folder() is checked against a fixed
    // layout under Documents instead of against itself.
    const auto expected = sv::test::home().getChildFile ("Documents/Ferncastle Studio/Sorvane/User Patches");
    EXPECT_EQ (folder().getFullPathName(), expected.getFullPathName());
}

TEST_F (PatchLibrary, ListsInNaturalCaseBlindOrder)
{
    // File names x1 to x5 follow write order, so the listed order can only come from the patch
    // names.
    writePatchFile (folder().getChildFile ("x1.svpatch"), "Pad 10");
    writePatchFile (folder().getChildFile ("x2.svpatch"), "pad 2");
    writePatchFile (folder().getChildFile ("x3.svpatch"), "Pad 1");
    writePatchFile (folder().getChildFile ("x4.svpatch"), "Organ");
    writePatchFile (folder().getChildFile ("x5.svpatch"), "bass");
    library().rescanUser();
    // The sort ignores case (bass before Organ) and compares digit runs as numbers, so Pad 1 < pad
    // 2 < Pad 10.
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "bass", "Organ", "Pad 1", "pad 2", "Pad 10" }));
}

TEST_F (PatchLibrary, ReadsOnlyPatchFilesDirectlyInTheFolder)
{
    const auto good = writePatchFile (folder().getChildFile ("Good.svpatch"), "Good");
    // Files with other extensions, temporaries, backups, files in subfolders and a folder whose
    // name ends in .svpatch must all be left out.
    writePatchFile (folder().getChildFile ("Other.xml"), "Xml");
    writePatchFile (folder().getChildFile ("Left.svpatch.tmp"), "Temporary");
    writePatchFile (folder().getChildFile ("Sub/Nested.svpatch"), "Nested");
    writePatchFile (folder().getChildFile ("Upper.SVPATCH.bak"), "Backup");
    folder().getChildFile ("Folder.svpatch").createDirectory();
    // The category in the file does not matter: every user file is "My Keys".
    folder().getChildFile ("Claims.svpatch")
        .replaceWithText (patchText ("Claims").replace ("category=\"My Keys\"", "category=\"Key Largo\""));

    const auto before = library().getRevision();
    library().rescanUser();
    // Each rescan raises the revision by exactly one.
    EXPECT_EQ (library().getRevision(), before + 1);

    // Only the two plain .svpatch files are listed, sorted as Claims then Good.
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "Claims", "Good" }));
    const auto copy = library().copy (7, 1);
    // Index 1 is Good after the sort, and its copy carries the file it was read from.
    EXPECT_EQ (copy.file, good);
    EXPECT_EQ (copy.category, 7);
    EXPECT_FALSE (copy.factory);
    EXPECT_EQ (copy.values[(size_t) sv::indexOfId ("u_engine")], 1.0f);
    // Claims says Key Largo in its file, yet it is listed under category 7.
    EXPECT_EQ (library().copy (7, 0).category, 7);
}

TEST_F (PatchLibrary, MissingFolderIsAnEmptyUserCategory)
{
    writePatchFile (folder().getChildFile ("a.svpatch"), "A");
    library().rescanUser();
    ASSERT_EQ (library().count (7), 1);
    // Removing the whole folder while patches are listed must not break the next rescan.
    folder().deleteRecursively();
    library().rescanUser();
    // The earlier entry is dropped and the user category becomes empty.
    EXPECT_EQ (library().count (7), 0);
    EXPECT_FALSE (folder().exists()); // only saving creates it
}

TEST_F (PatchLibrary, UserIndexOfFileIgnoresCase)
{
    const auto a = writePatchFile (folder().getChildFile ("Alpha.svpatch"), "Alpha");
    const auto b = writePatchFile (folder().getChildFile ("Beta.svpatch"), "Beta");
    library().rescanUser();
    EXPECT_EQ (library().userIndexOfFile (a), 0);
    EXPECT_EQ (library().userIndexOfFile (b), 1);
    // The path is upper-cased, yet it still finds Beta, so file matching ignores case.
    EXPECT_EQ (library().userIndexOfFile (juce::File (b.getFullPathName().toUpperCase())), 1);
    EXPECT_EQ (library().userIndexOfFile (folder().getChildFile ("Gamma.svpatch")), -1);
    // A default-constructed File, like a missing one, gives -1.
    EXPECT_EQ (library().userIndexOfFile (juce::File()), -1);
}

//==============================================================================
// Saving

TEST_F (PatchLibrary, SavesANewFileNamedAfterThePatchAndListsIt)
{
    Patch patch;
    patch.name = "Warm Keys";
    patch.category = 2; // saved patches always become "My Keys"
    patch.set (sv::indexOfId ("u_tn_bell"), 0.9f);

    // An empty target means a new file, and the return value is the patch's index in the refreshed
    // user list.
    const int index = library().saveUser (patch, {});
    ASSERT_EQ (index, 0);
    const auto file = folder().getChildFile ("Warm Keys.svpatch");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (library().copy (7, index).file, file);
    EXPECT_EQ (library().copy (7, index).values[(size_t) sv::indexOfId ("u_tn_bell")], 0.9f);
    // The file records My Keys even though the patch said category 2.
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("category"), "My Keys");
    // No Warm Keys.svpatch.tmp is left next to the saved file.
    EXPECT_FALSE (folder().getChildFile ("Warm Keys.svpatch.tmp").exists());

    // The same name again makes a second, numbered file; both are listed.
    const int second = library().saveUser (patch, {});
    ASSERT_GE (second, 0);
    EXPECT_EQ (library().count (7), 2);
    const auto secondFile = library().copy (7, second).file;
    EXPECT_NE (secondFile, file);
    EXPECT_EQ (secondFile.getParentDirectory(), folder());
    EXPECT_TRUE (secondFile.getFileName().startsWith ("Warm Keys")) << secondFile.getFileName();
    EXPECT_TRUE (secondFile.getFileName().containsAnyOf ("0123456789")) << secondFile.getFileName();
}

TEST_F (PatchLibrary, SavingOntoAnExistingTargetReplacesItsContentAndKeepsItsName)
{
    Patch patch;
    patch.name = "First";
    const int index = library().saveUser (patch, {});
    ASSERT_GE (index, 0);
    const auto file = library().copy (7, index).file;

    patch.name = "Renamed";
    patch.set (sv::indexOfId ("u_engine"), 3.0f);
    // Passing the existing file as the target replaces that file instead of making one named after
    // the new patch name.
    const int again = library().saveUser (patch, file);
    ASSERT_EQ (again, 0);
    EXPECT_EQ (library().count (7), 1);
    EXPECT_EQ (library().copy (7, 0).file, file); // still "First.svpatch"
    EXPECT_EQ (library().name (7, 0), "Renamed");
    EXPECT_EQ (library().copy (7, 0).values[(size_t) sv::indexOfId ("u_engine")], 3.0f);
    // Exactly one entry in the folder: no copy and no temporary stayed behind.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PatchLibrary, SavedNamesAreCutToFortyCharacters)
{
    Patch patch;
    // 12 repeats of five letters make 60 characters, and only the first 40 are kept.
    patch.name = juce::String::repeatedString ("abcde", 12);
    const int index = library().saveUser (patch, {});
    ASSERT_GE (index, 0);
    EXPECT_EQ (library().name (7, index), patch.name.substring (0, 40));
}

class PatchLibraryNames : public PatchLibrary, public testing::WithParamInterface<juce::String>
{
};

TEST_P (PatchLibraryNames, NoNameWritesOutsideTheUserFolder)
{
    // Watch the folders around the user folder: nothing may appear there.
    const auto parent = folder().getParentDirectory();
    const auto home = sv::test::home();
    // The parent is counted recursively and home only at its top level, so a file escaping by ..
    // or an absolute path would raise one of these counts.
    const auto parentBefore = parent.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    const auto homeBefore = home.findChildFiles (juce::File::findFilesAndDirectories, false).size();

    Patch patch;
    patch.name = GetParam();
    const int index = library().saveUser (patch, {});
    ASSERT_GE (index, 0) << patch.name;

    const auto file = library().copy (7, index).file;
    // The saved file lands directly in folder() whatever the name holds, and its file name has no
    // leading dot and no path separators.
    EXPECT_EQ (file.getParentDirectory(), folder()) << file.getFullPathName();
    EXPECT_TRUE (file.getFileName().endsWith (".svpatch"));
    EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFileName();
    EXPECT_FALSE (file.getFileName().containsAnyOf ("/\\")) << file.getFileName();
    // The stored patch name is the given name cut to 40 characters, even when the file name had to
    // differ from it.
    EXPECT_EQ (library().name (7, index), patch.name.substring (0, 40));
    EXPECT_EQ (folder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
    // The parent tree grows by exactly one entry, the file counted inside folder() just above.
    EXPECT_EQ (parent.findChildFiles (juce::File::findFilesAndDirectories, true).size(), parentBefore + 1);
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false).size(), homeBefore);
}

// The names cover path separators, dot-only names, an embedded NUL, control characters, empty and
// blank names, reserved Windows characters and non-ASCII text; the cases are numbered Name0, Name1
// and so on because these strings are not valid test names.
INSTANTIATE_TEST_SUITE_P (PatchLibrary, PatchLibraryNames,
                          testing::Values (juce::String ("AC/DC Keys"), juce::String ("../../../evil"),
                                           juce::String (".."), juce::String ("."), juce::String ("....."),
                                           juce::String ("/etc/passwd"), juce::String ("..\\..\\win"),
                                           juce::String ("a") + juce::String::charToString (0) + "../b",
                                           juce::String ("tab\there\nnewline"), juce::String (""), juce::String ("   "),
                                           juce::String ("<>:\"|?*"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x98\x80")),
                          [] (const testing::TestParamInfo<juce::String>& info) { return "Name" + std::to_string (info.index); });

struct BlockedSave
{
    // Used both as the test-name suffix and in the skip message.
    const char* name;
    // Makes the save impossible; returns false when this system cannot simulate it.
    bool (*block) (const juce::File& target);
    // When true, the test also expects a save to a new file to fail.
    bool newFilesToo; // no new patch can be made either
};

// Without this PrintTo, gtest would print the struct as raw bytes in failure messages.
void PrintTo (const BlockedSave& c, std::ostream* os) { *os << c.name; }

class PatchLibraryFailedSaves : public PatchLibrary, public testing::WithParamInterface<BlockedSave>
{
};

TEST_P (PatchLibraryFailedSaves, ReturnMinusOneAndLeaveTheExistingFileUntouched)
{
    Patch patch;
    patch.name = "Keep Me";
    // The file is created while the folder is still writable, and its bytes are kept to prove
    // later that a failed save changed nothing.
    ASSERT_GE (library().saveUser (patch, {}), 0);
    const auto target = folder().getChildFile ("Keep Me.svpatch");
    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));

    // A false return means this system cannot produce the failure, so the case is skipped rather
    // than passed.
    if (! GetParam().block (target))
        GTEST_SKIP() << "cannot simulate this failure here: " << GetParam().name
                     << " (permissions do not bind the root user)";

    patch.name = "Changed";
    patch.set (sv::indexOfId ("u_engine"), 4.0f);
    // A blocked save reports -1 instead of a list index.
    EXPECT_EQ (library().saveUser (patch, target), -1);
    if (GetParam().newFilesToo)
    {
        EXPECT_EQ (library().saveUser (patch, {}), -1);
    }

    juce::MemoryBlock after;
    // The file on disk must be byte for byte what it was before the failed attempt.
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, before);
    library().rescanUser();
    // After a rescan the entry for the target still carries its old name, so no half-written
    // content was read back.
    EXPECT_EQ (library().name (7, library().userIndexOfFile (target)), "Keep Me");
}

bool folderReadOnly (const juce::File& target)
{
    // 0555 removes write permission from the user folder for everyone.
    chmod (target.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
    // Root writes anyway; then this case cannot be simulated.
    auto probe = target.getSiblingFile ("probe");
    // If the probe file can still be created, the folder restriction had no effect, as for root,
    // so it is deleted and the case reports false.
    if (probe.create().wasOk())
    {
        probe.deleteFile();
        return false;
    }
    return true;
}

// Returns whether chmod succeeded; there is no probe here, so the test relies on saveUser itself
// refusing a target without write permission.
bool patchReadOnly (const juce::File& target)
{
    // A patch the user protected is not replaced, even though its folder allows it.
    return chmod (target.getFullPathName().toRawUTF8(), 0444) == 0;
}

// A read-only folder blocks new files as well, while a read-only patch only blocks replacing that
// one file.
INSTANTIATE_TEST_SUITE_P (PatchLibrary, PatchLibraryFailedSaves,
                          testing::Values (BlockedSave { "ReadOnlyFolder", folderReadOnly, true },
                                           BlockedSave { "ReadOnlyPatch", patchReadOnly, false }),
                          [] (const testing::TestParamInfo<BlockedSave>& info) { return std::string (info.param.name); });

TEST_F (PatchLibrary, LeftoverTemporariesNeverBlockASave)
{
    Patch patch;
    patch.name = "Keep Me";
    ASSERT_GE (library().saveUser (patch, {}), 0);
    const auto target = folder().getChildFile ("Keep Me.svpatch");

    // What a crash mid-save could leave: temporaries as files and as folders.
    writePatchFile (target.getSiblingFile (target.getFileName() + ".tmp").getChildFile ("x"), "x");
    writePatchFile (folder().getChildFile ("Changed.svpatch.tmp").getChildFile ("x"), "x");
    writePatchFile (target.getSiblingFile (target.getFileName() + ".0123456789ab.tmp"), "x");

    patch.name = "Changed";
    // Both replacing the target and creating a new file must still succeed despite those
    // leftovers.
    EXPECT_GE (library().saveUser (patch, target), 0);
    EXPECT_GE (library().saveUser (patch, {}), 0);
    EXPECT_EQ (library().name (7, library().userIndexOfFile (target)), "Changed");
    // Two patches are listed: the leftovers end in .tmp or sit in subfolders, so they are not read
    // as patches.
    EXPECT_EQ (library().count (7), 2);
}

TEST_F (PatchLibrary, SaveFailsCleanlyWhenTheFolderCannotBeMade)
{
    folder().deleteRecursively();
    // A plain file in place of the folder makes creating the folder impossible.
    ASSERT_TRUE (folder().replaceWithText ("a file where the folder should be"));
    Patch patch;
    patch.name = "Nowhere";
    EXPECT_EQ (library().saveUser (patch, {}), -1);
    // The failed save left the blocking file's text as it was.
    EXPECT_EQ (folder().loadFileAsString(), "a file where the folder should be");
    // The file is removed so the folder path is free again.
    folder().deleteFile();
}

//==============================================================================
// Bad files

struct BadFile
{
    const char* name;
    juce::String (*content)();
    // When true, the file must be listed with its values sanitised; when false, it must be
    // skipped.
    bool loads; // listed (sanitised) rather than skipped
};

// Gives failure messages the case name instead of raw bytes.
void PrintTo (const BadFile& c, std::ostream* os) { *os << c.name; }

class PatchLibraryBadFiles : public PatchLibrary, public testing::WithParamInterface<BadFile>
{
};

TEST_P (PatchLibraryBadFiles, AreSkippedOrSanitisedNeverFatal)
{
    // One valid file beside the bad one shows that a bad file does not stop the others from
    // loading.
    writePatchFile (folder().getChildFile ("Reference.svpatch"), "Reference");
    // The content is written without a byte-order mark and with its line endings kept as they are,
    // so the bytes on disk are exactly the generated text.
    folder().getChildFile ("Bad.svpatch").replaceWithText (GetParam().content(), false, false, nullptr);
    library().rescanUser();
    EXPECT_EQ (library().count (7), GetParam().loads ? 2 : 1);
    // The bad file appears in the list exactly when the case says it loads.
    EXPECT_EQ (library().userIndexOfFile (folder().getChildFile ("Bad.svpatch")) >= 0, GetParam().loads);
    expectUserPatchesSane();

    sv::Patch patch;
    // Reading the file directly must agree with the listing: ok only for files that are listed.
    const auto status = sv::readPatchFile (folder().getChildFile ("Bad.svpatch"), patch);
    EXPECT_EQ (status == sv::PatchFileStatus::ok, GetParam().loads) << sv::describe (status);
}

juce::String manyParams()
{
    // Ten thousand Param elements cycling through every row with wild values.
    juce::String text ("<SorvanePatch name=\"Many\">");
    const auto& rows = sv::params();
    // Eight values rotate with the rows, so each row receives several conflicting values and the
    // last one read must still pass sanitising.
    const char* values[] = { "1e30", "-1e30", "nan", "-inf", "0.5", "7", "-7", "123456789" };
    for (int i = 0; i < 10000; ++i)
        text << "<Param id=\"" << rows[(size_t) (i % sv::kNumParams)].id << "\" value=\"" << values[i % 8] << "\"/>";
    return text + "</SorvanePatch>";
}

juce::String deepNesting()
{
    // 120000 nested elements inside the root; the case expects such a file to be skipped.
    return "<SorvanePatch>" + juce::String::repeatedString ("<a>", 120000) + juce::String::repeatedString ("</a>", 120000)
         + "</SorvanePatch>";
}

juce::String entityBomb()
{
    // Entity a is 10 characters, and each following entity repeats the one before ten times, so j
    // would expand to 10^10 characters.
    juce::String text ("<?xml version=\"1.0\"?>\n<!DOCTYPE SorvanePatch [\n <!ENTITY a \"aaaaaaaaaa\">\n");
    const char* names = "abcdefghij";
    for (int i = 1; i < 10; ++i)
        text << " <!ENTITY " << names[i] << " \"" << juce::String::repeatedString (juce::String ("&") + names[i - 1] + ";", 10) << "\">\n";
    return text + "]>\n<SorvanePatch name=\"&j;\"><Param id=\"u_engine\" value=\"&j;\"/></SorvanePatch>";
}

juce::String selfEntity()
{
    // Entity e refers to itself, so expanding it never ends unless the parser refuses.
    return "<!DOCTYPE x [<!ENTITY e \"&e;\">]><SorvanePatch name=\"&e;\"/>";
}

// A bare root still loads with default values, a lower-case root name is accepted, and a wrong
// root, an unclosed root or truncated text are skipped.
INSTANTIATE_TEST_SUITE_P (
    PatchLibrary, PatchLibraryBadFiles,
    testing::Values (
        BadFile { "Empty", [] { return juce::String(); }, false },
        BadFile { "Garbage", [] { return juce::String ("this is not XML at all"); }, false },
        BadFile { "Truncated", [] { return patchText ("Cut").dropLastCharacters (3000); }, false },
        BadFile { "OtherRoot", [] { return juce::String ("<SorvaneSettings highQuality=\"1\"/>"); }, false },
        BadFile { "UnclosedRoot", [] { return juce::String ("<SorvanePatch name=\"x\">"); }, false },
        BadFile { "OnlyRoot", [] { return juce::String ("<SorvanePatch/>"); }, true },
        BadFile { "LowerCaseRoot", [] { return juce::String ("<sorvanepatch name=\"low\"/>"); }, true },
        BadFile { "ThousandsOfParams", manyParams, true },
        BadFile { "NonFiniteValues",
                  [] {
                      // "nan", "inf", "-inf" and "1e999", which parses beyond float range, must
                      // all come out as finite values.
                      return juce::String ("<SorvanePatch name=\"nf\"><Param id=\"u_level\" value=\"nan\"/>"
                                           "<Param id=\"kb_split\" value=\"inf\"/><Param id=\"rv_decay\" value=\"-inf\"/>"
                                           "<Param id=\"u_tune\" value=\"1e999\"/></SorvanePatch>");
                  },
                  true },
        BadFile { "AbsurdValues",
                  [] {
                      // Huge and negative numbers, hex text, a comma decimal with spaces and an
                      // empty value all still load, with each value sanitised.
                      return juce::String ("<SorvanePatch name=\"ab\"><Param id=\"u_engine\" value=\"1e38\"/>"
                                           "<Param id=\"u_octave\" value=\"-99999999999\"/><Param id=\"u_db_8\" value=\"0x10\"/>"
                                           "<Param id=\"mst_volume\" value=\"  1,5  \"/><Param id=\"ec_div\" value=\"\"/>"
                                           "</SorvanePatch>");
                  },
                  true },
        BadFile { "DeepNesting", deepNesting, false },
        BadFile { "EntityExpansion", entityBomb, false },
        BadFile { "SelfReferentialEntity", selfEntity, false },
        BadFile { "BinaryJunk",
                  [] {
                      juce::String text;
                      // The fixed seed makes the junk the same on every run.
                      juce::Random random (7);
                      for (int i = 0; i < 5000; ++i)
                          text += juce::String::charToString ((juce::juce_wchar) random.nextInt ({ 1, 0xd7ff }));
                      return text;
                  },
                  false }),
    [] (const testing::TestParamInfo<BadFile>& info) { return std::string (info.param.name); });

TEST_F (PatchLibrary, FilesOverTheSizeLimitAreSkipped)
{
    // 50 MB, sparse: a valid patch at the start, then nothing.
    auto file = folder().getChildFile ("Huge.svpatch");
    file.replaceWithText (patchText ("Huge"));
    // truncate extends the file to 50 MB of zeros after the valid patch, most likely without
    // writing them, so the size check must run before reading.
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), 50 * 1024 * 1024), 0);
    // Just over the limit is already too much; just under still loads.
    auto over = folder().getChildFile ("Over.svpatch");
    // Padding the patch text with kMaxPatchFileBytes spaces is sure to pass the limit.
    over.replaceWithText (patchText ("Over") + juce::String::repeatedString (" ", (int) sv::kMaxPatchFileBytes));
    auto under = folder().getChildFile ("Under.svpatch");
    const auto body = patchText ("Under");
    // Padding fills Under up to exactly kMaxPatchFileBytes bytes, and the check below confirms its
    // size.
    under.replaceWithText (body + juce::String::repeatedString (" ", (int) sv::kMaxPatchFileBytes - body.getNumBytesAsUTF8()));
    ASSERT_EQ (under.getSize(), sv::kMaxPatchFileBytes);

    library().rescanUser();
    // Only Under is listed, so a file exactly at the limit loads, while Over and Huge are skipped.
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "Under" }));
    Patch patch;
    // Huge is refused for its size alone, even though it starts with a valid patch.
    EXPECT_EQ (sv::readPatchFile (file, patch), sv::PatchFileStatus::tooLarge);
}

TEST_F (PatchLibrary, SpecialFilesAreNotRead)
{
    // A pipe named like a patch would block a reader forever; a link to a device reports no size.
    const auto fifo = folder().getChildFile ("Pipe.svpatch");
    // A named pipe with the patch extension would block an open-and-read until a writer appeared.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // A symbolic link to /dev/zero, named like a patch, would read without end.
    ASSERT_EQ (symlink ("/dev/zero", folder().getChildFile ("Zero.svpatch").getFullPathName().toRawUTF8()), 0);
    writePatchFile (folder().getChildFile ("Real.svpatch"), "Real");
    library().rescanUser();
    // The rescan returns, and only the regular file is listed.
    EXPECT_EQ (userNames(), (std::vector<juce::String> { "Real" }));
}

TEST_F (PatchLibrary, MutatedFilesNeverBreakARescan)
{
    // A valid file corrupted in many seeded ways: every rescan finishes, and
    // whatever is listed obeys the storing rule.
    Patch source;
    source.name = "Mutant";
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
        source.set (i, rows[(size_t) i].maxValue);
    const auto original = sv::patchToXml (source)->toString().toStdString();

    // A fixed seed makes each run apply the same mutations, so a failure can be reproduced.
    std::mt19937 rng (20240611u);
    // pick returns 0 for n == 0, which avoids a modulo by zero on an empty text.
    auto pick = [&rng] (size_t n) { return n == 0 ? (size_t) 0 : (size_t) (rng() % n); };
    // The fragments mix broken markup, entity and character references, non-finite numbers, a NUL
    // byte, bytes that are not valid UTF-8 and a long run of '<'.
    const std::string fragments[] = { "<", ">", "/>", "</Param>", "&", "&amp;", "\"", "'", "=", "nan", "-inf", "1e999",
                                      "-1e38", "<Param id=\"u_engine\" value=\"77\"/>", "<!--", "]]>", "<?", std::string (1, '\0'), "\xff\xfe",
                                      "&#0;", "&#x7fffffff;", "&#99999999999;", "&unknown;",
                                      "<SorvanePatch>", "</SorvanePatch>", "\xc3", std::string (300, '<') };

    int listed = 0;
    // 6 rounds of 60 files give 360 mutated files in all.
    for (int round = 0; round < 6; ++round)
    {
        // Clearing the folder each round means each rescan sees only this round's files.
        folder().deleteRecursively();
        folder().createDirectory();
        for (int f = 0; f < 60; ++f)
        {
            std::string text = original;
            // Each file gets between 1 and 8 mutations.
            const int mutations = 1 + (int) pick (8);
            for (int m = 0; m < mutations; ++m)
            {
                // Positions run up to text.size(), so inserting at the end is possible; the byte
                // cases check that at is inside the text.
                const size_t at = pick (text.size() + 1);
                switch (pick (7))
                {
                    // erase removes at most 399 characters and stops at the end of the text.
                    case 0: text.erase (at, pick (400)); break;                                   // delete a run
                    case 1: text.insert (at, fragments[pick (std::size (fragments))]); break;     // insert markup
                    case 2: if (at < text.size()) text[at] = (char) (rng() & 0xff); break;          // flip a byte
                    case 3: text.resize (at); break;                                               // truncate
                    // A run of up to 1999 characters from a random start is copied into place;
                    // substr shortens the run when it passes the end.
                    case 4: text.insert (at, text.substr (pick (text.size()), pick (2000))); break; // duplicate a run
                    // Upper-casing one character can break an element name, an id or a number
                    // without making the XML invalid.
                    case 5: if (at < text.size()) text[at] = (char) std::toupper ((unsigned char) text[at]); break;
                    default:
                    {
                        // Swap a value for something wild.
                        const auto pos = text.find ("value=\"", at);
                        // value=" is 7 characters, so the fragment goes right after the opening
                        // quote of the first value found from at onward.
                        if (pos != std::string::npos)
                            text.insert (pos + 7, fragments[pick (std::size (fragments))]);
                        break;
                    }
                }
            }
            auto file = folder().getChildFile ("m" + juce::String (f) + ".svpatch");
            // Writing raw bytes keeps NUL and invalid UTF-8 exactly as mutated.
            file.replaceWithData (text.data(), text.size());
        }
        library().rescanUser();
        // Listed patches are summed over all rounds for the final check.
        listed += library().count (7);
        expectUserPatchesSane();
    }
    // Many mutations leave a readable file: the sanitising path was exercised, not just the skipping.
    EXPECT_GT (listed, 30);
}
