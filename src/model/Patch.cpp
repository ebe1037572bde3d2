/*
 * Reads and writes patches as XML, and holds the category tables that a patch's category index
 * selects from. On reading a file, the parser's status is mapped onto PatchFileStatus and the root
 * tag is checked. patchFromXml then fills a scratch Patch, starting from init(), and that patch
 * replaces the caller's only once every check has passed. Writing emits one Param element per row,
 * keyed by the row's string id. Every stored value passes through sanitise, either directly in
 * Patch::set or through sanitiseParsed for text parsed from a file.
 */
#include "model/Patch.h"

#include <cmath>

#include "model/NumberText.h"
#include "model/XmlReading.h"

namespace sv
{

const std::array<const char*, kNumCategories> kCategoryNames { "Key Largo",  "Islamorada", "Marathon",     "Seven Mile",
                                                               "Big Pine",   "Key West",   "Dry Tortugas", "My Keys" };
const std::array<const char*, kNumCategories> kCategoryShort { "KEY LARGO", "ISLAMORADA", "MARATHON", "SEVEN MILE",
                                                               "BIG PINE",  "KEY WEST",   "TORTUGAS", "MY KEYS" };
const std::array<const char*, kNumCategories> kCategoryMile { "106", "82", "50", "47", "31", "0", "70 W", "" };
const std::array<const char*, kNumCategories> kCategoryBlurb { "Tine pianos, warm and easy",
                                                               "Reed pianos, soul and swing",
                                                               "Drawbar organs and the rotary",
                                                               "Layers and splits",
                                                               "Clav and funk",
                                                               "Mallets and island steel",
                                                               "Far out: strings and echoes",
                                                               "Your own" };
const std::array<const char*, kNumCategories> kCategoryTag { "Tine pianos",       "Reed pianos",   "Organs and the rotary",
                                                             "Layers and splits", "Clav and funk", "Mallets and steel pan",
                                                             "Strings and echoes", "Your own" };

namespace
{
// Both tags are compared ignoring case on reading but are always written exactly as spelled here.
const char* const kRootTag = "SorvanePatch";
const char* const kParamTag = "Param";

/** The storing rule applied to a value parsed as a double: the range check
    happens before narrowing, so 1e300 clamps to the maximum instead of
    becoming an infinite float and falling back to the default. */
float sanitiseParsed (const ParamInfo& info, double value)
{
    // A parsed NaN or infinity takes the row's default; a finite value outside the range is
    // clamped, so -5 on a row running 0..1 stores 0.
    if (! std::isfinite (value))
        return info.defaultValue;
    const double clamped = juce::jlimit ((double) info.minValue, (double) info.maxValue, value);
    return sanitise (info, (float) clamped);
}

} // namespace

void Patch::init()
{
    name = "INIT";
    category = 0;
    // The values are copied from a fresh defaults snapshot, so a reset patch shares no state with
    // any other.
    values = Snapshot::defaults().values;
    file = juce::File();
    factory = false;
}

void Patch::set (int row, float value)
{
    // A row outside 0..203, such as 204 or -1, is ignored without any effect on the patch.
    if (row >= 0 && row < kNumParams)
        values[(size_t) row] = sanitise (params()[(size_t) row], value);
}

void patchFromXml (const juce::XmlElement& xml, Patch& patch)
{
    // Starting from init resets the name, category, file and factory flag, and leaves every row
    // the document does not mention at its default.
    patch.init();
    // Only a missing attribute gives "Untitled"; a present but empty name stays empty, and a
    // longer name is cut to its first 40 characters.
    patch.name = xml.hasAttribute ("name") ? xml.getStringAttribute ("name").substring (0, kPatchNameLength)
                                           : juce::String ("Untitled");

    const auto& rows = params();
    for (auto* child : xml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (kParamTag))
            continue;
        // An id that no row has is skipped. When an id appears twice, the later element's value
        // overwrites the earlier one.
        const int index = indexOfId (child->getStringAttribute ("id").toStdString());
        if (index < 0)
            continue;
        const double value = parseNumber (child->getStringAttribute ("value"));
        patch.values[(size_t) index] = sanitiseParsed (rows[(size_t) index], value);
    }
}

std::unique_ptr<juce::XmlElement> patchToXml (const Patch& patch)
{
    auto xml = std::make_unique<juce::XmlElement> (kRootTag);
    xml->setAttribute ("version", 1);
    xml->setAttribute ("name", patch.name);
    // The category is clamped before indexing, so 12 writes "My Keys" and -1 writes "Key Largo".
    // The reader never reads this attribute back.
    xml->setAttribute ("category", kCategoryNames[(size_t) juce::jlimit (0, kNumCategories - 1, patch.category)]);

    const auto& rows = params();
    for (int i = 0; i < kNumParams; ++i)
    {
        auto* param = xml->createNewChildElement (kParamTag);
        param->setAttribute ("id", juce::String (rows[(size_t) i].id));
        // Values are written as doubles, which hold every float exactly, so a stored value reads
        // back unchanged.
        param->setAttribute ("value", (double) patch.values[(size_t) i]);
    }
    return xml;
}

PatchFileStatus readPatchFile (const juce::File& file, Patch& patch)
{
    xml::Status status = xml::Status::ok;
    const auto root = xml::parseFile (file, &status);
    switch (status)
    {
        case xml::Status::ok: break;
        case xml::Status::missing: return PatchFileStatus::missing;
        case xml::Status::empty: return PatchFileStatus::empty;
        case xml::Status::tooLarge: return PatchFileStatus::tooLarge;
        case xml::Status::unreadable: return PatchFileStatus::unreadable;
        // A document that the parser refuses unparsed is reported the same way as text that does
        // not parse.
        case xml::Status::refused:
        case xml::Status::notXml: return PatchFileStatus::notXml;
    }
    // An ok status with no root element still counts as not XML rather than as an empty patch.
    if (root == nullptr)
        return PatchFileStatus::notXml;
    if (! root->getTagName().equalsIgnoreCase (kRootTag))
        return PatchFileStatus::wrongRoot;

    Patch read;
    patchFromXml (*root, read);
    read.file = file;
    // Whatever category the file names, a patch read from disk becomes a user patch.
    read.category = kUserCategory;
    read.factory = false;
    patch = std::move (read);
    return PatchFileStatus::ok;
}

juce::String describe (PatchFileStatus status)
{
    switch (status)
    {
        case PatchFileStatus::ok: return "ok";
        case PatchFileStatus::missing: return "no such file";
        case PatchFileStatus::empty: return "the file is empty";
        case PatchFileStatus::tooLarge: return "the file is too large for a patch";
        case PatchFileStatus::unreadable: return "the file cannot be read";
        case PatchFileStatus::notXml: return "the file is not valid XML";
        case PatchFileStatus::wrongRoot: return "the file is not a Sorvane patch (root element is not SorvanePatch)";
    }
    // Reached only for a value outside the enumerators, which gets an empty description.
    return {};
}

} // namespace sv
