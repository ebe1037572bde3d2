// Text from outside the program (host state, the settings file, patch files)
// can be damaged or hostile: none of it may crash the instrument, hang it, or
// let it write where it should not. Numbers in it never overflow.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "TestSupport.h"
#include "model/NumberText.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "model/XmlReading.h"
#include "surface/Surface.h"

namespace
{
/** Wraps any text the way hosts store the instrument's state. */
juce::MemoryBlock stateBlock (const juce::String& text)
{
    // Layout: a fixed 32-bit marker, the text's UTF-8 byte count, the text itself and a closing
    // zero byte.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String nested (int depth)
{
    // For example, nested (2) gives "<a><a></a></a>".
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

struct Crafted
{
    const char* name;
    juce::String text;
};

// Prints only the case name, so a failing case never dumps its text, which can be very large.
void PrintTo (const Crafted& c, std::ostream* os) { *os << c.name; }

std::vector<Crafted> craftedTexts()
{
    // An entity that refers to itself, so expanding it never ends.
    const juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"&a;&a;\">]><SorvaneState patchName=\"&a;\"/>";
    // JustTooDeep holds kMaxDepth nested levels inside the root, one more than the accepted text
    // below, whose kMaxDepth - 1 levels inside the root stay within the limit; HugeText's
    // attribute alone is kMaxBytes long, so the whole text is over the limit.
    return {
        { "SelfReferencingEntity", laughs },
        { "EntityExpansion", "<!DOCTYPE s [<!ENTITY x \"xxxxxxxxxxxxxxxxxxxxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]>"
                             "<SorvaneSettings highQuality=\"&y;&y;&y;&y;\"/>" },
        { "ExternalEntity", "<!DOCTYPE s [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><SorvaneState patchName=\"&e;\"/>" },
        { "DeepNesting", "<SorvaneState>" + nested (200000) + "</SorvaneState>" },
        { "JustTooDeep", "<SorvaneState>" + nested (sv::xml::kMaxDepth) + "</SorvaneState>" },
        { "HugeText", "<SorvaneState patchName=\"" + juce::String::repeatedString ("x", (int) sv::xml::kMaxBytes) + "\"/>" },
        { "Truncated", "<SorvaneState patchName=\"Key" },
        { "NotXml", "\x01\x02\x03 binary junk" },
    };
}

class HostileText : public testing::TestWithParam<Crafted>
{
};

TEST_P (HostileText, IsRefusedEverywhereWithoutHarm)
{
    const auto& text = GetParam().text;
    // The same text is also fed through state, settings and patch reading below, and each path
    // must refuse it.
    EXPECT_EQ (sv::xml::parse (text), nullptr);

    // Host state: ignored entirely, the current sound and patch stay.
    SorvaneProcessor processor;
    // A known patch and tone value, so any effect of the refused state would show as a change.
    processor.loadPatch (2, 3);
    processor.setValue (sv::local::tone, 0.3f);
    const auto before = processor.current();
    const auto block = stateBlock (text);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.current().name, before.name);
    EXPECT_EQ (processor.current().index, before.index);
    EXPECT_NEAR (processor.getValue (sv::local::tone), 0.3f, 1e-6f);

    // Settings: defaults apply, and the file stays where and as it is.
    const auto settings = sv::test::freshFolder().getChildFile ("settings.xml");
    ASSERT_TRUE (settings.replaceWithText (text));
    // Unreadable settings fall back to high quality on and takeover mode 1.
    EXPECT_TRUE (sv::settings::readHighQuality (settings));
    EXPECT_EQ (sv::settings::readTakeover (settings), 1);
    // Reading must leave the file exactly as written.
    EXPECT_EQ (settings.loadFileAsString(), text);

    // Patch file: not a patch.
    const auto patchFile = settings.getSiblingFile ("crafted.svpatch");
    ASSERT_TRUE (patchFile.replaceWithText (text));
    sv::Patch patch;
    EXPECT_NE (sv::readPatchFile (patchFile, patch), sv::PatchFileStatus::ok);
    // The patch given to the reader keeps its name INIT after the refused read.
    EXPECT_EQ (patch.name, "INIT");
}

// Each instance is named after its case, for example
// XmlReading/HostileText.IsRefusedEverywhereWithoutHarm/Truncated.
INSTANTIATE_TEST_SUITE_P (XmlReading, HostileText, testing::ValuesIn (craftedTexts()),
                          [] (const testing::TestParamInfo<Crafted>& info) { return std::string (info.param.name); });

TEST (XmlReading, AcceptsWhatTheProgramWrites)
{
    // Depth at the limit, comments, CDATA and a declaration all pass.
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- <not a tag> -->"
                              "<SorvaneState a=\"x&lt;y &#65;&#x42;\"><![CDATA[<b><b><b>]]>"
                              + nested (sv::xml::kMaxDepth - 1) + "</SorvaneState>";
    auto root = sv::xml::parse (text);
    ASSERT_NE (root, nullptr);
    // Entities are decoded: &lt; to <, &#65; to A and &#x42; to B.
    EXPECT_EQ (root->getStringAttribute ("a"), "x<y AB");

    SorvaneProcessor processor;
    juce::MemoryBlock block;
    // The processor's own state must read back as a state element.
    processor.getStateInformation (block);
    auto state = sv::xml::parseStateBlock (block.getData(), block.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "SorvaneState");

    // A block that claims more text than it holds, or is cut short, is read as far as it goes or refused.
    EXPECT_EQ (sv::xml::parseStateBlock (block.getData(), 8), nullptr);
    EXPECT_EQ (sv::xml::parseStateBlock (block.getData(), block.getSize() / 2), nullptr);
}

//==============================================================================
// Numbers

TEST (NumberText, ReadsLeadingNumbersWithoutOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    // A leading number is read and the rest ignored; no number gives 0, overflow gives an infinity
    // of the same sign, and underflow gives 0.
    const struct
    {
        const char* text;
        double expected;
    } numbers[] = {
        { "2.5", 2.5 },          { "  -0.25xyz", -0.25 },   { "+3", 3.0 },        { ".5", 0.5 },
        { "1e3", 1000.0 },       { "abc", 0.0 },            { "", 0.0 },          { "--5", 0.0 },
        { "1e300", 1e300 },      { "1e99999999999", inf },  { "-1e99999999999", -inf },
        { "1e-99999999999", 0.0 }, { "0.000001e-400", 0.0 }, { "1e400", inf },
        { "12345678901234567890123456789012345678901234567890e300", inf },
    };
    for (const auto& n : numbers)
        EXPECT_EQ (sv::parseNumber (n.text), n.expected) << n.text;
    // Checked apart from the table because NaN never compares equal to itself.
    EXPECT_TRUE (std::isnan (sv::parseNumber ("nan")));

    // A fraction is cut off (12.7 reads as 12), and values beyond int saturate at its limits, so
    // 2147483648 reads as the int maximum.
    const struct
    {
        const char* text;
        int expected;
    } integers[] = {
        { "12", 12 },  { "12.7", 12 }, { " -4x", -4 }, { "+7", 7 }, { "x1", 0 }, { "", 0 },
        { "2147483647", std::numeric_limits<int>::max() },  { "2147483648", std::numeric_limits<int>::max() },
        { "-99999999999999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& n : integers)
        EXPECT_EQ (sv::parseInteger (n.text), n.expected) << n.text;
}

TEST (NumberText, HugeNumbersInStateAndPatchesAreSanitised)
{
    // Starts from a real state so that only the overwritten attributes are hostile.
    SorvaneProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = sv::xml::parseStateBlock (block.getData(), block.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("category", "99999999999999999999999");
    xml->setAttribute ("index", "-1e999999999999");
    xml->setAttribute ("focus", "1e99999999999");
    xml->setAttribute ("surface", "section=99999999999999999999;page=-99999999999999999999");
    // Every parameter element under the first child is given a value that parses as infinity.
    for (auto* param : xml->getChildElement (0)->getChildIterator())
        param->setAttribute ("value", "1e99999999999");
    juce::MemoryBlock crafted;
    juce::AudioProcessor::copyXmlToBinary (*xml, crafted);

    SorvaneProcessor restored;
    restored.setStateInformation (crafted.getData(), (int) crafted.getSize());
    // An overflowing category lands on the user category, the focus reads as 1 and the section as
    // 8.
    EXPECT_EQ (restored.current().category, sv::kUserCategory);
    EXPECT_EQ (restored.focus.load(), 1);
    EXPECT_EQ (restored.surface->section(), 8);
    for (int row = 0; row < sv::kNumParams; ++row)
        EXPECT_TRUE (std::isfinite (restored.getValue (row)));
    // A non-finite value falls back to the parameter's default, while below a finite out-of-range
    // value (-1e300) is clamped to the minimum.
    EXPECT_EQ (restored.getValue (sv::row::mst_volume), sv::params()[sv::row::mst_volume].defaultValue);

    sv::Patch patch;
    const auto file = sv::test::freshFolder().getChildFile ("huge.svpatch");
    ASSERT_TRUE (file.replaceWithText ("<SorvanePatch name=\"Huge\"><Param id=\"u_level\" value=\"1e99999999999\"/>"
                                       "<Param id=\"u_tune\" value=\"-1e300\"/></SorvanePatch>"));
    ASSERT_EQ (sv::readPatchFile (file, patch), sv::PatchFileStatus::ok);
    EXPECT_EQ (patch.values[sv::local::level], sv::params()[sv::local::level].defaultValue);
    EXPECT_EQ (patch.values[sv::local::tune], sv::params()[sv::local::tune].minValue);
}

//==============================================================================
// A restored state names a user file by its path

TEST (RestoredUserFile, OutsideTheUserFolderIsNeverOverwritten)
{
    // The user folder has to exist so that the escape path below can be formed relative to it.
    sv::PatchLibrary::userFolder().createDirectory();
    const auto outside = sv::test::freshFolder().getChildFile ("precious.svpatch");
    ASSERT_TRUE (outside.replaceWithText ("my own notes, not a patch"));
    // Even a file that looks like a user patch, if it lies elsewhere.
    const auto lookalike = sv::test::freshFolder().getChildFile ("Look Alike.svpatch");
    sv::Patch patch;
    patch.name = "Look Alike";
    ASSERT_TRUE (lookalike.replaceWithText (sv::patchToXml (patch)->toString()));

    // The third target leaves the user folder through "..", so it lies outside it as well.
    for (const auto& target : { outside, lookalike, sv::PatchLibrary::userFolder().getChildFile ("../escape.svpatch") })
    {
        SorvaneProcessor processor;
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto xml = sv::xml::parseStateBlock (block.getData(), block.getSize());
        // The state claims a user patch at index 0 stored at the target's path.
        xml->setAttribute ("category", sv::kUserCategory);
        xml->setAttribute ("index", 0);
        xml->setAttribute ("userFile", target.getFullPathName());
        juce::MemoryBlock crafted;
        juce::AudioProcessor::copyXmlToBinary (*xml, crafted);

        // Taken before restoring; for the escape path it is the text of a file that does not
        // exist.
        const auto before = target.loadFileAsString();
        processor.setStateInformation (crafted.getData(), (int) crafted.getSize());
        // The path from the state is dropped: no file and no index.
        EXPECT_EQ (processor.current().file, juce::File()) << target.getFullPathName();
        EXPECT_EQ (processor.current().index, -1);

        processor.setValue (sv::local::tone, 0.2f);
        // Saving after an edit must create a file in the user folder and leave the target's text
        // as it was.
        ASSERT_TRUE (processor.saveCurrentAsUser ("Saved", true));
        EXPECT_EQ (target.loadFileAsString(), before) << target.getFullPathName();
        EXPECT_EQ (processor.current().file.getParentDirectory(), sv::PatchLibrary::userFolder());
    }
    // Removes what the saves wrote and rescans, so later tests see an empty user library.
    sv::PatchLibrary::userFolder().deleteRecursively();
    sv::PatchLibrary::get().rescanUser();
}
} // namespace
