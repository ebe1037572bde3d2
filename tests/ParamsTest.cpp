// The parameter table: row layout, value formatting, normalisation, the
// storing rule and the host-facing parameter layout.

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterLayout.h"
#include "model/ParamText.h"

using namespace sv;

namespace
{

// Unit tests for the parameter table: its row layout, text formatting, normalised mapping, the
// sanitise storing rule, and the host layout built from the same rows. The table tests read rows
// through rowAt and rowById, and makeRow supplies one-off rows for units the table does not use.
// The format, normalisation and sanitise tests pin exact outputs, including how NaN, infinity and
// exact half values are handled. The host tests build a minimal processor whose value-tree state
// comes from createLayout(). They check that each host parameter's type, range, default and text
// agree with its table row.
const ParamInfo& rowAt (int index) { return params()[(size_t) index]; }

const ParamInfo& rowById (const std::string& id)
{
    // indexOfId returns -1 for an unknown id; the expectation records the failure, and clamping to
    // 0 below keeps the lookup in bounds so the test can carry on against row 0.
    const int index = indexOfId (id);
    EXPECT_GE (index, 0) << id;
    return params()[(size_t) std::max (index, 0)];
}

ParamInfo makeRow (ParamKind kind, Unit unit, float min, float max, float def, bool logarithmic = false)
{
    // Only the fields the format and norm functions read are set; name, shortName, choices and
    // varies keep their defaults, so these rows must not be fed to checks that need them.
    ParamInfo p;
    p.id = "test";
    p.kind = kind;
    p.unit = unit;
    p.minValue = min;
    p.maxValue = max;
    p.defaultValue = def;
    p.logarithmic = logarithmic;
    return p;
}

// Non-finite inputs, used to check that formatting and sanitise fall back to a row's default and
// that the mappings clamp.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

//==============================================================================
// Table layout

TEST (ParamsTable, HasExactRowCountAndKnownIdsAtKnownIndices)
{
    // Asserted, not expected, because every later test indexes rows up to kNumParams - 1.
    ASSERT_EQ ((int) params().size(), kNumParams);
    ASSERT_EQ (kNumParams, 204);

    // Spot checks at the seams: each part's first and last rows, the ends of the drawbar run, and
    // the first, middle and last global rows.
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "u_on" },        { 1, "u_engine" },     { 20, "u_tn_bell" },  { 36, "u_db_16" },
        { 37, "u_db_513" },   { 44, "u_db_1" },      { 74, "u_st_motion" }, { 75, "l_on" },
        { 95, "l_tn_bell" },  { 149, "l_st_motion" }, { 150, "kb_mode" },   { 151, "kb_split" },
        { 156, "dr_drive" },  { 176, "ro_speed" },   { 185, "ec_div" },     { 200, "eq_midfreq" },
        { 203, "mst_volume" },
    };
    for (const auto& [index, id] : cases)
        EXPECT_EQ (rowAt (index).id, id) << "row " << index;
}

// The index enums in the header are what the engine and surface use; each must
// name the row whose id it spells.
TEST (ParamsTable, IndexEnumsMatchRowIds)
{
// Stringising the enum name pairs each constant with the id it should spell, so a renamed row or a
// shifted enum value shows up as a mismatch.
#define SV_LOCAL(x) { local::x, #x }
    const std::vector<std::pair<int, std::string>> locals {
        SV_LOCAL (on), SV_LOCAL (engine), SV_LOCAL (level), SV_LOCAL (pan), SV_LOCAL (octave), SV_LOCAL (tune),
        SV_LOCAL (velocity), SV_LOCAL (bend), SV_LOCAL (pedal), SV_LOCAL (tone), SV_LOCAL (attack),
        SV_LOCAL (release), SV_LOCAL (fxbus), SV_LOCAL (echo), SV_LOCAL (reverb), SV_LOCAL (trem_on),
        SV_LOCAL (trem_rate), SV_LOCAL (trem_depth), SV_LOCAL (trem_shape), SV_LOCAL (trem_stereo),
        SV_LOCAL (tn_bell), SV_LOCAL (tn_bark), SV_LOCAL (tn_pickup), SV_LOCAL (tn_hammer), SV_LOCAL (tn_decay),
        SV_LOCAL (tn_damper), SV_LOCAL (tn_beat), SV_LOCAL (tn_keyoff), SV_LOCAL (rd_bite), SV_LOCAL (rd_buzz),
        SV_LOCAL (rd_reed), SV_LOCAL (rd_hammer), SV_LOCAL (rd_decay), SV_LOCAL (rd_damper), SV_LOCAL (rd_body),
        SV_LOCAL (rd_keyoff), SV_LOCAL (db_16), SV_LOCAL (db_513), SV_LOCAL (db_8), SV_LOCAL (db_4),
        SV_LOCAL (db_223), SV_LOCAL (db_2), SV_LOCAL (db_135), SV_LOCAL (db_113), SV_LOCAL (db_1),
        SV_LOCAL (db_perc), SV_LOCAL (db_percdecay), SV_LOCAL (db_percvol), SV_LOCAL (db_click), SV_LOCAL (db_vib),
        SV_LOCAL (db_leak), SV_LOCAL (ml_material), SV_LOCAL (ml_hardness), SV_LOCAL (ml_decay),
        SV_LOCAL (ml_position), SV_LOCAL (ml_resonance), SV_LOCAL (ml_motorrate), SV_LOCAL (ml_motordepth),
        SV_LOCAL (ml_damp), SV_LOCAL (cl_pickup), SV_LOCAL (cl_mute), SV_LOCAL (cl_bright), SV_LOCAL (cl_decay),
        SV_LOCAL (cl_pluck), SV_LOCAL (cl_keyoff), SV_LOCAL (cl_wah), SV_LOCAL (cl_wahspeed), SV_LOCAL (st_violin),
        SV_LOCAL (st_cello), SV_LOCAL (st_bright), SV_LOCAL (st_attack), SV_LOCAL (st_release),
        SV_LOCAL (st_ensemble), SV_LOCAL (st_detune), SV_LOCAL (st_motion),
    };
#undef SV_LOCAL
    // One entry per local enum, so a per-part row added to the table without an enum name fails
    // here.
    EXPECT_EQ ((int) locals.size(), kPartParams);
    for (const auto& [local, suffix] : locals)
    {
        // The upper part starts at row 0 and the lower part at kPartParams, so one local offset
        // addresses the same control in both.
        EXPECT_EQ (rowAt (local).id, "u_" + suffix);
        EXPECT_EQ (rowAt (kPartParams + local).id, "l_" + suffix);
    }

#define SV_ROW(x) { row::x, #x }
    const std::vector<std::pair<int, std::string>> globals {
        SV_ROW (kb_mode), SV_ROW (kb_split), SV_ROW (kb_velcurve), SV_ROW (kb_tune), SV_ROW (dr_on),
        SV_ROW (dr_type), SV_ROW (dr_drive), SV_ROW (dr_tone), SV_ROW (dr_bass), SV_ROW (dr_mid),
        SV_ROW (dr_treble), SV_ROW (dr_level), SV_ROW (ph_on), SV_ROW (ph_rate), SV_ROW (ph_depth),
        SV_ROW (ph_feedback), SV_ROW (ph_stages), SV_ROW (ph_stereo), SV_ROW (ph_mix), SV_ROW (ch_on),
        SV_ROW (ch_type), SV_ROW (ch_rate), SV_ROW (ch_depth), SV_ROW (ch_width), SV_ROW (ch_mix),
        SV_ROW (ro_on), SV_ROW (ro_speed), SV_ROW (ro_accel), SV_ROW (ro_balance), SV_ROW (ro_distance),
        SV_ROW (ro_drive), SV_ROW (ro_mix), SV_ROW (ec_on), SV_ROW (ec_time), SV_ROW (ec_sync), SV_ROW (ec_div),
        SV_ROW (ec_feedback), SV_ROW (ec_wow), SV_ROW (ec_tone), SV_ROW (ec_mode), SV_ROW (ec_mix),
        SV_ROW (rv_on), SV_ROW (rv_type), SV_ROW (rv_decay), SV_ROW (rv_predelay), SV_ROW (rv_tone),
        SV_ROW (rv_width), SV_ROW (rv_mix), SV_ROW (eq_bass), SV_ROW (eq_mid), SV_ROW (eq_midfreq),
        SV_ROW (eq_treble), SV_ROW (mst_width), SV_ROW (mst_volume), SV_ROW (u_on), SV_ROW (l_on),
    };
#undef SV_ROW
    // The +2 counts the u_on and l_on entries, which live in the row enum but are not global rows;
    // the sections listed here add up to 54 global rows.
    EXPECT_EQ ((int) globals.size(), kNumParams - kGlobalBase + 2);
    for (const auto& [index, id] : globals)
        EXPECT_EQ (rowAt (index).id, id);
}

TEST (ParamsTable, PartsAreSymmetricExceptEngineAndLevelDefaults)
{
    for (int local = 0; local < kPartParams; ++local)
    {
        const auto& u = rowAt (local);
        const auto& l = rowAt (kPartParams + local);
        SCOPED_TRACE (u.id);

        // rfind with position 0 is a starts-with test; asserting it first makes the substr(2)
        // comparison below meaningful.
        ASSERT_EQ (u.id.rfind ("u_", 0), 0u);
        ASSERT_EQ (l.id.rfind ("l_", 0), 0u);
        EXPECT_EQ (u.id.substr (2), l.id.substr (2));
        ASSERT_EQ (u.name.rfind ("Upper ", 0), 0u);
        ASSERT_EQ (l.name.rfind ("Lower ", 0), 0u);
        // "Upper " and "Lower " are both six characters, so substr(6) leaves the shared part of
        // the display name.
        EXPECT_EQ (u.name.substr (6), l.name.substr (6));
        EXPECT_EQ (u.shortName, l.shortName);
        EXPECT_EQ (u.minValue, l.minValue);
        EXPECT_EQ (u.maxValue, l.maxValue);
        EXPECT_EQ (u.kind, l.kind);
        EXPECT_EQ (u.unit, l.unit);
        EXPECT_EQ (u.logarithmic, l.logarithmic);
        EXPECT_EQ (u.varies, l.varies);
        EXPECT_EQ (u.choices, l.choices);
        // Engine and level are the only per-part fields allowed to differ, and they are pinned
        // separately below.
        if (local != local::engine && local != local::level)
        {
            EXPECT_EQ (u.defaultValue, l.defaultValue);
        }
    }

    EXPECT_EQ (rowAt (local::engine).defaultValue, 0.0f);
    EXPECT_EQ (rowAt (local::level).defaultValue, 0.0f);
    EXPECT_EQ (rowAt (kPartParams + local::engine).defaultValue, 5.0f);
    EXPECT_EQ (rowAt (kPartParams + local::level).defaultValue, -6.0f);
    // The lower part's default engine of 5 names the sixth entry of the engine list.
    EXPECT_EQ (formatValue (rowAt (kPartParams + local::engine), 5.0f, false), "STRINGS");

    // No global row may carry a part prefix, or part-wide handling keyed on "u_" or "l_" would
    // pick it up.
    for (int i = kGlobalBase; i < kNumParams; ++i)
        EXPECT_TRUE (rowAt (i).id.rfind ("u_", 0) != 0 && rowAt (i).id.rfind ("l_", 0) != 0) << rowAt (i).id;
}

TEST (ParamsTable, RowsAreInternallyConsistent)
{
    std::set<std::string> ids;
    for (const auto& p : params())
    {
        SCOPED_TRACE (p.id);
        // insert returns false in .second when the id is already in the set.
        EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";
        EXPECT_FALSE (p.name.empty());
        EXPECT_FALSE (p.shortName.empty());
        // Short names must already be upper case, since upper-casing them changes nothing.
        EXPECT_EQ (juce::String (p.shortName).toUpperCase().toStdString(), p.shortName);
        EXPECT_LT (p.minValue, p.maxValue);
        EXPECT_GE (p.defaultValue, p.minValue);
        EXPECT_LE (p.defaultValue, p.maxValue);
        // A default that sanitise changes would be out of range or a non-whole value on a discrete
        // row, so the stored default would differ from the declared one.
        EXPECT_EQ (sanitise (p, p.defaultValue), p.defaultValue);

        if (p.logarithmic)
        {
            EXPECT_EQ (p.kind, ParamKind::Continuous);
            // The geometric mapping takes the logarithm of a ratio to the minimum, so it needs a
            // minimum above zero.
            EXPECT_GT (p.minValue, 0.0f);
        }

        switch (p.kind)
        {
            case ParamKind::Choice:
                EXPECT_EQ (p.unit, Unit::None);
                EXPECT_EQ (p.minValue, 0.0f);
                // A choice row's range runs over list indices, so its maximum is the last index.
                EXPECT_EQ (p.maxValue, (float) p.choices.size() - 1.0f);
                break;
            case ParamKind::Toggle:
                EXPECT_EQ (p.unit, Unit::None);
                EXPECT_EQ (p.minValue, 0.0f);
                EXPECT_EQ (p.maxValue, 1.0f);
                EXPECT_TRUE (p.choices.empty());
                break;
            case ParamKind::Integer:
            case ParamKind::Continuous:
                // Numeric rows need a real unit so formatValue picks a unit rule; Number appears
                // only in the ad-hoc row tested further down.
                EXPECT_NE (p.unit, Unit::None);
                EXPECT_NE (p.unit, Unit::Number);
                EXPECT_TRUE (p.choices.empty());
                break;
        }
    }
}

TEST (ParamsTable, IndexOfIdFindsEveryRowAndNothingElse)
{
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (indexOfId (rowAt (i).id), i);

    // Matching is exact: no case folding, no trimming, and a bare suffix or unknown prefix does
    // not match.
    for (const std::string bad : { "", "u_", "U_ON", "kb_split ", "on", "tn_bell", "x_on" })
        EXPECT_EQ (indexOfId (bad), -1) << '"' << bad << '"';
}

TEST (ParamsTable, ChoiceRowsCarryTheirLists)
{
    // Turns each fixed choice array into a vector of strings so it compares directly with a row's
    // choices.
    auto list = [] (const auto& array) { return std::vector<std::string> (array.begin(), array.end()); };

    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        { "u_engine", list (choice::kEngines) },        { "l_trem_shape", list (choice::kTremShapes) },
        { "u_db_perc", list (choice::kPerc) },          { "u_db_percdecay", list (choice::kPercDecay) },
        { "u_db_percvol", list (choice::kPercVol) },    { "l_db_vib", list (choice::kVibrato) },
        { "u_ml_material", list (choice::kMaterials) }, { "l_cl_pickup", list (choice::kClavPickups) },
        { "kb_mode", list (choice::kModes) },           { "kb_velcurve", list (choice::kVelCurves) },
        { "dr_type", list (choice::kAmpTypes) },        { "ph_stages", list (choice::kStages) },
        { "ch_type", list (choice::kChorusTypes) },     { "ro_speed", list (choice::kRotarySpeeds) },
        { "ec_div", list (choice::kDivisions) },        { "ec_mode", list (choice::kEchoModes) },
        { "rv_type", list (choice::kReverbTypes) },
    };

    int choiceRows = 0;
    for (const auto& p : params())
        choiceRows += p.kind == ParamKind::Choice ? 1 : 0;
    // Eight choice rows per part (engine, trem_shape, the three percussion rows, vib, ml_material,
    // cl_pickup) plus nine global ones (kb_mode, kb_velcurve, dr_type, ph_stages, ch_type,
    // ro_speed, ec_div, ec_mode, rv_type).
    EXPECT_EQ (choiceRows, 2 * 8 + 9);

    for (const auto& [id, expected] : cases)
        EXPECT_EQ (rowById (id).choices, expected) << id;

    EXPECT_EQ (rowById ("u_cl_pickup").choices.back(), "OUT OF PHASE");
    EXPECT_EQ (rowById ("ec_div").choices[6], "1/8D");
}

TEST (ParamsTable, DefaultsAndDrawbarRegistration)
{
    for (int part = 0; part < 2; ++part)
    {
        std::string registration;
        for (int i = 0; i < 9; ++i)
        {
            // The nine drawbar rows sit contiguously from db_16, so drawbar i is the offset from
            // db_16 inside each part.
            const auto& p = rowAt (part * kPartParams + local::db_16 + i);
            EXPECT_EQ (p.id.substr (2), std::string ("db_") + kDrawbarShortLabels[(size_t) i]);
            EXPECT_EQ (p.shortName, kDrawbarFootageLabels[(size_t) i]);
            EXPECT_EQ (p.kind, ParamKind::Integer);
            EXPECT_EQ (p.unit, Unit::Drawbar);
            // Each drawbar's default is appended as one digit, so nine defaults give a
            // nine-character registration string.
            registration += std::to_string ((int) p.defaultValue);
        }
        EXPECT_EQ (registration, "888000000");
    }

    EXPECT_EQ (rowById ("l_db_513").name, "Lower Drawbar 5 1/3'");
    EXPECT_EQ (rowById ("u_tn_bell").name, "Upper Tine Bell");
    EXPECT_EQ (rowById ("u_tn_bell").shortName, "BELL");
    EXPECT_EQ (rowById ("ro_balance").shortName, "HORN/DRUM");

    const std::vector<std::pair<std::string, float>> defaults {
        { "u_on", 1.0f },         { "u_trem_on", 0.0f },    { "u_attack", 0.001f },  { "u_velocity", 0.7f },
        { "u_bend", 2.0f },       { "u_cl_pickup", 2.0f },  { "u_db_percvol", 1.0f }, { "l_st_attack", 0.25f },
        { "kb_split", 60.0f },    { "kb_velcurve", 1.0f },  { "kb_tune", 440.0f },   { "dr_type", 1.0f },
        { "ec_div", 6.0f },       { "ec_mode", 1.0f },      { "rv_on", 1.0f },       { "rv_type", 1.0f },
        { "rv_predelay", 0.015f }, { "eq_midfreq", 1000.0f }, { "mst_width", 1.0f },  { "mst_volume", -3.0f },
    };
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ (rowById (id).defaultValue, value) << id;
}

TEST (ParamsTable, VariesAndLogarithmicFlagsOnExactlyTheListedRows)
{
    // Rows whose varies flag is false; every other row must have varies set.
    std::set<std::string> fixedRows { "kb_mode", "kb_split", "kb_velcurve", "kb_tune", "dr_on", "ph_on",
                                      "ch_on",   "ro_on",    "ro_speed",    "ec_on",   "rv_on", "mst_volume" };
    std::set<std::string> logRows { "ph_rate", "ch_rate", "ec_time", "rv_decay", "eq_midfreq" };
    // Each per-part name gets both prefixes, so the sets cover both parts' rows.
    for (const std::string prefix : { "u_", "l_" })
    {
        for (const char* s : { "on", "engine", "level", "octave", "tune", "bend", "pedal", "fxbus", "trem_on" })
            fixedRows.insert (prefix + s);
        for (const char* s : { "attack", "trem_rate", "ml_motorrate", "st_attack", "st_release" })
            logRows.insert (prefix + s);
    }

    for (const auto& p : params())
    {
        EXPECT_EQ (p.varies, fixedRows.count (p.id) == 0) << p.id;
        // Five global rows plus five per-part rows twice make the fifteen logarithmic rows counted
        // in the norm tests.
        EXPECT_EQ (p.logarithmic, logRows.count (p.id) == 1) << p.id;
    }
}

TEST (ParamsTable, DivisionBeatsMatchDivisionTexts)
{
    // "1/N" lasts 4/N quarter notes; T is two thirds of that, D one and a half.
    for (size_t i = 0; i < choice::kDivisions.size(); ++i)
    {
        const juce::String text (choice::kDivisions[i]);
        // Takes the text after the slash; getIntValue reads its leading digits, so "8D" gives 8.
        // Example: "1/8D" gives 4/8 = 0.5 beats, times 1.5 = 0.75.
        const float denominator = (float) text.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        float beats = 4.0f / denominator;
        if (text.endsWithChar ('T')) beats *= 2.0f / 3.0f;
        if (text.endsWithChar ('D')) beats *= 1.5f;
        EXPECT_FLOAT_EQ (choice::kDivisionBeats[i], beats) << text;
    }

    // Each stage count, turned into text, must read the same as its choice label.
    for (size_t i = 0; i < choice::kStages.size(); ++i)
        EXPECT_EQ (juce::String (choice::kStageCounts[i]), choice::kStages[i]);
}

//==============================================================================
// Formatting

namespace
{
// One formatting expectation: row index, plain value, compact flag and exact output text.
struct FormatCase
{
    int row;
    float value;
    bool compact;
    const char* expected;
};
} // namespace

TEST (ParamsFormat, EveryUnitAndKindFollowsItsRule)
{
    // Local copies keep the case table short; these are part-local offsets, so they address
    // upper-part rows unless kPartParams is added.
    const int velocity = local::velocity, release = local::release, pan = local::pan, tune = local::tune;
    const int level = local::level, attack = local::attack, bend = local::bend, octave = local::octave;
    const int engine = local::engine, pickup = local::cl_pickup, tremRate = local::trem_rate;
    const int swell = local::st_attack, drawbar = local::db_16, on = local::on;

    // The tie values used (0.125, 0.375, 12.5, 0.25, 2.5) are exact in binary floating point, so
    // they test real halves and not values that merely print as halves.
    const std::vector<FormatCase> cases {
        // Percent: halves go to the even neighbour.
        { velocity, 0.7f, false, "70%" },  { velocity, -0.35f, false, "-35%" }, { velocity, 0.0f, false, "0%" },
        { velocity, 1.0f, true, "100%" },  { velocity, 0.125f, false, "12%" },  { velocity, 0.375f, false, "38%" },
        { velocity, -0.004f, false, "0%" }, { row::mst_width, 1.5f, false, "150%" },
        { row::ph_feedback, 0.95f, false, "95%" },
        // Bipolar percent.
        { release, 0.25f, false, "+25%" }, { release, 0.0f, false, "0%" },   { release, -1.0f, false, "-100%" },
        { release, 0.125f, false, "+12%" }, { release, -0.004f, false, "0%" }, { row::ro_balance, 0.5f, true, "+50%" },
        // Hertz: kHz above 1000 (1 decimal from 10 kHz), integers from 10 Hz, 2 decimals below.
        { row::eq_midfreq, 1000.0f, false, "1 kHz" },   { row::eq_midfreq, 1250.0f, false, "1.25 kHz" },
        { row::eq_midfreq, 5000.0f, false, "5 kHz" },   { row::eq_midfreq, 12345.0f, false, "12.3 kHz" },
        { row::eq_midfreq, 10000.0f, false, "10 kHz" }, { row::eq_midfreq, 200.0f, false, "200 Hz" },
        { row::kb_tune, 440.0f, false, "440 Hz" },      { row::kb_tune, 440.5f, false, "440 Hz" },
        { row::kb_tune, 441.5f, false, "442 Hz" },      { tremRate, 4.5f, false, "4.5 Hz" },
        { tremRate, 10.0f, false, "10 Hz" },            { tremRate, 9.999f, false, "10 Hz" },
        { row::ph_rate, 0.05f, false, "0.05 Hz" },      { tremRate, 0.3f, true, "0.3 Hz" },
        // Seconds: NATURAL only on rows whose minimum is above zero.
        { attack, 0.001f, false, "NATURAL" },           { attack, 0.0014f, false, "NATURAL" },
        { attack, 0.0015f, false, "1.5 ms" },           { row::rv_predelay, 0.0f, false, "0 ms" },
        { row::rv_predelay, 0.015f, false, "15 ms" },   { row::rv_predelay, 0.0125f, false, "12.5 ms" },
        { swell, 0.005f, false, "5 ms" },               { row::ec_time, 0.0999f, false, "99.9 ms" },
        { row::ec_time, 0.1f, false, "100 ms" },        { row::ec_time, 0.36f, false, "360 ms" },
        { row::rv_decay, 1.0f, false, "1 s" },          { row::rv_decay, 2.2f, false, "2.2 s" },
        { row::rv_decay, 9.999f, false, "10 s" },       { row::rv_decay, 12.0f, false, "12 s" },
        { row::rv_decay, 10.25f, true, "10.2 s" },      { attack, 4.0f, false, "4 s" },
        // Cents: halves to even.
        { tune, 12.0f, false, "+12 ct" },  { tune, -50.0f, false, "-50 ct" }, { tune, 0.0f, false, "0 ct" },
        { tune, 12.5f, false, "+12 ct" },  { tune, 13.5f, false, "+14 ct" },  { tune, -0.5f, false, "0 ct" },
        // Decibels: OFF only where the range reaches -40; halves away from zero; never "-0.0".
        { level, -40.0f, false, "OFF" },       { level, -39.95f, false, "OFF" },     { level, -39.9f, false, "-39.9 dB" },
        { level, -6.0f, false, "-6.0 dB" },    { level, 3.0f, false, "+3.0 dB" },    { level, 0.0f, false, "0.0 dB" },
        { level, -0.04f, false, "0.0 dB" },    { level, 0.25f, false, "+0.3 dB" },   { level, -0.25f, false, "-0.3 dB" },
        { level, 6.0f, true, "+6.0 dB" },      { row::mst_volume, -24.0f, false, "-24.0 dB" },
        { row::mst_volume, -40.0f, false, "-40.0 dB" }, { row::dr_bass, -12.0f, false, "-12.0 dB" },
        // Pan.
        { pan, -0.35f, false, "L35" },    { pan, 1.0f, false, "R100" }, { pan, -1.0f, false, "L100" },
        { pan, 0.004f, false, "CENTER" }, { pan, 0.0f, true, "CENTER" }, { pan, 0.125f, false, "R12" },
        { pan, -0.375f, false, "L38" },
        // Integer rows: halves away from zero.
        { bend, 2.0f, false, "+2 st" },      { bend, 0.0f, false, "0 st" },      { bend, 2.0f, true, "+2" },
        { bend, 2.5f, false, "+3 st" },      { bend, 12.0f, true, "+12" },
        { octave, 1.0f, false, "+1 OCT" },   { octave, -2.0f, false, "-2 OCT" }, { octave, 0.0f, false, "0 OCT" },
        { octave, 1.0f, true, "+1 OCT" },    { octave, -1.5f, false, "-2 OCT" },
        { row::kb_split, 60.0f, false, "C4" }, { row::kb_split, 36.0f, true, "C2" },
        { row::kb_split, 61.5f, false, "D4" }, { row::kb_split, 96.0f, false, "C7" },
        { drawbar, 8.0f, false, "8" },       { drawbar, 7.5f, true, "8" },       { drawbar, 0.0f, false, "0" },
        // Toggles.
        { on, 0.5f, false, "OFF" }, { on, 0.51f, false, "ON" }, { on, 1.0f, true, "ON" }, { on, 0.0f, false, "OFF" },
        // Choices: rounded half away, clamped to the list.
        { engine, 7.6f, false, "STRINGS" }, { engine, -0.4f, false, "TINE" },   { engine, 2.5f, false, "MALLET" },
        { engine, 2.49f, false, "DRAWBAR" }, { engine, -7.0f, true, "TINE" },
        { pickup, 3.0f, false, "OUT OF PHASE" }, { pickup, 3.0f, true, "PHASE" }, { pickup, 2.0f, true, "BOTH" },
        { row::ec_div, 6.0f, false, "1/8D" }, { row::ph_stages, 3.0f, true, "12" },
        // A value that is not a number reads as the row's default.
        { velocity, kNaN, false, "70%" }, { kPartParams + level, kInf, false, "-6.0 dB" },
    };

    // The trailer names the row, value and compact flag so a failing case can be found in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ (formatValue (rowAt (c.row), c.value, c.compact), juce::String (c.expected))
            << rowAt (c.row).id << " value " << c.value << (c.compact ? " compact" : "");
}

TEST (ParamsFormat, UnitsNoRowUsesFollowTheirRules)
{
    // Semitones keep one decimal only when needed, and compact output drops the unit; 0.25 rounds
    // away from zero to 0.3.
    const auto semis = makeRow (ParamKind::Continuous, Unit::Semitones, -12.0f, 12.0f, 0.0f);
    EXPECT_EQ (formatValue (semis, 2.5f, false), "+2.5 st");
    EXPECT_EQ (formatValue (semis, 2.5f, true), "+2.5");
    EXPECT_EQ (formatValue (semis, 3.0f, false), "+3 st");
    EXPECT_EQ (formatValue (semis, 0.25f, false), "+0.3 st");
    EXPECT_EQ (formatValue (semis, -0.25f, false), "-0.3 st");
    EXPECT_EQ (formatValue (semis, 0.0f, false), "0 st");
    EXPECT_EQ (formatValue (semis, -0.04f, false), "0 st");

    // Number shows up to two decimals with trailing zeros removed: 1.234 gives "1.23" and 3.0
    // gives "3".
    const auto number = makeRow (ParamKind::Continuous, Unit::Number, 0.0f, 10.0f, 0.0f);
    EXPECT_EQ (formatValue (number, 1.234f, false), "1.23");
    EXPECT_EQ (formatValue (number, 2.5f, false), "2.5");
    EXPECT_EQ (formatValue (number, 3.0f, true), "3");

    // A seconds row starting at zero shows tiny values as milliseconds, not NATURAL.
    const auto seconds = makeRow (ParamKind::Continuous, Unit::Seconds, 0.0f, 1.0f, 0.0f);
    // 0.001 s is this row's minimum, yet with a minimum of zero it reads as 1 ms, not NATURAL.
    EXPECT_EQ (formatValue (seconds, 0.001f, false), "1 ms");

    // A Decibels row whose range stops above -40 never shows OFF.
    const auto trim = makeRow (ParamKind::Continuous, Unit::Decibels, -39.0f, 0.0f, 0.0f);
    // -39 is this row's lowest value, but the range does not reach -40, so it reads as a plain
    // level.
    EXPECT_EQ (formatValue (trim, -39.0f, false), "-39.0 dB");
}

TEST (ParamsFormat, NoteNamesAndTrimming)
{
    // Note 60 reads C4, so the octave number is note / 12 - 1; inputs outside 0..127 clamp to C-1
    // and G9.
    const std::vector<std::pair<int, const char*>> notes {
        { 0, "C-1" }, { 11, "B-1" }, { 36, "C2" }, { 60, "C4" }, { 61, "C#4" }, { 70, "A#4" },
        { 96, "C7" }, { 127, "G9" }, { -5, "C-1" }, { 200, "G9" },
    };
    for (const auto& [note, name] : notes)
        EXPECT_EQ (noteName (note), juce::String (name)) << note;

    // Trailing zeros go first and then a trailing dot, so "300." and "0.0" both lose their decimal
    // part while "12.05" keeps its inner zero.
    const std::vector<std::pair<const char*, const char*>> trims {
        { "2.20", "2.2" }, { "1.00", "1" }, { "100", "100" }, { "0.50", "0.5" }, { "0.0", "0" },
        { "12.05", "12.05" }, { "10", "10" }, { "", "" }, { "300.", "300" },
    };
    for (const auto& [in, out] : trims)
        EXPECT_EQ (trimZeros (in), juce::String (out)) << in;
}

//==============================================================================
// Normalisation

TEST (ParamsNorm, LinearRowsMapStraightAndRoundTrip)
{
    for (const auto& p : params())
    {
        if (p.logarithmic)
            continue;
        SCOPED_TRACE (p.id);
        EXPECT_FLOAT_EQ (fromNorm (p, 0.0f), p.minValue);
        EXPECT_FLOAT_EQ (fromNorm (p, 1.0f), p.maxValue);
        // The tolerance scales with the span so wide rows such as frequencies are not held to an
        // absolute 1e-5.
        EXPECT_NEAR (fromNorm (p, 0.5f), 0.5f * (p.minValue + p.maxValue), 1e-5f * (p.maxValue - p.minValue));
        for (float n : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
            EXPECT_NEAR (toNorm (p, fromNorm (p, n)), n, 1e-6f);
    }

    // With kb_split clamping to 96 (see sanitise) and C2 at 36, (60 - 36) / (96 - 36) = 24 / 60 =
    // 0.4.
    EXPECT_FLOAT_EQ (toNorm (rowAt (row::kb_split), 60.0f), 0.4f);
    // The level range runs from -40 to +6, so 0 dB maps to 40 / 46.
    EXPECT_FLOAT_EQ (toNorm (rowAt (local::level), 0.0f), 40.0f / 46.0f);
}

TEST (ParamsNorm, LogarithmicRowsAreGeometric)
{
    int logRows = 0;
    for (const auto& p : params())
    {
        if (! p.logarithmic)
            continue;
        ++logRows;
        SCOPED_TRACE (p.id);
        EXPECT_FLOAT_EQ (fromNorm (p, 0.0f), p.minValue);
        // The tolerance is relative because exp/log rounding grows with the magnitude of the
        // maximum.
        EXPECT_NEAR (fromNorm (p, 1.0f), p.maxValue, 1e-6f * p.maxValue);
        // The midpoint is the geometric mean, not the arithmetic one.
        EXPECT_NEAR (fromNorm (p, 0.5f), std::sqrt (p.minValue * p.maxValue), 1e-5f * p.maxValue);
        for (float n : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
            EXPECT_NEAR (toNorm (p, fromNorm (p, n)), n, 1e-5f);
        // Equal ratios are equal distances.
        EXPECT_NEAR (toNorm (p, p.minValue * 2.0f) - toNorm (p, p.minValue),
                     std::log (2.0f) / std::log (p.maxValue / p.minValue), 1e-5f);
    }
    // Five global rows plus five per-part rows for each of the two parts.
    EXPECT_EQ (logRows, 15);

    // The midfreq range runs from 200 to 5000 Hz, and the square root of 200 * 5000 is 1000, so
    // the centre of the control sits at 1 kHz.
    EXPECT_NEAR (fromNorm (rowAt (row::eq_midfreq), 0.5f), 1000.0f, 0.01f);
    EXPECT_NEAR (toNorm (rowAt (row::eq_midfreq), 1000.0f), 0.5f, 1e-6f);
}

TEST (ParamsNorm, OutOfRangeInputsClamp)
{
    const auto& logRow = rowAt (row::eq_midfreq);
    const auto& linRow = rowAt (local::pan);

    // Anything at or below the minimum, including zero, negatives and -inf, where a logarithm is
    // undefined, maps to 0.
    for (float below : { 199.0f, 0.0f, -5.0f, -kInf })
        EXPECT_EQ (toNorm (logRow, below), 0.0f) << below;
    for (float above : { 5001.0f, 1.0e9f, kInf })
        EXPECT_EQ (toNorm (logRow, above), 1.0f) << above;

    EXPECT_EQ (toNorm (linRow, -3.0f), 0.0f);
    EXPECT_EQ (toNorm (linRow, 3.0f), 1.0f);
    // NaN maps to the bottom of the range, like a value below the minimum.
    EXPECT_EQ (toNorm (linRow, kNaN), 0.0f);

    EXPECT_EQ (fromNorm (logRow, -0.5f), logRow.minValue);
    EXPECT_NEAR (fromNorm (logRow, 1.5f), logRow.maxValue, 0.01f);
    EXPECT_EQ (fromNorm (linRow, -0.5f), -1.0f);
    EXPECT_EQ (fromNorm (linRow, 1.5f), 1.0f);
    // A NaN normalised position yields the row's minimum, -1 for pan.
    EXPECT_EQ (fromNorm (linRow, kNaN), -1.0f);

    // An empty range has nowhere to go.
    EXPECT_EQ (toNorm (makeRow (ParamKind::Continuous, Unit::Number, 2.0f, 2.0f, 2.0f), 5.0f), 0.0f);
    // An inverted range (min above max) is handled like an empty one and maps to 0.
    EXPECT_EQ (toNorm (makeRow (ParamKind::Continuous, Unit::Number, 3.0f, 1.0f, 2.0f), 2.0f), 0.0f);
}

//==============================================================================
// Storing rule

TEST (ParamsSanitise, NonFiniteToDefaultThenClampThenRoundDiscreteKinds)
{
    struct Case
    {
        int row;
        float in;
        float out;
    };
    // Examples: eq_midfreq 10 clamps to its 200 minimum; engine 2.5 rounds to 3; on 0.5 rounds up
    // to 1; kb_split -inf falls back to its default 60 rather than clamping to 36.
    const std::vector<Case> cases {
        { local::velocity, kNaN, 0.7f },    { local::velocity, kInf, 0.7f },     { local::velocity, -kInf, 0.7f },
        { local::velocity, 1.5f, 1.0f },    { local::velocity, -0.1f, 0.0f },    { local::velocity, 0.333f, 0.333f },
        { local::level, kNaN, 0.0f },       { kPartParams + local::level, kNaN, -6.0f },
        { row::eq_midfreq, 10.0f, 200.0f }, { row::eq_midfreq, 1234.5f, 1234.5f },
        { local::engine, 2.5f, 3.0f },      { local::engine, 2.49f, 2.0f },      { local::engine, -1.0f, 0.0f },
        { local::engine, 9.0f, 5.0f },      { local::engine, kNaN, 0.0f },
        { local::octave, -1.5f, -2.0f },    { local::octave, 1.5f, 2.0f },       { local::octave, -0.5f, -1.0f },
        { local::octave, 0.49f, 0.0f },     { local::on, 0.5f, 1.0f },           { local::on, 0.49f, 0.0f },
        { row::kb_split, 200.0f, 96.0f },   { row::kb_split, 60.5f, 61.0f },     { row::kb_split, -kInf, 60.0f },
    };
    // Non-finite inputs go to the default first, then the value is clamped and discrete kinds are
    // rounded.
    for (const auto& c : cases)
        EXPECT_EQ (sanitise (rowAt (c.row), c.in), c.out) << rowAt (c.row).id << " in " << c.in;
}

TEST (ParamsSanitise, RoundHalfAwayFromZero)
{
    // Halves move away from zero in both directions, and whole values pass through unchanged.
    const std::vector<std::pair<float, float>> cases {
        { 0.5f, 1.0f }, { -0.5f, -1.0f }, { 1.5f, 2.0f }, { 2.5f, 3.0f }, { -2.5f, -3.0f }, { 0.49f, 0.0f }, { -7.0f, -7.0f },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (roundHalfAway (in), out) << in;
}

//==============================================================================
// Host layout

namespace
{
/** The smallest processor that can own a parameter state built from the layout. */
class LayoutHost : public juce::AudioProcessor
{
public:
    // The state is built with no undo manager and "PARAMS" as its tree type; building it adds
    // every layout parameter to this processor.
    LayoutHost() : state (*this, nullptr, "PARAMS", createLayout()) {}

    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Looks up by the row's id and dereferences the result, so it relies on every row id being
    // present in the state.
    juce::RangedAudioParameter& param (int index) { return *state.getParameter (rowAt (index).id); }

    juce::AudioProcessorValueTreeState state;
};

// Each test gets a fresh host, so values set by one test do not carry into the next.
class ParamsLayout : public ::testing::Test
{
protected:
    LayoutHost host;
};
} // namespace

TEST_F (ParamsLayout, OneParameterPerRowInRowOrderWithMatchingType)
{
    const auto& all = host.getParameters();
    // The host's flat list must hold exactly one parameter per row, in row order.
    ASSERT_EQ (all.size(), kNumParams);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = rowAt (i);
        SCOPED_TRACE (p.id);
        // Every parameter must carry an id, so it must derive from the with-ID class.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (p.id));
        // Every parameter is created with version hint 1.
        EXPECT_EQ (withId->getVersionHint(), 1);
        // The large length limit returns the full name without truncation.
        EXPECT_EQ (withId->getName (1024), juce::String (p.name));
        // The label stays empty because the unit is already part of the value text from
        // formatValue.
        EXPECT_EQ (withId->getLabel(), juce::String());

        switch (p.kind)
        {
            case ParamKind::Continuous: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (all[i]), nullptr); break;
            case ParamKind::Choice:     EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (all[i]), nullptr); break;
            case ParamKind::Toggle:     EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (all[i]), nullptr); break;
            case ParamKind::Integer:    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (all[i]), nullptr); break;
        }
    }
}

TEST_F (ParamsLayout, HostGroupsFollowThePanelsSections)
{
    // Each group holds a run of rows, so the host's flat order stays row order.
    const struct
    {
        const char* name;
        const char* firstId;
        int size;
    } groups[] = {
        { "Upper", "u_on", kPartParams }, { "Lower", "l_on", kPartParams }, { "Keyboard", "kb_mode", 4 },
        { "Amp", "dr_on", 8 },            { "Phaser", "ph_on", 7 },         { "Chorus", "ch_on", 6 },
        { "Rotary", "ro_on", 7 },         { "Echo", "ec_on", 9 },           { "Reverb", "rv_on", 7 },
        { "EQ and Master", "eq_bass", 6 },
    };
    const auto& tree = host.getParameterTree();
    const auto subgroups = tree.getSubgroups (false);
    // Exactly ten top-level subgroups, and no parameters directly under the root.
    ASSERT_EQ (subgroups.size(), (int) std::size (groups));
    EXPECT_TRUE (tree.getParameters (false).isEmpty());
    for (size_t g = 0; g < std::size (groups); ++g)
    {
        SCOPED_TRACE (groups[g].name);
        EXPECT_EQ (subgroups[(int) g]->getName(), juce::String (groups[g].name));
        // The recursive member list must match the section's row count, and its first member must
        // be the section's first row.
        const auto members = subgroups[(int) g]->getParameters (true);
        ASSERT_EQ (members.size(), groups[g].size);
        auto* first = dynamic_cast<juce::AudioProcessorParameterWithID*> (members[0]);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getParameterID(), juce::String (groups[g].firstId));
    }
}

TEST_F (ParamsLayout, ContinuousParametersShareTheTablesMapping)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = rowAt (i);
        auto* fp = dynamic_cast<juce::AudioParameterFloat*> (&host.param (i));
        if (fp == nullptr)
            continue;
        SCOPED_TRACE (p.id);
        juce::AudioProcessorParameter& base = *fp; // the overrides are private in the float class

        const auto& range = fp->getNormalisableRange();
        EXPECT_EQ (range.start, p.minValue);
        EXPECT_EQ (range.end, p.maxValue);
        // An interval of zero means the host range applies no step.
        EXPECT_EQ (range.interval, 0.0f);
        if (! p.logarithmic)
        {
            // Skew is only checked on linear rows; logarithmic rows use a custom mapping whose
            // internals are not compared.
            EXPECT_EQ (range.skew, 1.0f);
        }

        // The host's normalised default equals the table's mapping of the row default.
        EXPECT_NEAR (base.getDefaultValue(), toNorm (p, p.defaultValue), 1e-6f);
        EXPECT_NEAR (fp->get(), p.defaultValue, 1e-6f);

        const float span = p.maxValue - p.minValue;
        // The last two values lie a full span outside the range, checking that the host clamps the
        // same way toNorm does.
        for (float v : { p.minValue, p.minValue + 0.1f * span, p.defaultValue, p.minValue + 0.7f * span,
                         p.maxValue, p.minValue - span, p.maxValue + span })
        {
            EXPECT_NEAR (fp->convertTo0to1 (v), toNorm (p, v), 1e-6f) << v;
            // The host does not snap a continuous value to a grid.
            if (v >= p.minValue && v <= p.maxValue)
            {
                EXPECT_EQ (range.snapToLegalValue (v), v) << v;
            }
        }

        for (float n : { 0.0f, 0.2f, 0.5f, 0.9f, 1.0f })
        {
            // The tolerance grows with the row's largest magnitude, since rows reaching thousands
            // lose absolute precision.
            EXPECT_NEAR (fp->convertFrom0to1 (n), fromNorm (p, n), 1e-5f * std::max (1.0f, std::abs (p.maxValue)));
            // Setting a normalised value and reading it back checks that the host stores it
            // without snapping.
            fp->setValueNotifyingHost (n);
            EXPECT_NEAR (base.getValue(), n, 1e-5f);
            // The host's value text comes from formatValue applied to the plain value.
            EXPECT_EQ (base.getText (base.getValue(), 0), formatValue (p, fp->get(), false));
        }
    }

    auto& level = host.param (local::level);
    level.setValueNotifyingHost (toNorm (rowAt (local::level), -6.0f));
    // The second argument caps the text length, so "-6.0 dB" is cut to its first three characters.
    EXPECT_EQ (level.getText (level.getValue(), 0), "-6.0 dB");
    EXPECT_EQ (level.getText (level.getValue(), 3), "-6.");
    auto& midFreq = host.param (row::eq_midfreq);
    // Normalised 0.5 maps to 1000 Hz on midfreq, which reads as "1 kHz".
    EXPECT_EQ (midFreq.getText (0.5f, 0), "1 kHz");
}

TEST_F (ParamsLayout, DiscreteParametersUseTheFrameworksTypes)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = rowAt (i);
        SCOPED_TRACE (p.id);
        auto& param = host.param (i);

        if (auto* cp = dynamic_cast<juce::AudioParameterChoice*> (&param))
        {
            // The choice list in the host must match the row's list entry for entry.
            ASSERT_EQ ((size_t) cp->choices.size(), p.choices.size());
            for (int c = 0; c < cp->choices.size(); ++c)
                EXPECT_EQ (cp->choices[c], juce::String (p.choices[(size_t) c]));
            EXPECT_EQ (cp->getIndex(), (int) p.defaultValue);
            EXPECT_EQ (cp->getCurrentChoiceName(), formatValue (p, p.defaultValue, false));
        }
        else if (auto* bp = dynamic_cast<juce::AudioParameterBool*> (&param))
        {
            // A toggle is on when its default is above 0.5.
            EXPECT_EQ (bp->get(), p.defaultValue > 0.5f);
            // A toggle's range is 0..1, so its normalised default equals its plain default.
            EXPECT_EQ (param.getDefaultValue(), p.defaultValue);
        }
        else if (auto* ip = dynamic_cast<juce::AudioParameterInt*> (&param))
        {
            EXPECT_EQ (ip->getRange().getStart(), (int) p.minValue);
            EXPECT_EQ (ip->getRange().getEnd(), (int) p.maxValue);
            EXPECT_EQ (ip->get(), (int) p.defaultValue);
            // Every whole step of an integer row must give the same text through the host as
            // through formatValue.
            for (int v = (int) p.minValue; v <= (int) p.maxValue; ++v)
                EXPECT_EQ (param.getText (ip->convertTo0to1 ((float) v), 0), formatValue (p, (float) v, false)) << v;
        }
    }

    // These read the defaults: kb_split 60 reads C4 and bend 2 reads "+2 st".
    EXPECT_EQ (host.param (row::kb_split).getText (host.param (row::kb_split).getValue(), 0), "C4");
    EXPECT_EQ (host.param (local::bend).getText (host.param (local::bend).getValue(), 0), "+2 st");
    auto& octave = host.param (kPartParams + local::octave);
    // convertTo0to1 on the base reference maps plain -1 into the octave range before getText
    // formats it.
    EXPECT_EQ (octave.getText (octave.convertTo0to1 (-1.0f), 0), "-1 OCT");
    // ec_div defaults to index 6, whose label is "1/8D".
    EXPECT_EQ (host.param (row::ec_div).getCurrentValueAsText(), "1/8D");
}
