/*
 * Rewrites the Turtle text of an LV2 bundle line by line, as strings, without parsing RDF. Each
 * function splits the text with linesOf, tracks which subject the current line belongs to, and
 * inserts or replaces lines by exact prefix matches. It then reassembles the text with joined. The
 * parameter table (params) and the factory patches supply the values the helper leaves out. Each
 * function first checks for a marker that only a corrected file contains, so a second run returns
 * its input unchanged.
 */
#include "Lv2Description.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "model/FactoryPatches.h"
#include "model/Params.h"
#include "model/Patch.h"

namespace sv::lv2
{

namespace
{
constexpr const char* kLicence = "<https://spdx.org/licenses/GPL-3.0-or-later>";

// getline drops each '\n', and text ending in a newline gives no empty last line.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// Every line, the last included, gets a '\n', so the result always ends in one.
std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

/** The LV2 unit of a row's stored value, or nothing: percent rows are stored
    as 0..1, pan as -1..1 and drawbars as 0..8 steps, none of them a unit. */
const char* unitOf (Unit unit)
{
    switch (unit)
    {
        case Unit::Decibels: return "units:db";
        case Unit::Hertz: return "units:hz";
        case Unit::Seconds: return "units:s";
        case Unit::Semitones: return "units:semitone12TET";
        case Unit::Cents: return "units:cent";
        case Unit::Octaves: return "units:oct";
        case Unit::Note: return "units:midiNote";
        default: return nullptr;
    }
}

// The table is built once, on the first call, and maps each row's id to the row; an id with no row
// gives nullptr.
const ParamInfo* rowNamed (const std::string& id)
{
    static const auto byId = [] {
        std::map<std::string, const ParamInfo*> table;
        for (const auto& row : params())
            table[row.id] = &row;
        return table;
    }();
    const auto found = byId.find (id);
    return found == byId.end() ? nullptr : found->second;
}

/** A scale point's normalised value in the row's own range; choices and
    switches are whole numbers. */
std::string plainValue (const ParamInfo& row, const std::string& normalised)
{
    // The scale point's text is read as a number; text strtod cannot read counts as 0, the row's
    // minimum.
    const double v = std::strtod (normalised.c_str(), nullptr);
    // For example, a choice row from 0 to 3 with "0.333333" gives 0.999999, which the line below
    // rounds to "1"; a continuous row from 20 to 20000 with "0.5" gives "10010".
    const double plain = row.minValue + v * (row.maxValue - row.minValue);
    if (row.kind != ParamKind::Continuous)
        return std::to_string (std::lround (plain));
    std::ostringstream text;
    text << plain;
    return text.str();
}
} // namespace

// The parameter table and factory patches supply what the helper omits.
std::string fixPluginDescription (const std::string& ttl, const std::string& pluginUri)
{
    // The helper never names a licence, so a description with one is corrected already.
    if (ttl.find ("doap:license ") != std::string::npos)
        return ttl;

    std::vector<std::string> out;
    const ParamInfo* row = nullptr; // the parameter whose description this line is in
    bool inPlugin = false;
    for (const auto& line : linesOf (ttl))
    {
        // A line starting in column 0 (not a tab-indented property, not an @prefix line) opens a
        // new subject, so row and inPlugin hold for every indented line that follows until the
        // next one.
        if (! line.empty() && line[0] != '\t' && line[0] != '@')
        {
            // "plug:" is five characters, so "plug:cutoff" looks up the row "cutoff"; any other
            // subject clears row.
            row = startsWith (line, "plug:") ? rowNamed (line.substr (5)) : nullptr;
            inPlugin = line == "<" + pluginUri + ">";
        }

        const std::string valuePrefix = "\t\trdf:value ";
        // Longer than the prefix plus " ;" means there is a value between them to convert.
        if (row != nullptr && startsWith (line, valuePrefix) && line.size() > valuePrefix.size() + 2)
        {
            // For example, "\t\trdf:value 0.5 ;" yields "0.5".
            const auto value = line.substr (valuePrefix.size(), line.size() - valuePrefix.size() - 2); // less " ;"
            out.push_back (valuePrefix + plainValue (*row, value) + " ;");
            continue;
        }
        if (inPlugin && line == "\ta lv2:InstrumentPlugin ;")
        {
            out.push_back ("\ta lv2:InstrumentPlugin , doap:Project ;");
            continue;
        }
        const auto mbox = line.find ("foaf:mbox <");
        // A line already holding mailto: is left as it is, so the insertion happens only once.
        if (inPlugin && mbox != std::string::npos && line.find ("mailto:") == std::string::npos)
        {
            // Eleven is the length of "foaf:mbox <"; mailto: goes right after the bracket and the
            // rest of the line follows unchanged.
            out.push_back (line.substr (0, mbox) + "foaf:mbox <mailto:" + line.substr (mbox + 11));
            continue;
        }

        out.push_back (line);
        // The unit line goes right after the label, inside the same parameter's description.
        if (row != nullptr && startsWith (line, "\trdfs:label "))
            if (const char* unit = unitOf (row->unit))
                out.push_back (std::string ("\tunits:unit ") + unit + " ;");
        // The licence line goes after the plug-in's name, and its presence is what the check at
        // the top uses to recognise corrected text.
        if (inPlugin && startsWith (line, "\tdoap:name "))
            out.push_back (std::string ("\tdoap:license ") + kLicence + " ;");
    }
    return joined (out);
}

std::string fixManifest (const std::string& ttl, const std::string& pluginUri)
{
    // A bank is only ever written by this function, so its presence means the manifest was
    // corrected already.
    if (ttl.find ("pset:Bank") != std::string::npos)
        return ttl;

    // The factory list gives each program number its category, which selects the bank.
    std::vector<Patch> factory;
    buildFactoryPatches (factory);
    const std::string programProperty = "<" + pluginUri + ":Program>";
    // Categories count from 0 but banks from 1: category 0 becomes "<URI:bank1>".
    auto bankUri = [&pluginUri] (int category) { return "<" + pluginUri + ":bank" + std::to_string (category + 1) + ">"; };

    // Blocks are separated by blank lines; a preset's program is in its state line.
    std::vector<std::string> out;
    std::vector<std::string> block;
    // Handles one blank-line-separated block: it finds the program its state line stores, then
    // copies the block, adding the bank and program index after the label.
    auto flush = [&] {
        int program = -1;
        for (const auto& line : block)
        {
            const auto at = line.find (programProperty + " \"");
            if (at != std::string::npos)
                program = std::atoi (line.c_str() + at + programProperty.size() + 2);
        }
        // A block with no program, or one outside the factory list, is copied unchanged.
        const bool preset = program >= 0 && program < (int) factory.size();
        for (const auto& line : block)
        {
            out.push_back (line);
            if (preset && startsWith (line, "\trdfs:label "))
            {
                out.push_back ("\tpset:bank " + bankUri (factory[(size_t) program].category) + " ;");
                out.push_back ("\tlv2:index \"" + std::to_string (program) + "\"^^xsd:unsignedInt ;");
            }
        }
        block.clear();
    };
    for (const auto& line : linesOf (ttl))
    {
        if (line.empty())
        {
            // The blank line closes the block before it and is kept in the output.
            flush();
            out.push_back (line);
        }
        else
        {
            block.push_back (line);
        }
    }
    // The last block need not end in a blank line.
    flush();

    // The banks, and the property the presets' state stores the program in.
    for (int category = 0; category < kNumFactoryCategories; ++category)
    {
        // A blank line separates each bank from what precedes it, unless the previous line is
        // already blank.
        if (! out.empty() && ! out.back().empty())
            out.push_back ("");
        out.push_back (bankUri (category));
        out.push_back ("\ta pset:Bank ;");
        out.push_back (std::string ("\trdfs:label \"") + kCategoryNames[(size_t) category] + "\" .");
    }
    out.push_back ("");
    out.push_back (programProperty);
    out.push_back ("\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;");
    out.push_back ("\trdfs:label \"Program\" ;");
    out.push_back ("\trdfs:comment \"The factory patch a preset loads, by host program number.\" .");
    return joined (out);
}

} // namespace sv::lv2
