// The factory set: its order, the fully specified patches row by row, the
// builder's invariants and the character of each category.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "model/FactoryPatches.h"
#include "model/PatchLibrary.h"

namespace
{
using sv::Patch;

// Every helper reads this one vector, so the pointers that find returns point into the factory set
// itself and stay valid for the whole test.
const std::vector<Patch>& factorySet() { return sv::PatchLibrary::get().factory; }

// Reads one parameter of a patch by its string id. indexOfId turns the id into a row of the flat
// values array, and that row is the same for upper, lower and global ids alike.
float value (const Patch& patch, const char* id) { return patch.values[(size_t) sv::indexOfId (id)]; }

// Linear search for the first patch whose name matches exactly; returns nullptr when no patch has
// that name. Names are checked to be unique in BuilderInvariantsHoldForEveryPatch, so the first
// match is the only one.
const Patch* find (const juce::String& name)
{
    for (const auto& patch : factorySet())
        if (patch.name == name)
            return &patch;
    return nullptr;
}

// Seven categories of sixteen names, row by category and column by position. The program number is
// category * 16 + column, so "Jazz Ballad" in row 2, column 2 is program 34.
const char* const kOrder[7][16] = {
    { "Key Largo", "Sailing", "Suitcase 73", "Mark I Stage", "Velvet Tine", "Bell Tower", "Phase Ninety", "Gulf Stream",
      "Barking Dog", "Late Night Lounge", "Dimension Tine", "Glass Bottom Boat", "Overseas Highway", "Hurricane Season",
      "Soft Rock '78", "Dockside" },
    { "Islamorada", "Classroom 200", "Soul Reed", "Growl", "Mellow Reed", "Breakfast Reed", "Reed Phaser", "Swing Reed",
      "Tiki Bar", "Reed Rotary", "Velvet Reed", "Bite Club", "Coral Reed", "Pier Light", "Mangrove", "Reed Ballad" },
    { "Marathon", "Gospel Full", "Jazz Ballad", "Rock Organ", "Onions", "Pale Shade", "Church Flutes", "Ballpark",
      "Reggae Bubble", "Lounge Organ", "Fat Bottom", "Screaming Lead", "Sunday Morning", "Cool Blue", "Second Line",
      "Brake Lights" },
    { "Seven Mile Bridge", "Piano Bass & Organ", "Organ & Pad", "Reed & Vibes", "Clav & Strings", "Two Manuals",
      "Tine & Glock", "Marimba & Strings", "Island Duo", "Sunset Layer", "Big Keys", "Bass & Clav", "Vibes & Pad",
      "Kalimba Dreams", "Twin Tines", "Organ Bass & Tine" },
    { "Big Pine", "Funk Machine", "Muted Clav", "Out Of Phase", "Wah Clav", "Clav Through Amp", "Neck Clav", "Clav Phaser",
      "Disco Clav", "Clav Rotary", "Funky Reed", "Groove Clav", "Clav Bass", "Dirty Clav", "Funk Stab", "Phased Reed Funk" },
    { "Key West", "Vibraphone", "Marimba", "Calypso Pan", "Kalimba", "Glockenspiel", "Log Drum", "Mallory Square",
      "Soft Mallets", "Duval Street", "Conch Republic", "Coconut Grove", "Bell Buoy", "Pan Chords", "Wooden Pier",
      "Vibes Dry" },
    { "Dry Tortugas", "String Machine", "Fort Jefferson", "Lighthouse", "Gulf Haze", "Phased Strings", "Night Swim",
      "Underwater Organ", "Distant Pan", "Coral Reef", "Star Field", "Tidal", "Ghost Ship", "Drift", "Moon Over Water",
      "Last Ferry" },
};
} // namespace

TEST (FactoryPatches, OneHundredTwelveInTheFixedOrder)
{
    const auto& library = sv::PatchLibrary::get();
    // ASSERT rather than EXPECT, because the loop below indexes every program up to 111 and must
    // not run on a shorter set.
    ASSERT_EQ (factorySet().size(), 112u);
    for (int category = 0; category < 7; ++category)
    {
        // byCategory holds, for each category, the program numbers of its patches in order. Each
        // list must have exactly sixteen entries before they are indexed.
        ASSERT_EQ (library.byCategory[(size_t) category].size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            // For example, category 3 and position 0 give program 48, "Seven Mile Bridge", which
            // library.name (3, 0) must also return below.
            const int program = category * 16 + i;
            const auto& patch = factorySet()[(size_t) program];
            EXPECT_EQ (patch.name, kOrder[category][i]) << "program " << program;
            EXPECT_EQ (patch.category, category) << patch.name;
            EXPECT_EQ (library.byCategory[(size_t) category][(size_t) i], program);
            // Factory patches carry the factory flag and no file, which separates them from
            // patches loaded from disk.
            EXPECT_TRUE (patch.factory);
            EXPECT_EQ (patch.file, juce::File());
        }
    }
    EXPECT_EQ (library.name (3, 0), "Seven Mile Bridge");
    // Host program 34, named as the processor names programs.
    const auto& jazz = factorySet()[34];
    // Program 34 is 2 * 16 + 2, the third patch of category 2, whose short label in kCategoryShort
    // must read "MARATHON".
    EXPECT_EQ (juce::String (sv::kCategoryShort[(size_t) jazz.category]) + " - " + jazz.name, "MARATHON - Jazz Ballad");
}

// One fully specified patch: its name and every row that differs from the default, written as
// space-separated "id=value" tokens.
struct FullPatch
{
    const char* name;
    const char* rows; // every row that differs from its default, "id=value"
};

// Lets gtest print a parameter as its patch name in failure messages, instead of dumping raw
// bytes.
void PrintTo (const FullPatch& c, std::ostream* os) { *os << c.name; }

class FactoryFullPatches : public testing::TestWithParam<FullPatch>
{
};

// Starts from a default Patch and overwrites only the listed rows. It then compares all rows, so a
// changed listed row fails the test, and so does a factory patch that differs from the default in
// an unlisted row.
TEST_P (FactoryFullPatches, MatchTheirSettingsRowByRow)
{
    const auto* patch = find (GetParam().name);
    ASSERT_NE (patch, nullptr);

    Patch expected;
    // Splits on spaces only, with no quote characters. Each token such as "l_level=-9" yields the
    // id before the first '=' and the float after it, here -9.
    for (auto& item : juce::StringArray::fromTokens (GetParam().rows, " ", ""))
    {
        const auto id = item.upToFirstOccurrenceOf ("=", false, false);
        const int row = sv::indexOfId (id.toStdString());
        // An unknown id gives a negative row. The assert stops the test before that row is used as
        // an index.
        ASSERT_GE (row, 0) << id;
        expected.values[(size_t) row] = item.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    }

    const auto& rows = sv::params();
    // Compares every parameter within 1e-6 and names the row id on failure, so one run reports
    // every mismatching row.
    for (int i = 0; i < sv::kNumParams; ++i)
        EXPECT_NEAR (patch->values[(size_t) i], expected.values[(size_t) i], 1e-6) << rows[(size_t) i].id;
}

// The same thirteen names that the loudness test exempts from its level window. Their settings are
// pinned here row by row instead.
INSTANTIATE_TEST_SUITE_P (
    FactoryPatches, FactoryFullPatches,
    testing::Values (
        FullPatch { "Key Largo", "u_trem_on=1 u_trem_rate=4.2 u_trem_depth=0.45 u_tn_bark=0.3 ch_on=1 ch_rate=0.5 "
                                 "ch_depth=0.35 ch_mix=0.25 rv_decay=2 rv_mix=0.18" },
        FullPatch { "Suitcase 73", "u_trem_on=1 u_trem_rate=5 u_trem_depth=0.62 u_tn_bell=0.4 u_tn_bark=0.45 "
                                   "u_tn_pickup=0.5 u_tn_hammer=0.55 dr_on=1 dr_drive=0.25 rv_type=0 rv_decay=1.6 rv_mix=0.14" },
        FullPatch { "Islamorada", "u_engine=1 u_trem_on=1 u_trem_rate=5.5 u_trem_depth=0.35 u_trem_stereo=0 u_rd_body=0.45 "
                                  "rv_type=0 rv_decay=1.6 rv_mix=0.14" },
        FullPatch { "Marathon", "u_engine=2 u_velocity=0 u_pedal=0 u_tone=1 u_db_perc=2 u_db_percvol=0 u_db_click=0.45 "
                                "u_db_vib=6 dr_on=1 dr_type=0 dr_drive=0.18 ro_on=1 ro_drive=0.25 rv_type=0 rv_decay=1.6 "
                                "rv_mix=0.12" },
        FullPatch { "Gospel Full", "u_engine=2 u_velocity=0 u_pedal=0 u_tone=1 u_db_4=8 u_db_223=8 u_db_2=8 u_db_135=8 "
                                   "u_db_113=8 u_db_1=8 u_db_click=0.5 u_db_vib=6 dr_on=1 dr_type=0 ro_on=1 ro_speed=1 "
                                   "ro_drive=0.35 rv_type=2 rv_decay=2.4 rv_mix=0.16" },
        FullPatch { "Seven Mile Bridge", "u_tn_bark=0.3 l_level=-9 l_st_cello=0.4 l_st_bright=0.45 l_st_attack=0.9 "
                                         "l_st_release=1.8 l_st_ensemble=0.75 kb_mode=1 ch_on=1 ch_rate=0.5 ch_depth=0.35 "
                                         "ch_mix=0.25 rv_type=2 rv_decay=3 rv_mix=0.24" },
        FullPatch { "Piano Bass & Organ", "u_engine=2 u_velocity=0 u_pedal=0 u_tone=1 u_db_perc=2 u_db_percvol=0 "
                                          "u_db_click=0.45 u_db_vib=6 l_engine=0 l_level=-2 l_octave=-1 l_fxbus=0 "
                                          "l_tn_bell=0.15 l_tn_bark=0.55 l_tn_pickup=0.6 l_tn_hammer=0.6 l_tn_decay=0.35 "
                                          "kb_mode=2 kb_split=48 ro_on=1 ro_drive=0.25 rv_type=0 rv_decay=1.4 rv_mix=0.12" },
        FullPatch { "Twin Tines", "u_level=-3 u_pan=-0.6 u_tune=-7 u_tn_bark=0.3 l_engine=0 l_level=-3 l_pan=0.6 l_tune=7 "
                                  "l_tn_bell=0.5 l_tn_bark=0.3 l_tn_pickup=0.45 kb_mode=1" },
        FullPatch { "Big Pine", "u_engine=4 u_cl_bright=0.65 rv_type=0 rv_decay=1 rv_mix=0.08" },
        FullPatch { "Clav Bass", "u_engine=4 u_octave=-1 u_cl_pickup=0 u_cl_mute=0.3 u_cl_bright=0.5 rv_on=0" },
        FullPatch { "Key West", "u_engine=3 u_ml_material=2 u_ml_hardness=0.6 ec_on=1 ec_sync=1 ec_feedback=0.22 ec_mix=0.14" },
        FullPatch { "Dry Tortugas", "u_engine=5 u_st_cello=0.45 u_st_bright=0.45 u_st_attack=1.2 u_st_release=3 "
                                    "u_st_ensemble=0.9 ec_on=1 ec_time=0.55 ec_tone=0.4 ec_mix=0.18 rv_type=2 rv_decay=5 "
                                    "rv_predelay=0.03 rv_tone=0.5 rv_mix=0.3" },
        FullPatch { "Star Field", "u_engine=3 u_level=-8 u_octave=1 u_ml_material=4 u_ml_decay=0.7 l_level=-4 l_st_cello=0.4 "
                                  "l_st_bright=0.5 l_st_attack=1.4 l_st_release=3 l_st_ensemble=0.85 kb_mode=1 ec_on=1 "
                                  "ec_sync=1 ec_div=8 ec_feedback=0.45 ec_mix=0.22 rv_type=2 rv_decay=5.5 rv_mix=0.32" }),
    [] (const testing::TestParamInfo<FullPatch>& info)
    {
        // gtest parameter names may hold only letters, digits and underscores, so everything else
        // is dropped: "Piano Bass & Organ" becomes "PianoBassOrgan".
        auto name = juce::String (info.param.name).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        return name.toStdString();
    });

TEST (FactoryPatches, BuilderInvariantsHoldForEveryPatch)
{
    const auto& rows = sv::params();
    // insert reports false in second when the name is already in the set, which flags a duplicate.
    std::set<juce::String> names;
    for (const auto& patch : factorySet())
    {
        SCOPED_TRACE (patch.name.toStdString());
        EXPECT_TRUE (names.insert (patch.name).second) << "duplicate name";
        EXPECT_LE (patch.name.length(), sv::kPatchNameLength);

        // Every stored value must be a fixed point of sanitise: running it through sanitise again
        // must leave it unchanged, so it already lies in its row's range and form.
        for (int i = 0; i < sv::kNumParams; ++i)
            EXPECT_EQ (patch.values[(size_t) i], sv::sanitise (rows[(size_t) i], patch.values[(size_t) i])) << rows[(size_t) i].id;

        // Two parts, upper and lower. Each part's rows start at part * kPartParams, and the local
        // offsets select a row within a part.
        for (int part = 0; part < 2; ++part)
        {
            const int base = part * sv::kPartParams;
            // Every tine is built with the beat at 0.3, and nothing else moves it.
            EXPECT_FLOAT_EQ (patch.values[(size_t) (base + sv::local::tn_beat)], 0.3f);
            // Engine 2 is the drawbar engine (see the DRAWBAR trait below). Every organ part must
            // have velocity and pedal off, on either part.
            if (patch.values[(size_t) (base + sv::local::engine)] == 2.0f)
            {
                EXPECT_EQ (patch.values[(size_t) (base + sv::local::velocity)], 0.0f) << "organ velocity, part " << part;
                EXPECT_EQ (patch.values[(size_t) (base + sv::local::pedal)], 0.0f) << "organ pedal, part " << part;
            }
        }
        // Reverb is on in every patch except Clav Bass, whose full rows set rv_on=0.
        EXPECT_EQ (value (patch, "rv_on"), patch.name == "Clav Bass" ? 0.0f : 1.0f);
    }
}

// Compares every unordered pair, 112 * 111 / 2 = 6216 of them. Within a pair it counts rows that
// differ, skipping the upper level, the lower level and the master volume, so a zero count means
// the two patches are identical apart from level.
TEST (FactoryPatches, NoTwoPatchesDifferOnlyInLevel)
{
    // Every patch must be its own sound, not a copy of another at another level.
    const int levels[] = { sv::local::level, sv::kPartParams + sv::local::level, sv::row::mst_volume };
    const auto& set = factorySet();
    for (size_t a = 0; a < set.size(); ++a)
        for (size_t b = a + 1; b < set.size(); ++b)
        {
            // A pair that differs only in the three level rows leaves this at 0 and fails.
            int differing = 0;
            for (int i = 0; i < sv::kNumParams; ++i)
                if (std::find (std::begin (levels), std::end (levels), i) == std::end (levels))
                    differing += set[a].values[(size_t) i] != set[b].values[(size_t) i] ? 1 : 0;
            EXPECT_GT (differing, 0) << set[a].name << " and " << set[b].name;
        }
}

TEST (FactoryPatches, EachCategoryHasItsCharacter)
{
    // What a category holds, counted over its 16 patches.
    auto on = [] (const Patch& p, const char* id) { return value (p, id) > 0.5f; };
    // Engine traits test u_engine against 0 to 5, and layout traits test kb_mode against 0 to 2.
    // Effect traits treat a switch above 0.5 as on, and the rotary speed traits also require the
    // rotary to be on.
    const std::map<std::string, std::function<bool (const Patch&)>> traits {
        { "TINE", [] (const Patch& p) { return value (p, "u_engine") == 0.0f; } },
        { "REED", [] (const Patch& p) { return value (p, "u_engine") == 1.0f; } },
        { "DRAWBAR", [] (const Patch& p) { return value (p, "u_engine") == 2.0f; } },
        { "MALLET", [] (const Patch& p) { return value (p, "u_engine") == 3.0f; } },
        { "CLAV", [] (const Patch& p) { return value (p, "u_engine") == 4.0f; } },
        { "STRINGS", [] (const Patch& p) { return value (p, "u_engine") == 5.0f; } },
        { "SINGLE", [] (const Patch& p) { return value (p, "kb_mode") == 0.0f; } },
        { "LAYER", [] (const Patch& p) { return value (p, "kb_mode") == 1.0f; } },
        { "SPLIT", [] (const Patch& p) { return value (p, "kb_mode") == 2.0f; } },
        { "tremolo", [on] (const Patch& p) { return on (p, "u_trem_on") || on (p, "l_trem_on"); } },
        { "chorus", [on] (const Patch& p) { return on (p, "ch_on"); } },
        { "amp", [on] (const Patch& p) { return on (p, "dr_on"); } },
        { "phaser", [on] (const Patch& p) { return on (p, "ph_on"); } },
        { "echo", [on] (const Patch& p) { return on (p, "ec_on"); } },
        { "rotary", [on] (const Patch& p) { return on (p, "ro_on"); } },
        { "rotary FAST", [on] (const Patch& p) { return on (p, "ro_on") && value (p, "ro_speed") == 1.0f; } },
        { "rotary BRAKE", [on] (const Patch& p) { return on (p, "ro_on") && value (p, "ro_speed") == 2.0f; } },
        { "HALL", [on] (const Patch& p) { return on (p, "rv_on") && value (p, "rv_type") == 2.0f; } },
    };

    // One count check: how many of a category's sixteen patches have a given trait, exactly.
    struct Expectation
    {
        int category;
        const char* trait;
        int count;
    };
    // Engine and mode counts add up to sixteen where a category mixes them: category 4 has 14 CLAV
    // plus 2 REED and 15 SINGLE plus 1 LAYER; category 6 has 8 + 4 + 2 + 1 + 1 engines. Effect
    // counts need not add up, since one patch can have several effects.
    const Expectation expectations[] = {
        { 0, "TINE", 16 }, { 0, "SINGLE", 16 }, { 0, "tremolo", 5 }, { 0, "chorus", 6 }, { 0, "amp", 3 },
        { 0, "phaser", 2 }, { 0, "echo", 3 }, { 0, "rotary", 1 },
        { 1, "REED", 16 }, { 1, "SINGLE", 16 }, { 1, "tremolo", 4 }, { 1, "amp", 3 }, { 1, "chorus", 2 },
        { 1, "phaser", 1 }, { 1, "echo", 4 }, { 1, "rotary", 1 },
        { 2, "DRAWBAR", 16 }, { 2, "SINGLE", 16 }, { 2, "rotary", 13 }, { 2, "amp", 7 }, { 2, "rotary FAST", 3 },
        { 2, "rotary BRAKE", 1 },
        { 3, "LAYER", 11 }, { 3, "SPLIT", 5 },
        { 4, "CLAV", 14 }, { 4, "REED", 2 }, { 4, "SINGLE", 15 }, { 4, "LAYER", 1 }, { 4, "phaser", 4 },
        { 5, "MALLET", 16 }, { 5, "SINGLE", 16 }, { 5, "echo", 6 },
        { 6, "STRINGS", 8 }, { 6, "MALLET", 4 }, { 6, "TINE", 2 }, { 6, "DRAWBAR", 1 }, { 6, "REED", 1 },
        { 6, "LAYER", 2 }, { 6, "echo", 10 },
    };
    // traits.at throws std::out_of_range on a misspelled trait name, so a typo here fails the test
    // instead of counting zero.
    for (const auto& e : expectations)
    {
        int count = 0;
        // Counts over the program numbers listed for the category, not over a slice of the flat
        // set.
        for (int i : sv::PatchLibrary::get().byCategory[(size_t) e.category])
            count += traits.at (e.trait) (factorySet()[(size_t) i]) ? 1 : 0;
        EXPECT_EQ (count, e.count) << "category " << e.category << ": " << e.trait;
    }

    // The named rotary speeds of the organs.
    EXPECT_EQ (value (*find ("Brake Lights"), "ro_speed"), 2.0f);
    // ro_speed 1 is the FAST trait and 2 the BRAKE trait, as in the map above.
    for (auto name : { "Gospel Full", "Rock Organ", "Screaming Lead" })
        EXPECT_EQ (value (*find (name), "ro_speed"), 1.0f) << name;
    // Funk Stab is the clav layered with an organ.
    EXPECT_EQ (value (*find ("Funk Stab"), "l_engine"), 2.0f);

    // Layers and splits: the lower part sits 2 to 12 dB down, splits at 48, 55 or the default 60.
    for (int i : sv::PatchLibrary::get().byCategory[3])
    {
        // Applies to every patch of category 3, layers and splits alike. A layer keeps the default
        // split of 60 here, so that value must also pass.
        const auto& p = factorySet()[(size_t) i];
        // Levels are in dB. The lower part must sit between -12 and -2 inclusive, so it never
        // matches or exceeds the upper part.
        EXPECT_GE (value (p, "l_level"), -12.0f) << p.name;
        EXPECT_LE (value (p, "l_level"), -2.0f) << p.name;
        // An exact float comparison, which works because the builder rounds the split to a whole
        // key (see 47.5 becoming 48 in the builder test).
        const float split = value (p, "kb_split");
        EXPECT_TRUE (split == 48.0f || split == 55.0f || split == 60.0f) << p.name << " splits at " << split;
    }
    // Far out: mostly long halls.
    int longHalls = 0;
    // A patch counts only with the reverb on, of type 2 and with a decay of at least 3 s. The bool
    // adds as 0 or 1, and at least 12 of the 16 must qualify.
    for (int i : sv::PatchLibrary::get().byCategory[6])
        longHalls += traits.at ("HALL") (factorySet()[(size_t) i]) && value (factorySet()[(size_t) i], "rv_decay") >= 3.0f;
    EXPECT_GE (longHalls, 12);
}

TEST (FactoryPatches, BuilderSanitisesAndFixesTheTineBeat)
{
    using namespace sv::factory;
    // Feeds the builder out-of-range values on purpose: a beat of 0.9 and a bell of 2.0. A bark of
    // -1 and a NaN pickup follow, then a "999000000" drawbar string, an engine of 9 and a split of
    // 47.5.
    const auto patch = R ("Test", 3)
                           .set ("u_tn_beat", 0.9f)
                           .tine (kUpper, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f)
                           .organ (kLower, "999000000", 7, 0, 1, 0.4f, 12)
                           .set ("u_engine", 9.0f) // engine blocks set the engine, single settings can override it
                           .set ("kb_split", 47.5f)
                           .patch();
    EXPECT_EQ (patch.name, "Test");
    EXPECT_EQ (patch.category, 3);
    // The tine beat set to 0.9 before the tine block still ends at 0.3. Every built patch must
    // hold this, as the invariant test requires.
    EXPECT_EQ (value (patch, "u_tn_beat"), 0.3f);
    // 2.0 is clamped to the top of the range, 1.0, and -1.0 on the next row to the bottom, 0.0.
    EXPECT_EQ (value (patch, "u_tn_bell"), 1.0f);
    EXPECT_EQ (value (patch, "u_tn_bark"), 0.0f);
    EXPECT_EQ (value (patch, "u_tn_pickup"), 0.4f); // NaN falls back to the default
    // The later single setting of 9 overrides the engine that the tine block set, and is then
    // clamped to 5, the highest engine.
    EXPECT_EQ (value (patch, "u_engine"), 5.0f);
    EXPECT_EQ (value (patch, "l_engine"), 2.0f);
    // The 9 in the drawbar string is limited to 8; the zeros leave the higher drawbars, such as
    // l_db_4, off.
    EXPECT_EQ (value (patch, "l_db_16"), 8.0f);
    EXPECT_EQ (value (patch, "l_db_4"), 0.0f);
    EXPECT_EQ (value (patch, "l_db_perc"), 2.0f);
    EXPECT_EQ (value (patch, "l_db_vib"), 6.0f);
    // The organ block also turns velocity and pedal off and sets tone to 1 on its part, which is
    // the organ rule the invariant test checks.
    EXPECT_EQ (value (patch, "l_velocity"), 0.0f);
    EXPECT_EQ (value (patch, "l_pedal"), 0.0f);
    EXPECT_EQ (value (patch, "l_tone"), 1.0f);
    // 47.5 is rounded to the whole key 48.
    EXPECT_EQ (value (patch, "kb_split"), 48.0f);

    // The echo block turns the tempo sync off; a later setting may turn it on again.
    EXPECT_EQ (value (R ("E", 0).set ("ec_sync", 1).echo (0.3f, 0.3f, 0.3f, 0, 0.3f, 0.5f).patch(), "ec_sync"), 0.0f);
}
