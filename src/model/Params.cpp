/*
 * Defines the fixed table of parameter rows and the conversions built on it. build fills the table
 * in a set order: the upper part, the lower part, then the global rows, so a row's position is its
 * index in Snapshot values and in indexOfId. params builds that table once on first use, and the
 * other functions read it. Snapshot::defaults copies defaults, and indexOfId finds rows by id.
 * toNorm and fromNorm map between a row's range and 0..1, while sanitise makes any stored value
 * fit its row.
 */
#include "model/Params.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "model/Choices.h"

namespace sv
{

namespace choice
{
    // Each list gives the display names of a choice row; the row's stored value is an index into
    // it.
    const std::array<const char*, 6> kEngines { "TINE", "REED", "DRAWBAR", "MALLET", "CLAV", "STRINGS" };
    const std::array<const char*, 3> kModes { "SINGLE", "LAYER", "SPLIT" };
    const std::array<const char*, 4> kVelCurves { "SOFT", "NORMAL", "HARD", "FIXED" };
    const std::array<const char*, 3> kTremShapes { "SINE", "TRIANGLE", "SQUARE" };
    const std::array<const char*, 3> kPerc { "OFF", "2ND", "3RD" };
    const std::array<const char*, 2> kPercDecay { "FAST", "SLOW" };
    const std::array<const char*, 2> kPercVol { "SOFT", "NORMAL" };
    const std::array<const char*, 7> kVibrato { "OFF", "V1", "V2", "V3", "C1", "C2", "C3" };
    const std::array<const char*, 6> kMaterials { "VIBES", "MARIMBA", "STEEL PAN", "KALIMBA", "GLOCK", "WOOD" };
    const std::array<const char*, 4> kClavPickups { "NECK", "BRIDGE", "BOTH", "OUT OF PHASE" };
    const std::array<const char*, 4> kAmpTypes { "TUBE", "SUITCASE", "TWIN", "GRIT" };
    const std::array<const char*, 4> kStages { "4", "6", "8", "12" };
    const std::array<const char*, 3> kChorusTypes { "CHORUS", "ENSEMBLE", "DIMENSION" };
    const std::array<const char*, 3> kRotarySpeeds { "SLOW", "FAST", "BRAKE" };
    const std::array<const char*, 12> kDivisions { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                                                   "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1/1" };
    const std::array<const char*, 3> kEchoModes { "MONO", "PING-PONG", "WIDE" };
    const std::array<const char*, 3> kReverbTypes { "SPRING", "PLATE", "HALL" };

    // Stage counts kept in the same order as the kStages names.
    const std::array<int, 4> kStageCounts { 4, 6, 8, 12 };
    // Quarter-note beats: triplets are two thirds and dotted values one and a
    // half times their plain length.
    const std::array<float, 12> kDivisionBeats { 0.125f, 1.0f / 6.0f, 0.25f, 0.375f, 1.0f / 3.0f, 0.5f,
                                                 0.75f, 2.0f / 3.0f, 1.0f, 1.5f, 2.0f, 4.0f };
} // namespace choice

// The named options must stay in step with the lists the rows are built from.
static_assert (kNumEngineTypes == (int) std::tuple_size_v<decltype (choice::kEngines)>);
static_assert (kNumKeyboardModes == (int) std::tuple_size_v<decltype (choice::kModes)>);
static_assert (kNumMalletMaterials == (int) std::tuple_size_v<decltype (choice::kMaterials)>);

// The short labels form the drawbar ids, such as "u_db_513", and the footage labels give their
// names and short names. Both follow the same order as kRegistration in addPart.
const std::array<const char*, 9> kDrawbarShortLabels { "16", "513", "8", "4", "223", "2", "135", "113", "1" };
const std::array<const char*, 9> kDrawbarFootageLabels { "16'", "5 1/3'", "8'", "4'", "2 2/3'",
                                                         "2'", "1 3/5'", "1 1/3'", "1'" };

namespace
{

//==============================================================================
// Table construction

/** Appends rows to the table; each declaration returns the row it made so the
    caller can adjust a flag (only `varies` is ever changed afterwards). */
struct Builder
{
    // Refers to the table being filled; Builder holds no rows of its own.
    std::vector<ParamInfo>& rows;

    ParamInfo& add (std::string id, std::string name, std::string shortName,
                    float min, float max, float def, Unit unit, bool logarithmic)
    {
        ParamInfo p;
        p.id = std::move (id);
        p.name = std::move (name);
        p.shortName = std::move (shortName);
        p.minValue = min;
        p.maxValue = max;
        p.defaultValue = def;
        p.kind = ParamKind::Continuous;
        p.logarithmic = logarithmic;
        p.unit = unit;
        // The returned reference is to the last element, so it stays usable only until the next
        // push_back. Each caller changes it within the same statement.
        rows.push_back (std::move (p));
        return rows.back();
    }

    ParamInfo& pct (std::string id, std::string name, std::string shortName, float def)
    {
        return add (std::move (id), std::move (name), std::move (shortName), 0.0f, 1.0f, def, Unit::Percent, false);
    }

    ParamInfo& integer (std::string id, std::string name, std::string shortName,
                        float min, float max, float def, Unit unit)
    {
        auto& p = add (std::move (id), std::move (name), std::move (shortName), min, max, def, unit, false);
        p.kind = ParamKind::Integer;
        return p;
    }

    ParamInfo& toggle (std::string id, std::string name, std::string shortName, bool on)
    {
        // A toggle is a 0..1 row whose default is 1 when on and 0 otherwise.
        auto& p = add (std::move (id), std::move (name), std::move (shortName), 0.0f, 1.0f, on ? 1.0f : 0.0f,
                       Unit::None, false);
        p.kind = ParamKind::Toggle;
        return p;
    }

    template <size_t N>
    ParamInfo& choice (std::string id, std::string name, std::string shortName,
                       const std::array<const char*, N>& list, int count, int def)
    {
        // count may be less than the list size, so a row can offer only the first entries. The
        // range becomes 0 to count - 1, so kEngines with count 6 gives 0..5.
        assert (count >= 1 && (size_t) count <= N);
        auto& p = add (std::move (id), std::move (name), std::move (shortName), 0.0f, (float) (count - 1),
                       (float) def, Unit::None, false);
        p.kind = ParamKind::Choice;
        p.choices.assign (list.begin(), list.begin() + count);
        return p;
    }
};

// Lets each choice row pass its list's full length as the count.
template <size_t N>
int countOf (const std::array<const char*, N>&) { return (int) N; }

/** The 75 rows of one part; the two parts differ only in prefixes and in the
    default engine and level (the lower part starts as quieter strings). */
void addPart (Builder& b, int part)
{
    using namespace choice;
    // The prefix keeps ids distinct between parts, for example "u_level" and "l_level".
    const std::string id = part == 0 ? "u_" : "l_";
    const std::string nm = part == 0 ? "Upper " : "Lower ";
    const bool lower = part != 0;

    // Common to every engine
    b.toggle (id + "on", nm + "On", "ON", true).varies = false;
    // The lower part defaults to index 5, STRINGS, and its level to -6 dB.
    b.choice (id + "engine", nm + "Engine", "ENGINE", kEngines, countOf (kEngines), lower ? 5 : 0).varies = false;
    // With a floor of -40 dB this row can read OFF in the decibel display text.
    b.add (id + "level", nm + "Level", "LEVEL", -40.0f, 6.0f, lower ? -6.0f : 0.0f, Unit::Decibels, false).varies = false;
    b.add (id + "pan", nm + "Pan", "PAN", -1.0f, 1.0f, 0.0f, Unit::Pan, false);
    b.integer (id + "octave", nm + "Octave", "OCTAVE", -2.0f, 2.0f, 0.0f, Unit::Octaves).varies = false;
    b.add (id + "tune", nm + "Tune", "TUNE", -50.0f, 50.0f, 0.0f, Unit::Cents, false).varies = false;
    b.pct (id + "velocity", nm + "Velocity", "VELOCITY", 0.7f);
    b.integer (id + "bend", nm + "Bend Range", "BEND", 0.0f, 12.0f, 2.0f, Unit::Semitones).varies = false;
    b.toggle (id + "pedal", nm + "Sustain Pedal", "PEDAL", true).varies = false;
    b.pct (id + "tone", nm + "Tone", "TONE", 0.78f);
    // An attack at its 0.001 s minimum, which is also the default, reads NATURAL on display.
    b.add (id + "attack", nm + "Attack", "ATTACK", 0.001f, 4.0f, 0.001f, Unit::Seconds, true);
    b.add (id + "release", nm + "Release", "RELEASE", -1.0f, 1.0f, 0.0f, Unit::BipolarPercent, false);
    b.toggle (id + "fxbus", nm + "Effects Chain", "FX CHAIN", true).varies = false;
    b.pct (id + "echo", nm + "Echo Send", "ECHO", 1.0f);
    b.pct (id + "reverb", nm + "Reverb Send", "REVERB", 1.0f);
    b.toggle (id + "trem_on", nm + "Tremolo", "TREMOLO", false).varies = false;
    // Logarithmic from 0.3 to 12 Hz; the default 4.5 reads "4.5 Hz".
    b.add (id + "trem_rate", nm + "Tremolo Rate", "RATE", 0.3f, 12.0f, 4.5f, Unit::Hertz, true);
    b.pct (id + "trem_depth", nm + "Tremolo Depth", "DEPTH", 0.5f);
    b.choice (id + "trem_shape", nm + "Tremolo Shape", "SHAPE", kTremShapes, countOf (kTremShapes), 0);
    b.pct (id + "trem_stereo", nm + "Tremolo Stereo", "STEREO", 1.0f);

    // Tine
    b.pct (id + "tn_bell", nm + "Tine Bell", "BELL", 0.45f);
    b.pct (id + "tn_bark", nm + "Tine Bark", "BARK", 0.35f);
    b.pct (id + "tn_pickup", nm + "Tine Pickup", "PICKUP", 0.4f);
    b.pct (id + "tn_hammer", nm + "Tine Hammer", "HAMMER", 0.5f);
    b.pct (id + "tn_decay", nm + "Tine Decay", "DECAY", 0.55f);
    b.pct (id + "tn_damper", nm + "Tine Damper", "DAMPER", 0.35f);
    b.pct (id + "tn_beat", nm + "Tine Beat", "BEAT", 0.3f);
    b.pct (id + "tn_keyoff", nm + "Tine Key Off", "KEY OFF", 0.25f);

    // Reed
    b.pct (id + "rd_bite", nm + "Reed Bite", "BITE", 0.45f);
    b.pct (id + "rd_buzz", nm + "Reed Buzz", "BUZZ", 0.3f);
    b.pct (id + "rd_reed", nm + "Reed Attack", "REED", 0.4f);
    b.pct (id + "rd_hammer", nm + "Reed Hammer", "HAMMER", 0.5f);
    b.pct (id + "rd_decay", nm + "Reed Decay", "DECAY", 0.5f);
    b.pct (id + "rd_damper", nm + "Reed Damper", "DAMPER", 0.3f);
    b.pct (id + "rd_body", nm + "Reed Body", "BODY", 0.4f);
    b.pct (id + "rd_keyoff", nm + "Reed Key Off", "KEY OFF", 0.2f);

    // Drawbar organ: the classic "888000000" registration.
    static constexpr float kRegistration[9] { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    // Adds nine integer rows of 0..8 whose defaults come from kRegistration by position, so the
    // first three footages start at 8.
    for (size_t i = 0; i < kDrawbarShortLabels.size(); ++i)
        b.integer (id + "db_" + kDrawbarShortLabels[i], nm + "Drawbar " + kDrawbarFootageLabels[i],
                   kDrawbarFootageLabels[i], 0.0f, 8.0f, kRegistration[i], Unit::Drawbar);

    b.choice (id + "db_perc", nm + "Percussion", "PERC", kPerc, countOf (kPerc), 0);
    b.choice (id + "db_percdecay", nm + "Percussion Decay", "PERC DEC", kPercDecay, countOf (kPercDecay), 0);
    b.choice (id + "db_percvol", nm + "Percussion Volume", "PERC VOL", kPercVol, countOf (kPercVol), 1);
    b.pct (id + "db_click", nm + "Key Click", "CLICK", 0.4f);
    b.choice (id + "db_vib", nm + "Vibrato Chorus", "VIB/CHO", kVibrato, countOf (kVibrato), 0);
    b.pct (id + "db_leak", nm + "Leakage", "LEAKAGE", 0.2f);

    // Mallet
    b.choice (id + "ml_material", nm + "Mallet Material", "MATERIAL", kMaterials, countOf (kMaterials), 0);
    b.pct (id + "ml_hardness", nm + "Mallet Hardness", "HARDNESS", 0.5f);
    b.pct (id + "ml_decay", nm + "Mallet Decay", "DECAY", 0.5f);
    b.pct (id + "ml_position", nm + "Strike Position", "POSITION", 0.3f);
    b.pct (id + "ml_resonance", nm + "Resonator", "RESONATOR", 0.5f);
    b.add (id + "ml_motorrate", nm + "Motor Rate", "MOTOR", 1.0f, 10.0f, 4.5f, Unit::Hertz, true);
    b.pct (id + "ml_motordepth", nm + "Motor Depth", "MOTOR DEP", 0.0f);
    b.pct (id + "ml_damp", nm + "Mallet Damping", "DAMP", 0.6f);

    // Clav
    b.choice (id + "cl_pickup", nm + "Clav Pickups", "PICKUPS", kClavPickups, countOf (kClavPickups), 2);
    b.pct (id + "cl_mute", nm + "Clav Mute", "MUTE", 0.0f);
    b.pct (id + "cl_bright", nm + "Clav Brightness", "BRIGHT", 0.6f);
    b.pct (id + "cl_decay", nm + "Clav Decay", "DECAY", 0.5f);
    b.pct (id + "cl_pluck", nm + "Clav Pluck", "PLUCK", 0.6f);
    b.pct (id + "cl_keyoff", nm + "Clav Key Off", "KEY OFF", 0.4f);
    b.pct (id + "cl_wah", nm + "Clav Wah", "WAH", 0.0f);
    b.pct (id + "cl_wahspeed", nm + "Clav Wah Speed", "WAH SPEED", 0.5f);

    // String machine
    b.pct (id + "st_violin", nm + "Strings Violin", "VIOLIN", 0.6f);
    b.pct (id + "st_cello", nm + "Strings Cello", "CELLO", 0.5f);
    b.pct (id + "st_bright", nm + "Strings Brightness", "BRIGHT", 0.55f);
    b.add (id + "st_attack", nm + "Strings Swell", "SWELL", 0.005f, 4.0f, 0.25f, Unit::Seconds, true);
    b.add (id + "st_release", nm + "Strings Fade", "FADE", 0.05f, 6.0f, 0.8f, Unit::Seconds, true);
    b.pct (id + "st_ensemble", nm + "Strings Ensemble", "ENSEMBLE", 0.7f);
    b.pct (id + "st_detune", nm + "Strings Detune", "DETUNE", 0.3f);
    b.pct (id + "st_motion", nm + "Strings Motion", "MOTION", 0.2f);
}

// Global rows carry no part prefix and follow both parts, so their indices start after the 150
// part rows.
void addGlobal (Builder& b)
{
    using namespace choice;

    // Keyboard
    b.choice ("kb_mode", "Keyboard Mode", "MODE", kModes, countOf (kModes), 0).varies = false;
    // Split point is stored as a note number from 36 to 96; the default 60 reads "C4".
    b.integer ("kb_split", "Split Point", "SPLIT", 36.0f, 96.0f, 60.0f, Unit::Note).varies = false;
    b.choice ("kb_velcurve", "Velocity Curve", "VEL CURVE", kVelCurves, countOf (kVelCurves), 1).varies = false;
    // Master tune is linear from 430 to 450 Hz, and 440 reads "440 Hz".
    b.add ("kb_tune", "Master Tune", "TUNE", 430.0f, 450.0f, 440.0f, Unit::Hertz, false).varies = false;

    // Amp
    b.toggle ("dr_on", "Amp", "AMP", false).varies = false;
    b.choice ("dr_type", "Amp Type", "TYPE", kAmpTypes, countOf (kAmpTypes), 1);
    b.pct ("dr_drive", "Amp Drive", "DRIVE", 0.3f);
    b.pct ("dr_tone", "Amp Tone", "TONE", 0.5f);
    b.add ("dr_bass", "Amp Bass", "BASS", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    b.add ("dr_mid", "Amp Mid", "MID", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    b.add ("dr_treble", "Amp Treble", "TREBLE", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    b.add ("dr_level", "Amp Level", "LEVEL", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);

    // Phaser
    b.toggle ("ph_on", "Phaser", "PHASER", false).varies = false;
    b.add ("ph_rate", "Phaser Rate", "RATE", 0.05f, 8.0f, 0.4f, Unit::Hertz, true);
    b.pct ("ph_depth", "Phaser Depth", "DEPTH", 0.7f);
    // Feedback stops at 0.95 but displays as a percentage, so its top reads 95%.
    b.add ("ph_feedback", "Phaser Feedback", "FEEDBACK", 0.0f, 0.95f, 0.35f, Unit::Percent, false);
    b.choice ("ph_stages", "Phaser Stages", "STAGES", kStages, countOf (kStages), 0);
    b.pct ("ph_stereo", "Phaser Stereo", "STEREO", 0.5f);
    b.pct ("ph_mix", "Phaser Mix", "MIX", 0.5f);

    // Chorus
    b.toggle ("ch_on", "Chorus", "CHORUS", false).varies = false;
    b.choice ("ch_type", "Chorus Type", "TYPE", kChorusTypes, countOf (kChorusTypes), 0);
    b.add ("ch_rate", "Chorus Rate", "RATE", 0.05f, 6.0f, 0.6f, Unit::Hertz, true);
    b.pct ("ch_depth", "Chorus Depth", "DEPTH", 0.5f);
    b.pct ("ch_width", "Chorus Width", "WIDTH", 1.0f);
    b.pct ("ch_mix", "Chorus Mix", "MIX", 0.4f);

    // Rotary speaker
    b.toggle ("ro_on", "Rotary", "ROTARY", false).varies = false;
    b.choice ("ro_speed", "Rotary Speed", "SPEED", kRotarySpeeds, countOf (kRotarySpeeds), 0).varies = false;
    b.pct ("ro_accel", "Rotary Ramp", "RAMP", 0.5f);
    b.add ("ro_balance", "Horn Drum Balance", "HORN/DRUM", -1.0f, 1.0f, 0.0f, Unit::BipolarPercent, false);
    b.pct ("ro_distance", "Mic Distance", "DISTANCE", 0.5f);
    b.pct ("ro_drive", "Rotary Drive", "DRIVE", 0.2f);
    b.pct ("ro_mix", "Rotary Mix", "MIX", 1.0f);

    // Echo
    b.toggle ("ec_on", "Echo", "ECHO", false).varies = false;
    b.add ("ec_time", "Echo Time", "TIME", 0.03f, 1.5f, 0.36f, Unit::Seconds, true);
    b.toggle ("ec_sync", "Echo Sync", "SYNC", false);
    // Default index 6 is "1/8D".
    b.choice ("ec_div", "Echo Division", "DIVISION", kDivisions, countOf (kDivisions), 6);
    b.add ("ec_feedback", "Echo Feedback", "FEEDBACK", 0.0f, 0.95f, 0.35f, Unit::Percent, false);
    b.pct ("ec_wow", "Wow And Flutter", "WOW", 0.3f);
    b.pct ("ec_tone", "Echo Tone", "TONE", 0.5f);
    b.choice ("ec_mode", "Echo Mode", "MODE", kEchoModes, countOf (kEchoModes), 1);
    b.pct ("ec_mix", "Echo Mix", "MIX", 0.25f);

    // Reverb
    b.toggle ("rv_on", "Reverb", "REVERB", true).varies = false;
    b.choice ("rv_type", "Reverb Type", "TYPE", kReverbTypes, countOf (kReverbTypes), 1);
    b.add ("rv_decay", "Reverb Decay", "DECAY", 0.3f, 12.0f, 2.2f, Unit::Seconds, true);
    // Predelay starts at 0 and so is linear; a logarithmic row needs a minimum above 0 for
    // toNorm's division and log.
    b.add ("rv_predelay", "Reverb Predelay", "PREDELAY", 0.0f, 0.2f, 0.015f, Unit::Seconds, false);
    b.pct ("rv_tone", "Reverb Tone", "TONE", 0.55f);
    b.pct ("rv_width", "Reverb Width", "WIDTH", 1.0f);
    b.pct ("rv_mix", "Reverb Mix", "MIX", 0.2f);

    // Master EQ and output
    b.add ("eq_bass", "Bass", "BASS", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    b.add ("eq_mid", "Mid", "MID", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    b.add ("eq_midfreq", "Mid Frequency", "MID FREQ", 200.0f, 5000.0f, 1000.0f, Unit::Hertz, true);
    b.add ("eq_treble", "Treble", "TREBLE", -12.0f, 12.0f, 0.0f, Unit::Decibels, false);
    // Width goes to 1.5, so its display can reach 150%.
    b.add ("mst_width", "Width", "WIDTH", 0.0f, 1.5f, 1.0f, Unit::Percent, false);
    // Master volume spans -24 to 6 dB with no -40 floor, so it never reads OFF.
    b.add ("mst_volume", "Volume", "VOLUME", -24.0f, 6.0f, -3.0f, Unit::Decibels, false).varies = false;
}

std::vector<ParamInfo> build()
{
    std::vector<ParamInfo> rows;
    // Reserving the expected count avoids reallocation while the rows are appended.
    rows.reserve (kNumParams);
    Builder b { rows };
    addPart (b, 0);
    addPart (b, 1);
    addGlobal (b);
    // The builders add 75 + 75 + 54 = 204 rows; in debug builds this check ties that total to
    // kNumParams.
    assert ((int) rows.size() == kNumParams);
    return rows;
}

} // namespace

//==============================================================================

const std::vector<ParamInfo>& params()
{
    // Built on the first call; C++ initialises a function-local static once even across threads,
    // and later calls return the same table.
    static const std::vector<ParamInfo> table = build();
    return table;
}

Snapshot Snapshot::defaults()
{
    Snapshot snapshot;
    const auto& rows = params();
    // Each default lands at the same index as its row, so a snapshot is ordered like params().
    for (int i = 0; i < kNumParams; ++i)
        snapshot.values[(size_t) i] = rows[(size_t) i].defaultValue;
    return snapshot;
}

int indexOfId (const std::string& id)
{
    // The map is built from params() on the first lookup, so ids resolve to table positions. If an
    // id were repeated, emplace would keep its first index.
    static const std::unordered_map<std::string, int> index = []
    {
        std::unordered_map<std::string, int> map;
        const auto& rows = params();
        map.reserve (rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            map.emplace (rows[i].id, (int) i);
        return map;
    }();

    const auto it = index.find (id);
    // An unknown id gives -1, which callers must test before indexing.
    return it != index.end() ? it->second : -1;
}

float toNorm (const ParamInfo& info, float value)
{
    // An empty or inverted range has no position inside it, so it maps to 0 instead of dividing by
    // zero or a negative span.
    if (info.minValue >= info.maxValue)
        return 0.0f;

    float norm;
    // Log rows measure ratios: Mid Frequency runs 200 to 5000 Hz, so 1000 Hz gives log(5) /
    // log(25) = 0.5. Values below the minimum are raised to it first, keeping the log argument at
    // least 1. Linear rows use the plain fraction, so Upper Level at 0 dB on -40..6 gives 40 / 46,
    // about 0.87.
    if (info.logarithmic)
        norm = std::log (std::max (value, info.minValue) / info.minValue) / std::log (info.maxValue / info.minValue);
    else
        norm = (value - info.minValue) / (info.maxValue - info.minValue);

    // NaN fails both comparisons and so lands on 0.
    return norm > 0.0f ? std::min (norm, 1.0f) : 0.0f;
}

float fromNorm (const ParamInfo& info, float norm)
{
    // The same clamp as toNorm, so NaN gives the minimum and anything past either end gives that
    // end.
    norm = norm > 0.0f ? std::min (norm, 1.0f) : 0.0f;

    // Inverse of the log mapping: norm 0.5 on 200..5000 Hz gives 200 × 25^0.5 = 1000 Hz.
    if (info.logarithmic)
        return info.minValue * std::pow (info.maxValue / info.minValue, norm);

    return info.minValue + norm * (info.maxValue - info.minValue);
}

float roundHalfAway (float value)
{
    // std::round sends halves away from zero, so 2.5 gives 3 and -2.5 gives -3, unlike the
    // half-even rounding of the display helpers.
    return std::round (value);
}

float sanitise (const ParamInfo& info, float value)
{
    // A NaN or infinite value takes the row's default first, since std::clamp passes NaN through
    // unchanged.
    if (! std::isfinite (value))
        value = info.defaultValue;

    // Clamping comes before rounding, so the rounded result stays within the range when its ends
    // are whole.
    value = std::clamp (value, info.minValue, info.maxValue);

    // Toggles, choices and integers are stored as whole numbers: a choice at 2.5 becomes 3, and a
    // toggle at 0.7 becomes 1.
    if (info.kind != ParamKind::Continuous)
        value = roundHalfAway (value);

    return value;
}

} // namespace sv
