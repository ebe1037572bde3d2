// The patch record and the ".svpatch" file format: reading (tags, ids, the
// storing rule per row kind, missing attributes, the name cut) and writing.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/Patch.h"

namespace
{
using sv::Patch;

// Finds the row's position with indexOfId and reads that row's defaultValue from the parameter
// table. Tests use it to compare a stored value against the row's default.
float defaultOf (const char* id) { return sv::params()[(size_t) sv::indexOfId (id)].defaultValue; }
// Reads the stored value of the row with this id from the patch's values array. The index comes
// from the same indexOfId lookup as defaultOf.
float valueOf (const Patch& patch, const char* id) { return patch.values[(size_t) sv::indexOfId (id)]; }

// Parses the text as XML and fills a fresh Patch with patchFromXml. If parsing fails, EXPECT_NE
// records the failure and the Patch comes back without patchFromXml ever being called.
Patch readText (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    Patch patch;
    if (xml != nullptr)
        sv::patchFromXml (*xml, patch);
    return patch;
}

/** A file body around some Param lines. */
juce::String doc (const juce::String& params, const juce::String& rootAttributes = "name=\"T\"",
                  const juce::String& root = "SorvanePatch")
{
    // Always writes version="1" on the root element. For example, doc (param ("u_engine", "3"))
    // yields a SorvanePatch root with name="T" and one Param line. The root parameter lets a test
    // change the tag's case.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " version=\"1\" " + rootAttributes + ">\n" + params
         + "\n</" + root + ">\n";
}

// Inserts the value text exactly as given, with nothing escaped or checked. This lets cases feed
// in strings such as "nan", "loud" or "4abc" unchanged.
juce::String param (const char* id, const char* value) { return "<Param id=\"" + juce::String (id) + "\" value=\"" + value + "\"/>"; }
} // namespace

TEST (Patch, InitIsNamedInitWithEveryRowAtItsDefault)
{
    Patch patch;
    patch.name = "Changed";
    patch.category = 5;
    // Puts 123 in every row so that any row init() skips still holds a non-default value, which
    // the loop below would catch.
    patch.values.fill (123.0f);
    patch.file = juce::File ("/tmp/x.svpatch");
    patch.factory = true;

    patch.init();
    EXPECT_EQ (patch.name, "INIT");
    EXPECT_EQ (patch.category, 0);
    EXPECT_EQ (patch.file, juce::File());
    EXPECT_FALSE (patch.factory);
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
        EXPECT_EQ (patch.values[(size_t) i], rows[(size_t) i].defaultValue) << rows[(size_t) i].id;
}

// One reading case: a body of child elements, plus the one row whose stored value is checked after
// parsing.
struct ValueCase
{
    const char* name;
    juce::String params; // Param elements (or other children)
    const char* id;      // the row to check
    float expected;
};

// Makes gtest print only the case name when reporting a parameter, not the bytes of the whole
// struct.
void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.name; }

class PatchValues : public testing::TestWithParam<ValueCase>
{
};

// Each case wraps its children in the default root, parses them, and compares one row using a
// float tolerance.
TEST_P (PatchValues, ReadThroughTheStoringRule)
{
    const auto& c = GetParam();
    const auto patch = readText (doc (c.params));
    EXPECT_FLOAT_EQ (valueOf (patch, c.id), c.expected) << c.params;
}

// The expected values follow the storing rule. kb_split "200" clamps to 96, and u_engine "9"
// clamps to 5. A Param whose id matches but whose value attribute is missing stores a clamped
// zero: u_attack ends at 0.001. The unmatched cases leave u_tn_bell at 0.45, the value it holds
// when no Param sets it.
INSTANTIATE_TEST_SUITE_P (
    Patch, PatchValues,
    testing::Values (
        // Choice rows round half away from zero and clamp to the option count.
        ValueCase { "ChoiceRoundsUp", param ("u_engine", "2.5"), "u_engine", 3.0f },
        ValueCase { "ChoiceClampsHigh", param ("u_engine", "9"), "u_engine", 5.0f },
        ValueCase { "ChoiceClampsLow", param ("u_engine", "-3"), "u_engine", 0.0f },
        ValueCase { "TextWithoutNumberReadsZero", param ("u_engine", "loud"), "u_engine", 0.0f },
        ValueCase { "LeadingNumberIsRead", param ("u_engine", "4abc"), "u_engine", 4.0f },
        // Integer rows, both signs: halves go away from zero.
        ValueCase { "IntegerNegativeHalf", param ("u_octave", "-1.5"), "u_octave", -2.0f },
        ValueCase { "IntegerPositiveHalf", param ("l_octave", "1.5"), "l_octave", 2.0f },
        ValueCase { "IntegerBelowHalf", param ("kb_split", "60.49"), "kb_split", 60.0f },
        ValueCase { "IntegerClamps", param ("kb_split", "200"), "kb_split", 96.0f },
        // Toggles are 0 or 1.
        ValueCase { "ToggleHalfIsOn", param ("rv_on", "0.5"), "rv_on", 1.0f },
        ValueCase { "ToggleBelowHalfIsOff", param ("rv_on", "0.49"), "rv_on", 0.0f },
        // Continuous rows keep fractions; logarithmic rows clamp to their own minimum.
        ValueCase { "ContinuousKeepsFraction", param ("u_tn_bell", "0.333"), "u_tn_bell", 0.333f },
        ValueCase { "ContinuousClamps", param ("u_level", "12"), "u_level", 6.0f },
        ValueCase { "MissingValueIsZeroThenClamped", "<Param id=\"u_attack\"/>", "u_attack", 0.001f },
        ValueCase { "MissingValueOnZeroBasedRow", "<Param id=\"u_tn_bell\"/>", "u_tn_bell", 0.0f },
        // Non-finite values fall back to the default; huge finite ones clamp.
        ValueCase { "NanIsDefault", param ("rv_decay", "nan"), "rv_decay", 2.2f },
        ValueCase { "InfinityIsDefault", param ("rv_decay", "inf"), "rv_decay", 2.2f },
        ValueCase { "OverflowIsDefault", param ("rv_decay", "1e999"), "rv_decay", 2.2f },
        ValueCase { "HugeFiniteClampsHigh", param ("rv_decay", "1e300"), "rv_decay", 12.0f },
        ValueCase { "HugeNegativeClampsLow", param ("rv_decay", "-1e300"), "rv_decay", 0.3f },
        // Ids are exact and case-sensitive; the Param tag is not.
        ValueCase { "IdInOtherCaseIsIgnored", param ("U_TN_BELL", "0.9"), "u_tn_bell", 0.45f },
        ValueCase { "ParamTagIgnoresCase", "<PARAM id=\"u_tn_bell\" value=\"0.9\"/>", "u_tn_bell", 0.9f },
        ValueCase { "OtherElementsAreIgnored", "<Value id=\"u_tn_bell\" value=\"0.9\"/>", "u_tn_bell", 0.45f },
        // Attribute names are exact.
        ValueCase { "IdAttributeInOtherCase", "<Param ID=\"u_tn_bell\" value=\"0.9\"/>", "u_tn_bell", 0.45f },
        ValueCase { "ValueAttributeInOtherCase", "<Param id=\"u_tn_bell\" VALUE=\"0.9\"/>", "u_tn_bell", 0.0f },
        ValueCase { "UnknownIdIsHarmless", param ("u_nonsense", "1") + param ("u_tn_bark", "0.7"), "u_tn_bark", 0.7f },
        ValueCase { "LaterParamWins", param ("u_tn_bell", "0.1") + param ("u_tn_bell", "0.2"), "u_tn_bell", 0.2f },
        ValueCase { "NestedParamIsNotRead", "<Group>" + param ("u_tn_bell", "0.9") + "</Group>", "u_tn_bell", 0.45f }),
    [] (const testing::TestParamInfo<ValueCase>& info) { return std::string (info.param.name); });

TEST (Patch, RowsWithoutAParamKeepTheirDefaults)
{
    // The three values chosen differ from those rows' defaults; the count below depends on that.
    const auto patch = readText (doc (param ("u_engine", "3") + param ("kb_mode", "1") + param ("rv_mix", "0.5")));
    EXPECT_EQ (valueOf (patch, "u_engine"), 3.0f);
    EXPECT_EQ (valueOf (patch, "kb_mode"), 1.0f);
    EXPECT_EQ (valueOf (patch, "rv_mix"), 0.5f);
    const auto& rows = sv::params();
    int atDefault = 0;
    for (int i = 0; i < sv::kNumParams; ++i)
        atDefault += patch.values[(size_t) i] == rows[(size_t) i].defaultValue ? 1 : 0;
    // Exactly three rows may differ from their defaults, so every row the file leaves out must
    // keep its default.
    EXPECT_EQ (atDefault, sv::kNumParams - 3);
}

TEST (Patch, LowerCaseRootIsRecognisedByTheFileReader)
{
    auto file = sv::test::freshFolder().getChildFile ("lower.svpatch");
    // The root tag is written in lower case to check that readPatchFile matches it regardless of
    // case.
    file.replaceWithText (doc (param ("u_engine", "4"), "name=\"Low\"", "sorvanepatch"));
    Patch patch;
    // Reading from a file also records the file, sets the user category and clears factory.
    // readText does none of this.
    ASSERT_EQ (sv::readPatchFile (file, patch), sv::PatchFileStatus::ok);
    EXPECT_EQ (patch.name, "Low");
    EXPECT_EQ (valueOf (patch, "u_engine"), 4.0f);
    EXPECT_EQ (patch.file, file);
    EXPECT_EQ (patch.category, sv::kUserCategory);
    EXPECT_FALSE (patch.factory);
}

struct NameCase
{
    const char* name;
    juce::String rootAttributes;
    juce::String expected;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

class PatchNames : public testing::TestWithParam<NameCase>
{
};

// The body is empty, so only the root attributes affect the name that is read.
TEST_P (PatchNames, AreReadAndCutToFortyCharacters)
{
    EXPECT_EQ (readText (doc ({}, GetParam().rootAttributes)).name, GetParam().expected);
}

// Sixty characters, so only the first forty should be kept.
const juce::String kSixty = juce::String::repeatedString ("0123456789", 6);
// 45 two-byte characters: the cut counts characters, so 40 of them (80 bytes) stay.
const juce::String kAccented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 45);

// A missing name attribute reads as "Untitled", while an empty one stays empty. The match on NAME
// is exact, so it counts as missing. Entities such as &amp; are decoded.
INSTANTIATE_TEST_SUITE_P (
    Patch, PatchNames,
    testing::Values (NameCase { "Plain", "name=\"Warm Tine\"", "Warm Tine" },
                     NameCase { "SixtyCutToForty", "name=\"" + kSixty + "\"", kSixty.substring (0, 40) },
                     NameCase { "CutCountsCharactersNotBytes", "name=\"" + kAccented + "\"", kAccented.substring (0, 40) },
                     NameCase { "Absent", "", "Untitled" },
                     NameCase { "Empty", "name=\"\"", "" },
                     NameCase { "AttributeNameIsExact", "NAME=\"Loud\"", "Untitled" },
                     NameCase { "Escaped", "name=\"Bass &amp; Clav\"", "Bass & Clav" }),
    [] (const testing::TestParamInfo<NameCase>& info) { return std::string (info.param.name); });

TEST (Patch, WrittenFileHasTheFrameworkFormatAndReadsBackExactly)
{
    Patch patch;
    // The name contains XML special characters, so writing must escape them and reading must
    // decode them back exactly.
    patch.name = "Round <Trip> & \"Back\"";
    patch.category = sv::kUserCategory;
    // A value on every row that is not its default, in range and whole where the kind asks.
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        const auto& r = rows[(size_t) i];
        // Each row gets a value 13.7% to 15.5% of the way through its range, varied by i % 7, and
        // set() applies the storing rule. For a 0-to-1 row at i = 3 this gives 0.146, and integer
        // rows are rounded.
        patch.set (i, r.minValue + (r.maxValue - r.minValue) * (0.137f + 0.003f * (float) (i % 7)));
    }

    auto xml = sv::patchToXml (patch);
    ASSERT_NE (xml, nullptr);
    // The writer uses the exact tag case, while the reader also accepts other cases.
    EXPECT_EQ (xml->getTagName(), "SorvanePatch");
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getStringAttribute ("category"), "My Keys");
    // There is one Param child per row, in table order, each carrying that row's id.
    ASSERT_EQ (xml->getNumChildElements(), sv::kNumParams);
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "Param");
        EXPECT_EQ (child->getStringAttribute ("id"), juce::String (rows[(size_t) i].id));
    }

    const auto text = xml->toString();
    // The written text starts with the UTF-8 declaration, and every line ends in CR LF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 80);
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    // The values are compared exactly, not with a tolerance, so the written numbers must read back
    // bit for bit.
    const auto back = readText (text);
    EXPECT_EQ (back.name, patch.name);
    for (int i = 0; i < sv::kNumParams; ++i)
        EXPECT_EQ (back.values[(size_t) i], patch.values[(size_t) i]) << rows[(size_t) i].id;
}

TEST (Patch, CategoryNameIsWrittenForTheClampedCategory)
{
    Patch patch;
    patch.category = 2;
    // The category number is clamped before its name is written. Above the range (42) it becomes
    // "My Keys", and below it (-1) it becomes "Key Largo".
    EXPECT_EQ (sv::patchToXml (patch)->getStringAttribute ("category"), "Marathon");
    patch.category = 42;
    EXPECT_EQ (sv::patchToXml (patch)->getStringAttribute ("category"), "My Keys");
    patch.category = -1;
    EXPECT_EQ (sv::patchToXml (patch)->getStringAttribute ("category"), "Key Largo");
}

TEST (Patch, SetAppliesTheStoringRule)
{
    Patch patch;
    // A NaN falls back to the row's default, as it does when reading a file.
    patch.set (sv::indexOfId ("u_engine"), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (valueOf (patch, "u_engine"), defaultOf ("u_engine"));
    patch.set (sv::indexOfId ("u_db_4"), 3.5f);
    // Here 3.5 is stored as 4 (a half goes away from zero), and -100 is clamped to -24.
    EXPECT_EQ (valueOf (patch, "u_db_4"), 4.0f);
    patch.set (sv::indexOfId ("mst_volume"), -100.0f);
    EXPECT_EQ (valueOf (patch, "mst_volume"), -24.0f);
    const auto before = patch.values;
    // Indices below zero or at kNumParams are ignored, and every value stays as it was before.
    patch.set (-1, 1.0f);
    patch.set (sv::kNumParams, 1.0f);
    EXPECT_EQ (patch.values, before);
}
