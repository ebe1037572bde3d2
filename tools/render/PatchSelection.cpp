/*
 * Finds the starting sound named by --program, --patch-file or --patch and records it as a
 * PatchChoice that says where it came from. applyPatch then loads that choice into the processor.
 * The options are tried in that order; Options already refuses more than one of them. A name is
 * matched case-blind against every factory and user patch. If nothing matches, suggestions are
 * ranked by containment and then by edit distance. The user list is read under the library's lock,
 * here and in the patch listing.
 */
#include "PatchSelection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "PluginProcessor.h"
#include "model/PatchLibrary.h"

namespace sv::render
{

namespace
{
struct Entry
{
    // category is the patch's category, or kUserCategory for a user patch. index is its position
    // in that category's list, or in the user list.
    int category, index;
    juce::String name, label; // label: how the error message names it
    juce::String hostName;     // a factory patch as hosts list it: "KEY LARGO - Key Largo"

    bool isNamed (const juce::String& wanted) const
    {
        // User patches have an empty hostName, so only their own name can match.
        return name.equalsIgnoreCase (wanted) || (hostName.isNotEmpty() && hostName.equalsIgnoreCase (wanted));
    }
};

std::vector<Entry> allPatches()
{
    auto& library = PatchLibrary::get();
    std::vector<Entry> entries;
    for (int category = 0; category < kNumFactoryCategories; ++category)
        for (int i = 0; i < library.count (category); ++i)
        {
            const int program = library.byCategory[(size_t) category][(size_t) i];
            const auto name = library.name (category, i);
            entries.push_back ({ category, i, name, "program " + juce::String (program),
                                 juce::String (kCategoryShort[(size_t) category]) + " - " + name });
        }

    // Only the user list is read under the lock; the factory lists above are read without it.
    const juce::ScopedLock sl (library.lock);
    for (size_t i = 0; i < library.user.size(); ++i)
        entries.push_back ({ kUserCategory, (int) i, library.user[i].name,
                             "user patch " + library.user[i].file.getFileName(), {} });
    return entries;
}

/** The text as code points: a juce::String is UTF-8, so indexing it by
    position walks from the start each time, and the edit distance below
    indexes every pair of positions. */
std::u32string codePoints (const juce::String& text)
{
    std::u32string result;
    result.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());
    return result;
}

/** Edit distance between two texts. Patch names are at most 40 characters,
    but the wanted name comes from the command line and may be any length, so
    the cost stays proportional to the product of the two lengths. */
int distance (const std::u32string& a, const std::u32string& b)
{
    // Two rows of the dynamic-programming table are kept, so memory is proportional to b's length.
    // For example, "abc" against "abd" gives 1.
    const size_t n = a.size(), m = b.size();
    std::vector<int> previous (m + 1), row (m + 1);
    for (size_t j = 0; j <= m; ++j)
        previous[j] = (int) j;
    for (size_t i = 1; i <= n; ++i)
    {
        row[0] = (int) i;
        for (size_t j = 1; j <= m; ++j)
        {
            const int substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min ({ previous[j] + 1, row[j - 1] + 1, substitute });
        }
        // After the swap, previous holds the row just finished, which is why the answer is read
        // from previous.
        std::swap (previous, row);
    }
    return previous[m];
}

juce::String quotedList (const juce::StringArray& items) { return items.joinIntoString (", "); }
} // namespace

std::optional<PatchChoice> resolvePatch (const Options& options, juce::String& error)
{
    PatchChoice choice;

    if (options.program >= 0)
    {
        const auto& factory = PatchLibrary::get().factory;
        // The upper bound left open by the option parser is checked here against the factory size.
        if (options.program >= (int) factory.size())
        {
            error = "invalid value for --program: \"" + juce::String (options.program)
                  + "\" (expected a program number from 0 to " + juce::String ((int) factory.size() - 1) + ")";
            return std::nullopt;
        }
        const auto& patch = factory[(size_t) options.program];
        const auto& members = PatchLibrary::get().byCategory[(size_t) patch.category];
        choice.source = PatchChoice::Source::library;
        choice.category = patch.category;
        // The index is the program's position within its category's member list, which is what
        // loadPatch expects alongside the category.
        choice.index = (int) (std::find (members.begin(), members.end(), options.program) - members.begin());
        return choice;
    }

    if (options.patchFile != juce::File())
    {
        // Unlike the library, which skips such files silently, a file named on
        // the command line that cannot be used is an error.
        const auto status = readPatchFile (options.patchFile, choice.patch);
        // Any status other than ok stops the render, with the reason from describe.
        if (status != PatchFileStatus::ok)
        {
            error = "cannot load patch file " + options.patchFile.getFullPathName() + ": " + describe (status);
            return std::nullopt;
        }
        choice.source = PatchChoice::Source::file;
        return choice;
    }

    if (options.patchName.isNotEmpty())
    {
        const auto wanted = options.patchName.trim();
        const auto entries = allPatches();

        std::vector<const Entry*> exact;
        for (const auto& entry : entries)
            if (entry.isNamed (wanted))
                exact.push_back (&entry);

        // A single match wins even when other patches only differ from it in letter case.
        if (exact.size() == 1)
        {
            choice.source = PatchChoice::Source::library;
            choice.category = exact.front()->category;
            choice.index = exact.front()->index;
            return choice;
        }

        if (exact.size() > 1)
        {
            juce::StringArray which;
            for (const auto* entry : exact)
                which.add ("\"" + entry->name + "\" (" + entry->label + ")");
            error = "ambiguous patch name \"" + wanted + "\": " + quotedList (which)
                  + "; use --program or --patch-file to choose";
            return std::nullopt;
        }

        // Unknown: suggest names that contain the text, or are a few edits away.
        const auto lower = wanted.toLowerCase();
        const auto lowerPoints = codePoints (lower);
        std::vector<std::pair<int, const Entry*>> close;
        for (const auto& entry : entries)
        {
            const auto name = entry.name.toLowerCase();
            const int d = distance (lowerPoints, codePoints (name));
            // Containment in either direction counts, unless one side is empty. The 100 taken off
            // the distance sorts these names ahead of every distance-only match.
            if (name.contains (lower) || (lower.isNotEmpty() && lower.contains (name) && name.isNotEmpty()))
                close.emplace_back (d - 100, &entry); // containment ranks first
            else if (d <= std::max (2, (int) lowerPoints.size() / 3))
                close.emplace_back (d, &entry);
        }
        // The sort is stable, so equal ranks keep library order: factory first, then user patches.
        std::stable_sort (close.begin(), close.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::StringArray names;
        // At most five names are suggested. A name shared by several patches is suggested once.
        for (size_t i = 0; i < close.size() && names.size() < 5; ++i)
            names.addIfNotAlreadyThere ("\"" + close[i].second->name + "\"");

        error = "unknown patch \"" + wanted + "\""
              + (names.isEmpty() ? juce::String ("; --list-patches lists them") : "; close matches: " + quotedList (names));
        return std::nullopt;
    }

    // None of the three options was given, so the default-constructed choice is returned.
    return choice;
}

void applyPatch (SorvaneProcessor& processor, const PatchChoice& choice)
{
    switch (choice.source)
    {
        case PatchChoice::Source::none:
            break;
        case PatchChoice::Source::library:
            processor.loadPatch (choice.category, choice.index);
            break;
        case PatchChoice::Source::file:
            // A file's values replace every parameter, one by one, through setValue.
            for (int i = 0; i < kNumParams; ++i)
                processor.setValue (i, choice.patch.values[(size_t) i]);
            break;
    }
}

juce::String patchListText()
{
    auto& library = PatchLibrary::get();
    juce::String text;
    for (size_t i = 0; i < library.factory.size(); ++i)
    {
        const auto& patch = library.factory[i];
        text << juce::String ((int) i) << "\t" << kCategoryNames[(size_t) patch.category] << "\t" << patch.name << "\n";
    }
    const juce::ScopedLock sl (library.lock);
    for (const auto& patch : library.user)
        text << "-\t" << kCategoryNames[kUserCategory] << "\t" << patch.name << "\n";
    return text;
}

} // namespace sv::render
