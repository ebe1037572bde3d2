#pragma once

// The instrument's parameter table: 204 fixed rows, each one sound-shaping
// setting. The row index is a setting's identity inside the program; the
// string id is its identity in patch files, host automation and saved state.

#include <array>
#include <string>
#include <vector>

namespace sv
{

constexpr int kNumParams = 204;
constexpr int kPartParams = 75;
constexpr int kGlobalBase = 2 * kPartParams; // first global row (150)

enum class ParamKind : int
{
    Continuous = 0,
    Choice = 1,
    Toggle = 2,
    Integer = 3
};

enum class Unit : int
{
    None = 0,
    Percent,
    BipolarPercent,
    Hertz,
    Seconds,
    Semitones,
    Cents,
    Decibels,
    Pan,
    Octaves,
    Number,
    Note,
    Drawbar
};

struct ParamInfo
{
    std::string id;
    std::string name;
    std::string shortName;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    ParamKind kind = ParamKind::Continuous;
    bool logarithmic = false;
    Unit unit = Unit::None;
    std::vector<std::string> choices;
    bool varies = true;
};

/** The 204 values the engine reads, copied once per audio block. Plain data. */
struct Snapshot
{
    std::array<float, kNumParams> values {};

    float operator[] (int index) const noexcept { return values[(size_t) index]; }
    /** A per-part row: part 0 upper, 1 lower; local is the row within the part. */
    float part (int partIndex, int local) const noexcept { return values[(size_t) (partIndex * kPartParams + local)]; }

    /** Every row at its default value: the instrument as it starts, before any patch. */
    static Snapshot defaults();
};

namespace choice
{
    extern const std::array<const char*, 6> kEngines;
    extern const std::array<const char*, 3> kModes;
    extern const std::array<const char*, 4> kVelCurves;
    extern const std::array<const char*, 3> kTremShapes;
    extern const std::array<const char*, 3> kPerc;
    extern const std::array<const char*, 2> kPercDecay;
    extern const std::array<const char*, 2> kPercVol;
    extern const std::array<const char*, 7> kVibrato;
    extern const std::array<const char*, 6> kMaterials;
    extern const std::array<const char*, 4> kClavPickups;
    extern const std::array<const char*, 4> kAmpTypes;
    extern const std::array<const char*, 4> kStages;
    extern const std::array<const char*, 3> kChorusTypes;
    extern const std::array<const char*, 3> kRotarySpeeds;
    extern const std::array<const char*, 12> kDivisions;
    extern const std::array<const char*, 3> kEchoModes;
    extern const std::array<const char*, 3> kReverbTypes;

    /** Phaser stage count of each kStages option. */
    extern const std::array<int, 4> kStageCounts;
    /** Length of each kDivisions option in quarter-note beats. */
    extern const std::array<float, 12> kDivisionBeats;
} // namespace choice

/** Drawbar footage labels shared by the parameter rows and the organ displays. */
extern const std::array<const char*, 9> kDrawbarShortLabels; // "16", "513", ...
extern const std::array<const char*, 9> kDrawbarFootageLabels; // "16'", "5 1/3'", ...

/** Local row numbers within a part (add part * kPartParams for the global row). */
namespace local
{
    enum : int
    {
        on = 0, engine, level, pan, octave, tune, velocity, bend, pedal, tone, attack, release,
        fxbus, echo, reverb, trem_on, trem_rate, trem_depth, trem_shape, trem_stereo,
        tn_bell = 20, tn_bark, tn_pickup, tn_hammer, tn_decay, tn_damper, tn_beat, tn_keyoff,
        rd_bite = 28, rd_buzz, rd_reed, rd_hammer, rd_decay, rd_damper, rd_body, rd_keyoff,
        db_16 = 36, db_513, db_8, db_4, db_223, db_2, db_135, db_113, db_1,
        db_perc = 45, db_percdecay, db_percvol, db_click, db_vib, db_leak,
        ml_material = 51, ml_hardness, ml_decay, ml_position, ml_resonance, ml_motorrate, ml_motordepth, ml_damp,
        cl_pickup = 59, cl_mute, cl_bright, cl_decay, cl_pluck, cl_keyoff, cl_wah, cl_wahspeed,
        st_violin = 67, st_cello, st_bright, st_attack, st_release, st_ensemble, st_detune, st_motion
    };
} // namespace local

/** Global row indices. */
namespace row
{
    enum : int
    {
        u_on = 0,
        l_on = kPartParams,
        kb_mode = 150, kb_split, kb_velcurve, kb_tune,
        dr_on = 154, dr_type, dr_drive, dr_tone, dr_bass, dr_mid, dr_treble, dr_level,
        ph_on = 162, ph_rate, ph_depth, ph_feedback, ph_stages, ph_stereo, ph_mix,
        ch_on = 169, ch_type, ch_rate, ch_depth, ch_width, ch_mix,
        ro_on = 175, ro_speed, ro_accel, ro_balance, ro_distance, ro_drive, ro_mix,
        ec_on = 182, ec_time, ec_sync, ec_div, ec_feedback, ec_wow, ec_tone, ec_mode, ec_mix,
        rv_on = 191, rv_type, rv_decay, rv_predelay, rv_tone, rv_width, rv_mix,
        eq_bass = 198, eq_mid, eq_midfreq, eq_treble,
        mst_width = 202, mst_volume = 203
    };
} // namespace row

/** The table, built on first use (thread-safe) and never changed afterwards. */
const std::vector<ParamInfo>& params();

/** Row index of a string id, or -1 when no row has it. */
int indexOfId (const std::string& id);

float toNorm (const ParamInfo& info, float value);
float fromNorm (const ParamInfo& info, float norm);

/** Rounds half away from zero, the rule for every non-continuous row. */
float roundHalfAway (float value);

/** Stored-value rule: non-finite becomes the default, clamp, round non-continuous kinds. */
float sanitise (const ParamInfo& info, float value);

} // namespace sv
