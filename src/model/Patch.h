#pragma once

// A patch is a complete sound: a name, a category and one value for each of
// the 204 parameter rows. Factory patches are built in code; user patches are
// ".svpatch" XML files in the user patch folder. This header holds the record,
// the category tables and the file format (reader and writer).

#include <array>
#include <memory>

#include <juce_core/juce_core.h>

#include "model/Params.h"
#include "model/XmlReading.h"

namespace sv
{

constexpr int kNumCategories = 8;
constexpr int kNumFactoryCategories = 7;
constexpr int kUserCategory = 7;

/** Names read from or saved to files keep at most this many characters. */
constexpr int kPatchNameLength = 40;

/** Patch files larger than this are not read (the limit of every XML the program reads). */
constexpr juce::int64 kMaxPatchFileBytes = xml::kMaxBytes;

// Category tables, indexed by a patch's category (0..6 factory, 7 the user's).
extern const std::array<const char*, kNumCategories> kCategoryNames; // "Key Largo": files, search, editor
extern const std::array<const char*, kNumCategories> kCategoryShort; // "KEY LARGO": host programs, screens
extern const std::array<const char*, kNumCategories> kCategoryMile;  // "106": screens, header, stage
extern const std::array<const char*, kNumCategories> kCategoryBlurb; // searched, shown on the stage
extern const std::array<const char*, kNumCategories> kCategoryTag;   // shown on the screens

struct Patch
{
    juce::String name;
    int category = 0;
    std::array<float, kNumParams> values {};
    juce::File file;     // the user patch file it came from; empty otherwise
    bool factory = false;

    /** A fresh patch ("INIT", every row at its default). */
    Patch() { init(); }

    /** Resets in place: name "INIT", category 0, defaults, no file, not factory. */
    void init();

    /** Stores a value into a row through the storing rule (non-finite -> default, clamp, round). */
    void set (int row, float value);
};

/** Fills `patch` from a document whose root tag was already found to be
    "SorvanePatch" (ignoring case). Never fails: unknown ids are skipped,
    values sanitised, missing rows left at their defaults. */
void patchFromXml (const juce::XmlElement& xml, Patch& patch);

/** The element tree of a patch file: root "SorvanePatch" with version, name
    and category name, then one "Param" per row in row order. */
std::unique_ptr<juce::XmlElement> patchToXml (const Patch& patch);

enum class PatchFileStatus
{
    ok,
    missing,   // no such file, or not a file
    empty,
    tooLarge,  // over kMaxPatchFileBytes
    unreadable,
    notXml,    // does not parse, or is refused unparsed (deep nesting, a DOCTYPE)
    wrongRoot  // parses, but the root is not SorvanePatch
};

/** Reads one patch file: size-limited read, parse, root check, patchFromXml.
    On success `patch` holds the file's patch as a user patch: `file` set,
    category 7, not factory. On failure `patch` is unchanged. */
PatchFileStatus readPatchFile (const juce::File& file, Patch& patch);

/** A short description of a failed read, for command-line tools. */
juce::String describe (PatchFileStatus status);

} // namespace sv
