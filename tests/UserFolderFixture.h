#pragma once

// A fixture for tests of user patches: every test starts with an empty user
// patch folder and a library that knows it, and leaves nothing behind.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "model/PatchLibrary.h"

namespace sv::test
{

class EmptyUserFolder : public testing::Test
{
protected:
    static PatchLibrary& library() { return PatchLibrary::get(); }
    static juce::File folder() { return PatchLibrary::userFolder(); }

    void SetUp() override
    {
        folder().deleteRecursively();
        folder().createDirectory();
        library().rescanUser();
    }

    void TearDown() override
    {
        // A test may have made the folder read-only.
        chmod (folder().getFullPathName().toRawUTF8(), 0755);
        folder().deleteRecursively();
        library().rescanUser();
    }
};

} // namespace sv::test
