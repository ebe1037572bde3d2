#include "model/PatchLibrary.h"

#include "model/AtomicFile.h"
#include "model/FactoryPatches.h"

namespace sv
{

namespace
{
std::vector<Patch> makeFactory()
{
    std::vector<Patch> list;
    buildFactoryPatches (list);
    for (auto& patch : list)
    {
        patch.factory = true;
        patch.category = juce::jlimit (0, kNumFactoryCategories - 1, patch.category);
    }
    return list;
}

std::array<std::vector<int>, kNumFactoryCategories> indexByCategory (const std::vector<Patch>& list)
{
    std::array<std::vector<int>, kNumFactoryCategories> index;
    for (size_t i = 0; i < list.size(); ++i)
        index[(size_t) list[i].category].push_back ((int) i);
    return index;
}

/** Natural, case-blind name order. A merge sort written out here rather than
    std::sort: names come from arbitrary files, and a comparison that is not a
    perfect strict weak order can make std::sort run past the ends of its
    range, while a merge never reads outside it whatever the comparison says. */
void sortByName (std::vector<Patch>& list)
{
    auto before = [] (const Patch& a, const Patch& b) { return a.name.compareNatural (b.name, false) < 0; };

    std::vector<Patch> buffer (list.size());
    for (size_t width = 1; width < list.size(); width *= 2)
    {
        for (size_t lo = 0; lo < list.size(); lo += 2 * width)
        {
            const size_t mid = std::min (lo + width, list.size());
            const size_t hi = std::min (lo + 2 * width, list.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = before (list[j], list[i]) ? std::move (list[j++]) : std::move (list[i++]);
            while (i < mid)
                buffer[k++] = std::move (list[i++]);
            while (j < hi)
                buffer[k++] = std::move (list[j++]);
        }
        std::swap (list, buffer);
    }
}

/** The file name a new patch gets: the framework's legal-name conversion, then
    control characters dropped and leading or trailing dots and spaces trimmed
    (a name of dots alone would give a hidden file, and trailing dots are not
    kept on every system). */
juce::String fileNameFor (const juce::String& patchName)
{
    auto legal = juce::File::createLegalFileName (patchName);
    juce::String cleaned;
    for (auto p = legal.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x20 && *p != 0x7f)
            cleaned += juce::String::charToString (*p);
    cleaned = cleaned.trimCharactersAtStart (". ").trimCharactersAtEnd (". ").trim();
    return cleaned.isEmpty() ? juce::String ("Untitled") : cleaned;
}
} // namespace

PatchLibrary& PatchLibrary::get()
{
    static PatchLibrary library;
    return library;
}

PatchLibrary::PatchLibrary() : factory (makeFactory()), byCategory (indexByCategory (factory))
{
    rescanUser();
}

int PatchLibrary::count (int category) const
{
    if (category >= 0 && category < kNumFactoryCategories)
        return (int) byCategory[(size_t) category].size();
    if (category == kUserCategory)
    {
        const juce::ScopedLock sl (lock);
        return (int) user.size();
    }
    return 0;
}

Patch PatchLibrary::copy (int category, int index) const
{
    if (category == kUserCategory)
    {
        const juce::ScopedLock sl (lock);
        if (index >= 0 && index < (int) user.size())
            return user[(size_t) index];
        return {};
    }
    if (category >= 0 && category < kNumFactoryCategories)
    {
        const auto& list = byCategory[(size_t) category];
        if (list.empty())
            return {};
        return factory[(size_t) list[(size_t) juce::jlimit (0, (int) list.size() - 1, index)]];
    }
    return {};
}

juce::String PatchLibrary::name (int category, int index) const
{
    if (category == kUserCategory)
    {
        const juce::ScopedLock sl (lock);
        if (index >= 0 && index < (int) user.size())
            return user[(size_t) index].name;
        return {};
    }
    if (category >= 0 && category < kNumFactoryCategories)
    {
        const auto& list = byCategory[(size_t) category];
        if (index >= 0 && index < (int) list.size())
            return factory[(size_t) list[(size_t) index]].name;
    }
    return {};
}

std::vector<PatchLibrary::Hit> PatchLibrary::search (const juce::String& query) const
{
    juce::StringArray tokens;
    for (auto& token : juce::StringArray::fromTokens (query.toLowerCase(), " ", ""))
        if (token.trim().isNotEmpty())
            tokens.add (token);

    auto matches = [&tokens] (const Patch& patch, int category)
    {
        const auto text = (patch.name + " " + kCategoryNames[(size_t) category] + " " + kCategoryBlurb[(size_t) category])
                              .toLowerCase();
        for (auto& token : tokens)
            if (! text.contains (token))
                return false;
        return true;
    };

    std::vector<Hit> hits;
    for (int category = 0; category < kNumFactoryCategories; ++category)
    {
        const auto& list = byCategory[(size_t) category];
        for (size_t i = 0; i < list.size(); ++i)
            if (matches (factory[(size_t) list[i]], category))
                hits.push_back ({ category, (int) i });
    }

    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < user.size(); ++i)
        if (matches (user[i], kUserCategory))
            hits.push_back ({ kUserCategory, (int) i });
    return hits;
}

juce::File PatchLibrary::userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Ferncastle Studio")
        .getChildFile ("Sorvane")
        .getChildFile ("User Patches");
}

int PatchLibrary::userIndexOfFile (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < user.size(); ++i)
        if (user[i].file.getFullPathName().equalsIgnoreCase (path))
            return (int) i;
    return -1;
}

int PatchLibrary::saveUser (const Patch& patch, const juce::File& target)
{
    const auto folder = userFolder();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return -1;

    Patch saved = patch;
    saved.category = kUserCategory;
    saved.name = saved.name.substring (0, kPatchNameLength);

    // Written beside the target under a unique temporary name and renamed
    // over it only once every byte is on the disk: a failed save leaves an
    // existing target exactly as it was.
    juce::MemoryOutputStream text;
    patchToXml (saved)->writeTo (text, juce::XmlElement::TextFormat());

    auto destination = target;
    const bool newFile = destination == juce::File();
    // A new patch never replaces a file: when another program takes the
    // chosen name between the choice and the rename, the next free name is tried.
    for (int attempt = 0;; ++attempt)
    {
        if (newFile)
            destination = folder.getNonexistentChildFile (fileNameFor (saved.name), ".svpatch", true);

        AtomicFileWriter writer (destination);
        writer.write (text.getData(), text.getDataSize());
        if (writer.commit (! newFile))
            break;
        if (! newFile || ! writer.targetTaken() || attempt >= 8)
            return -1;
    }

    rescanUser();
    return userIndexOfFile (destination);
}

void PatchLibrary::rescanUser()
{
    std::vector<Patch> list;
    const auto folder = userFolder();
    if (folder.isDirectory())
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.svpatch"))
        {
            Patch patch;
            if (readPatchFile (file, patch) == PatchFileStatus::ok)
                list.push_back (std::move (patch));
        }
    }
    sortByName (list);

    const juce::ScopedLock sl (lock);
    user = std::move (list);
    ++revision;
}

juce::int64 PatchLibrary::getRevision() const
{
    const juce::ScopedLock sl (lock);
    return revision;
}

} // namespace sv
