#pragma once

// Every patch the instrument can load: the factory set built in code and the
// user's own patches, read from ".svpatch" files in the user patch folder.
// One per process, shared by every processor instance, the surface and the
// browser. A patch is addressed by (category, index): categories 0..6 index
// the factory lists, 7 the user list.

#include <array>
#include <vector>

#include <juce_core/juce_core.h>

#include "model/Patch.h"

namespace sv
{

class PatchLibrary
{
public:
    struct Hit
    {
        int category = 0;
        int index = 0; // position within the category
    };

    /** The process-wide library, built on first use (thread-safe). */
    static PatchLibrary& get();

    /** Patches in a category (user count under the lock for 7); 0 for anything else. */
    int count (int category) const;

    /** A copy of a patch. Factory categories clamp the index; the user category
        and unknown categories give a fresh "INIT" patch when out of range. */
    Patch copy (int category, int index) const;

    /** The patch's name, or empty when (category, index) names no patch. No clamping. */
    juce::String name (int category, int index) const;

    /** Patches whose name, category name and category blurb hold every
        space-separated token of the query (case-blind), factory first in
        category order, then the user patches. */
    std::vector<Hit> search (const juce::String& query) const;

    /** <documents>/Ferncastle Studio/Sorvane/User Patches. */
    static juce::File userFolder();

    /** Index in the user list of the patch read from this file (path compared
        ignoring case), or -1. */
    int userIndexOfFile (const juce::File& file) const;

    /** Saves a patch as a user patch file and rescans. With an empty target a
        new file is named after the patch. The file is written to a temporary
        sibling of a unique name and renamed onto the target only when all of
        it reached the disk, so a failed save (full disk, read-only target,
        a folder in the way) leaves an existing target untouched. Returns the
        saved patch's index in the user list, or -1. */
    int saveUser (const Patch& patch, const juce::File& target);

    /** Re-reads the user folder (unlocked), then swaps in the sorted list and
        bumps the revision under the lock. */
    void rescanUser();

    /** The revision, read under the lock. */
    juce::int64 getRevision() const;

    // Factory patches in build order (host program n is factory[n]); fixed after construction.
    const std::vector<Patch> factory;
    // For each factory category, the indices into `factory` of its patches, in build order.
    const std::array<std::vector<int>, kNumFactoryCategories> byCategory;

    // Guards `user` and `revision`; recursive, so a caller may hold it across several calls.
    juce::CriticalSection lock;
    std::vector<Patch> user;    // category 7, natural name order
    juce::int64 revision = 0;   // incremented by every rescan

private:
    PatchLibrary();

    JUCE_DECLARE_NON_COPYABLE (PatchLibrary)
};

} // namespace sv
