// The page model: page lists per engine pair and focus, navigation between
// sections and pages, the front row and the pot map.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Choices.h"
#include "model/Params.h"
#include "surface/Pages.h"

using namespace sv;

namespace
{

// Collects the page titles in list order, so a whole list can be checked against one expected
// vector in a single comparison.
std::vector<std::string> titles (const PageList& list)
{
    std::vector<std::string> t;
    for (const auto& p : list)
        t.push_back (p.title);
    return t;
}

// A negative row marks an empty pot slot and becomes "-", so expected vectors can spell out gaps;
// any other row is looked up in the parameter table by index.
std::string idOf (int row) { return row < 0 ? "-" : params()[(size_t) row].id; }

// Turns a page's pot rows into parameter ids in pot order, with "-" for each empty slot.
std::vector<std::string> ids (const PageDef& p)
{
    std::vector<std::string> v;
    for (int row : p.params)
        v.push_back (idOf (row));
    return v;
}

// Goes through resolvePageIndex rather than the stored page, so it returns the page that would
// actually be shown, including the fallback to the section's first page when the remembered page
// is absent.
const PageDef& current (const PageNavState& s, const PageList& list)
{
    return list[(size_t) resolvePageIndex (list, s.section, s.page)];
}

} // namespace

//==============================================================================
// Page lists

TEST (PageLists, SizesAndOrderForEngineCombinations)
{
    // One engine pair and the page count its list must have; the count is checked for both focus
    // values.
    struct Case
    {
        int upper, lower;
        size_t size;
    };
    // TINE/TINE has 15 pages and each DRAWBAR part adds an ORGAN page: one drawbar part gives 16,
    // two give 17. STRINGS/MALLET stays at 15 like TINE/TINE.
    for (const Case k : { Case { kTine, kTine, 15 }, Case { kDrawbar, kTine, 16 }, Case { kReed, kDrawbar, 16 },
                          Case { kDrawbar, kDrawbar, 17 }, Case { kStrings, kMallet, 15 } })
        for (int focus : { 0, 1 })
            EXPECT_EQ (pagesFor (k.upper, k.lower, focus).size(), k.size) << k.upper << "/" << k.lower;

    // Only the upper part is an organ here, so the lower CLAV section has three pages and page id
    // 1 (ORGAN) appears just once.
    const PageList& list = pagesFor (kDrawbar, kClav, 0);
    EXPECT_EQ (titles (list),
               (std::vector<std::string> { "DRAWBARS", "ORGAN", "PART", "CHANNEL", "CLAV", "PART", "CHANNEL",
                                           "KEYBOARD", "TREMOLO", "AMP", "PHASER", "CHORUS", "ROTARY", "ECHO",
                                           "REVERB", "MASTER" }));
    std::vector<int> sections, pages;
    for (const auto& p : list)
    {
        sections.push_back (p.section);
        pages.push_back (p.page);
    }
    // Section numbers only ever step up, and MOD (5: PHASER, CHORUS) and SPACE (8: REVERB, MASTER)
    // each hold two pages.
    EXPECT_EQ (sections, (std::vector<int> { 0, 0, 0, 0, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 8 }));
    // Page ids are kinds, not positions: lower CLAV goes 0, 2, 3 and skips ORGAN's 1, and the
    // shared pages run 4 to 12.
    EXPECT_EQ (pages, (std::vector<int> { 0, 1, 2, 3, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

TEST (PageLists, EveryListIsWellFormedAndBuiltOnce)
{
    // Covers every pair of the six engines under both focus values.
    for (int up = 0; up < 6; ++up)
        for (int lo = 0; lo < 6; ++lo)
            for (int focus : { 0, 1 })
            {
                const PageList& list = pagesFor (up, lo, focus);
                // Equal addresses show that repeated calls return one cached list rather than
                // building a new one.
                EXPECT_EQ (&list, &pagesFor (up, lo, focus));
                // Each (section, page) pair may appear once per list; a duplicate makes insert
                // report false.
                std::set<std::pair<int, int>> seen;
                int lastSection = 0;
                for (const auto& p : list)
                {
                    // Sections may not go down, so each section's pages form one run that section
                    // navigation can walk.
                    EXPECT_GE (p.section, lastSection) << "sections must be adjacent";
                    lastSection = p.section;
                    EXPECT_TRUE (seen.insert ({ p.section, p.page }).second) << p.title;
                    for (int row : p.params)
                        EXPECT_TRUE (row >= -1 && row < kNumParams);
                }
                // Every list ends in the SPACE section.
                EXPECT_EQ (lastSection, kSectionSpace);

                // Focus changes nothing but the TREMOLO page's switch.
                const PageList& other = pagesFor (up, lo, 1 - focus);
                // Asserted first so that indexing the other list below stays in bounds.
                ASSERT_EQ (other.size(), list.size());
                for (size_t i = 0; i < list.size(); ++i)
                {
                    EXPECT_EQ (other[i].params, list[i].params);
                    // The TREMOLO switch is left out here because it follows the focus, as the
                    // TREMOLO test further down checks.
                    if (list[i].page != kPageTremolo)
                    {
                        EXPECT_EQ (other[i].switchParam, list[i].switchParam);
                    }
                }
            }
    // Out-of-range engines are clamped, negative focus means upper.
    EXPECT_EQ (&pagesFor (-3, 9, -1), &pagesFor (kTine, kStrings, 0));
}

TEST (PageLists, PageContentsByParameterId)
{
    // Lower-part pages carry the same settings as the upper ones, 75 rows on.
    const PageList& both = pagesFor (kDrawbar, kDrawbar, 0);
    // With two DRAWBAR parts the upper section fills positions 0 to 3 and the lower section 4 to
    // 7, so position i pairs with i + 4.
    for (size_t i = 0; i < 4; ++i)
    {
        const PageDef& up = both[i];
        const PageDef& lo = both[i + 4];
        EXPECT_EQ (lo.section, 1);
        EXPECT_EQ (lo.page, up.page);
        EXPECT_EQ (idOf (up.switchParam), "u_on");
        EXPECT_EQ (idOf (lo.switchParam), "l_on");
        // Each page has eight page pots, and every one is compared.
        for (size_t k = 0; k < 8; ++k)
        {
            const std::string u = idOf (up.params[k]), l = idOf (lo.params[k]);
            // Swaps the two-character part prefix, so "u_db_16" must face "l_db_16"; an empty
            // upper slot "-" must face an empty lower slot.
            EXPECT_EQ (u == "-" ? u : "l_" + u.substr (2), l);
        }
    }

    // A page chosen by its position in the list of the given upper engine over a TINE lower part,
    // with its pot ids in order and the id of its switch.
    struct Expect
    {
        int upper;
        size_t position;
        std::vector<std::string> ids;
        std::string switchId;
    };
    // TINE above TINE fills positions 0 to 5 with two three-page parts, so the shared pages start
    // at position 6 with KEYBOARD. A "-" switch means the page has none, as on KEYBOARD and
    // MASTER.
    const std::vector<Expect> cases {
        { kTine, 0, { "u_tn_bell", "u_tn_bark", "u_tn_pickup", "u_tn_hammer", "u_tn_decay", "u_tn_damper", "u_tn_beat", "u_tn_keyoff" }, "u_on" },
        { kReed, 0, { "u_rd_bite", "u_rd_buzz", "u_rd_reed", "u_rd_hammer", "u_rd_decay", "u_rd_damper", "u_rd_body", "u_rd_keyoff" }, "u_on" },
        { kDrawbar, 0, { "u_db_16", "u_db_513", "u_db_8", "u_db_4", "u_db_223", "u_db_2", "u_db_135", "u_db_113" }, "u_on" },
        { kDrawbar, 1, { "u_db_1", "u_db_perc", "u_db_percdecay", "u_db_percvol", "u_db_click", "u_db_vib", "u_db_leak", "-" }, "u_on" },
        { kMallet, 0, { "u_ml_material", "u_ml_hardness", "u_ml_decay", "u_ml_position", "u_ml_resonance", "u_ml_motorrate", "u_ml_motordepth", "u_ml_damp" }, "u_on" },
        { kClav, 0, { "u_cl_pickup", "u_cl_mute", "u_cl_bright", "u_cl_decay", "u_cl_pluck", "u_cl_keyoff", "u_cl_wah", "u_cl_wahspeed" }, "u_on" },
        { kStrings, 0, { "u_st_violin", "u_st_cello", "u_st_bright", "u_st_attack", "u_st_release", "u_st_ensemble", "u_st_detune", "u_st_motion" }, "u_on" },
        { kTine, 1, { "u_engine", "u_level", "u_pan", "u_octave", "u_tune", "u_velocity", "u_bend", "u_pedal" }, "u_on" },
        { kTine, 2, { "u_tone", "u_attack", "u_release", "u_fxbus", "u_echo", "u_reverb", "-", "-" }, "u_on" },
        { kTine, 6, { "kb_mode", "kb_split", "kb_velcurve", "kb_tune", "u_octave", "l_octave", "u_level", "l_level" }, "-" },
        { kTine, 7, { "u_trem_rate", "u_trem_depth", "u_trem_shape", "u_trem_stereo", "l_trem_rate", "l_trem_depth", "l_trem_shape", "l_trem_stereo" }, "u_trem_on" },
        { kTine, 8, { "dr_drive", "dr_type", "dr_tone", "dr_bass", "dr_mid", "dr_treble", "dr_level", "-" }, "dr_on" },
        { kTine, 9, { "ph_rate", "ph_depth", "ph_feedback", "ph_stages", "ph_stereo", "ph_mix", "-", "-" }, "ph_on" },
        { kTine, 10, { "ch_type", "ch_rate", "ch_depth", "ch_width", "ch_mix", "-", "-", "-" }, "ch_on" },
        { kTine, 11, { "ro_speed", "ro_accel", "ro_balance", "ro_distance", "ro_drive", "ro_mix", "-", "-" }, "ro_on" },
        { kTine, 12, { "ec_time", "ec_sync", "ec_div", "ec_feedback", "ec_wow", "ec_tone", "ec_mode", "ec_mix" }, "ec_on" },
        { kTine, 13, { "rv_type", "rv_decay", "rv_predelay", "rv_tone", "rv_width", "rv_mix", "-", "-" }, "rv_on" },
        { kTine, 14, { "eq_bass", "eq_mid", "eq_midfreq", "eq_treble", "mst_width", "mst_volume", "-", "-" }, "-" },
    };
    for (const auto& k : cases)
    {
        // The lower engine is always TINE, so positions below 3 show the upper engine's own pages
        // and later positions are the shared ones.
        const PageDef& p = pagesFor (k.upper, kTine, 0)[k.position];
        EXPECT_EQ (ids (p), k.ids) << p.title;
        EXPECT_EQ (idOf (p.switchParam), k.switchId) << p.title;
    }
}

TEST (PageLists, TremoloSwitchFollowsTheFocus)
{
    // Finds TREMOLO by section and page id rather than by position, so the lookup does not depend
    // on how many part pages come before it.
    const auto tremolo = [] (int focus)
    { return pagesFor (kTine, kReed, focus)[(size_t) resolvePageIndex (pagesFor (kTine, kReed, focus), kSectionTremolo, kPageTremolo)]; };
    EXPECT_EQ (idOf (tremolo (0).switchParam), "u_trem_on");
    EXPECT_EQ (idOf (tremolo (1).switchParam), "l_trem_on");
    // The pot rows cover both parts whatever the focus; only the switch moves from upper to lower.
    EXPECT_EQ (tremolo (0).params, tremolo (1).params); // both parts' pots either way
}

//==============================================================================
// Navigation

TEST (PageNavigation, SectionButtonCyclesDrawbarsOrganPartChannel)
{
    const PageList& list = pagesFor (kDrawbar, kDrawbar, 0);
    PageNavState s;
    // A fresh state lands on the section's first page, DRAWBARS.
    selectSection (s, list, kSectionUpper);
    std::vector<std::string> seen { current (s, list).title };
    // Four steps through a four-page section wrap round to the start without ever leaving the
    // section.
    for (int i = 0; i < 4; ++i)
    {
        nextPageInSection (s, list);
        seen.push_back (current (s, list).title);
    }
    EXPECT_EQ (seen, (std::vector<std::string> { "DRAWBARS", "ORGAN", "PART", "CHANNEL", "DRAWBARS" }));
    EXPECT_EQ (s.section, kSectionUpper);

    // A one-page section stays put; MOD wraps between its two pages.
    selectSection (s, list, kSectionAmp);
    nextPageInSection (s, list);
    EXPECT_STREQ (current (s, list).title, "AMP");
    // MOD opens on PHASER; one step goes to CHORUS and a second wraps back to PHASER.
    selectSection (s, list, kSectionMod);
    nextPageInSection (s, list);
    EXPECT_STREQ (current (s, list).title, "CHORUS");
    nextPageInSection (s, list);
    EXPECT_STREQ (current (s, list).title, "PHASER");
}

TEST (PageNavigation, RememberedPageSurvivesListChangesWhereItExists)
{
    PageNavState s;
    const PageList& organ = pagesFor (kDrawbar, kTine, 0);
    selectSection (s, organ, kSectionUpper);
    nextPageInSection (s, organ); // ORGAN
    // The page shown is also stored per section, so the section button can come back to it later.
    EXPECT_EQ (s.lastPage[kSectionUpper], kPageOrgan);
    selectSection (s, organ, kSectionMod);
    nextPageInSection (s, organ); // CHORUS

    // The upper engine changes to CLAV: ORGAN is gone, so the section's first page.
    const PageList& clav = pagesFor (kClav, kTine, 1);
    selectSection (s, clav, kSectionUpper);
    EXPECT_STREQ (current (s, clav).title, "CLAV");
    // The missing page is not kept waiting: the stored page itself becomes the section's first
    // page.
    EXPECT_EQ (s.lastPage[kSectionUpper], kPageEngine);

    // Pages that still exist are kept across engine and focus changes.
    selectSection (s, clav, kSectionMod);
    EXPECT_STREQ (current (s, clav).title, "CHORUS");
    nextPageInSection (s, clav);
    nextPageInSection (s, clav); // back to CHORUS... via PHASER
    EXPECT_STREQ (current (s, clav).title, "CHORUS");
    // Position 2 in this list is the upper CHANNEL (CLAV, PART, CHANNEL), and picking it updates
    // the upper section's stored page.
    selectPosition (s, clav, 2); // upper CHANNEL
    selectSection (s, clav, kSectionLower);
    // A list with different engines still has a CHANNEL page, so the stored page is shown again.
    selectSection (s, pagesFor (kReed, kReed, 0), kSectionUpper);
    EXPECT_STREQ (current (s, pagesFor (kReed, kReed, 0)).title, "CHANNEL");
}

TEST (PageNavigation, SelectByPositionClampsAndUnknownSectionsGoToTheStart)
{
    const PageList& list = pagesFor (kTine, kTine, 0);
    PageNavState s;
    // A position past the end clamps to the last page (index 14 here) and also stores it as that
    // section's page.
    selectPosition (s, list, 100);
    EXPECT_STREQ (current (s, list).title, "MASTER");
    EXPECT_EQ (s.lastPage[kSectionSpace], kPageMaster);
    selectSection (s, list, kSectionSpace);
    EXPECT_STREQ (current (s, list).title, "MASTER");
    // A negative position clamps to the first page.
    selectPosition (s, list, -4);
    EXPECT_EQ (s.section, 0);
    EXPECT_EQ (s.page, kPageEngine);
    selectPosition (s, list, 9);
    // Section 12 does not exist, so the state goes to the very start: section 0 and its engine
    // page.
    selectSection (s, list, 12);
    EXPECT_EQ (s.section, 0);
    EXPECT_EQ (s.page, kPageEngine);
}

TEST (PageNavigation, ResolutionRuleAndPlayPages)
{
    // Upper TINE takes indices 0 to 2 and lower DRAWBARS 3 to 6 (DRAWBARS, ORGAN, PART, CHANNEL),
    // so the lower ORGAN sits at 4.
    const PageList& list = pagesFor (kTine, kDrawbar, 0);
    EXPECT_EQ (resolvePageIndex (list, kSectionLower, kPageOrgan), 4);
    EXPECT_EQ (resolvePageIndex (list, kSectionUpper, kPageOrgan), 0); // no ORGAN for TINE: the section's first
    // AMP is not in SPACE, so the section's first page, REVERB, answers at 14: KEYBOARD 7, TREMOLO
    // 8, AMP 9, MOD 10 to 11, ROTARY 12, ECHO 13.
    EXPECT_EQ (resolvePageIndex (list, kSectionSpace, kPageAmp), 14);   // REVERB
    // Unknown or negative sections and pages resolve to the list's first page.
    EXPECT_EQ (resolvePageIndex (list, 42, 3), 0);
    EXPECT_EQ (resolvePageIndex (list, -1, -1), 0);

    int p = 0;
    std::vector<int> seen;
    // Four play pages in a cycle: stepping from 3 wraps back to 0.
    for (int i = 0; i < 5; ++i)
        seen.push_back (p = nextPlayPage (p));
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 3, 0, 1 }));
}

//==============================================================================
// Front row and pot map

TEST (FrontRow, NormalAndDrawbarModesForEitherPart)
{
    // In normal mode the first two front pots always drive both parts' levels, the next three
    // follow the focused part, and the last five are global.
    const std::vector<std::string> normalUpper { "u_level", "l_level", "u_tone", "u_trem_depth", "u_trem_rate",
                                                 "eq_bass", "eq_mid", "eq_treble", "mst_width", "mst_volume" };
    const std::vector<std::string> normalLower { "u_level", "l_level", "l_tone", "l_trem_depth", "l_trem_rate",
                                                 "eq_bass", "eq_mid", "eq_treble", "mst_width", "mst_volume" };
    const std::vector<std::string> names { "UPPER", "LOWER", "TONE", "TREMOLO", "TREM RATE",
                                           "BASS", "MID", "TREBLE", "WIDTH", "VOLUME" };
    const std::vector<std::string> footages { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'", "LEVEL" };
    const std::vector<std::string> bars { "db_16", "db_513", "db_8", "db_4", "db_223", "db_2", "db_135", "db_113", "db_1", "level" };
    // Ten front pots, 0 to 9; drawbar mode swaps all ten for the focused part's nine drawbars plus
    // its level.
    for (int f = 0; f < 10; ++f)
    {
        EXPECT_EQ (idOf (frontParam (f, 0, false)), normalUpper[(size_t) f]);
        EXPECT_EQ (idOf (frontParam (f, 1, false)), normalLower[(size_t) f]);
        EXPECT_EQ (idOf (frontParam (f, 0, true)), "u_" + bars[(size_t) f]);
        EXPECT_EQ (idOf (frontParam (f, 1, true)), "l_" + bars[(size_t) f]);
        EXPECT_EQ (frontName (f, 0, false), names[(size_t) f]);
        EXPECT_EQ (frontName (f, 1, true), footages[(size_t) f]);
    }
    // The lower part's 16' drawbar is parameter row 111.
    EXPECT_EQ (frontParam (0, 1, true), 111);
    // Indices outside 0 to 9 give row -1 and an empty name.
    EXPECT_EQ (frontParam (10, 0, false), -1);
    EXPECT_EQ (frontParam (-1, 1, true), -1);
    EXPECT_STREQ (frontName (10, 0, true), "");
    // A focus below 1, negative included, counts as upper.
    EXPECT_EQ (frontParam (2, -3, false), frontParam (2, 0, false)); // below 1 means upper
}

TEST (PotMap, EveryPotOnAKeyboardPage)
{
    for (int focus : { 0, 1 })
    {
        const PageList& list = pagesFor (kTine, kDrawbar, focus);
        // Here the lower part is the DRAWBAR one, so drawbar mode is on exactly when the focus is
        // on it.
        const bool drawbarMode = focus == 1; // the lower part plays the organ
        // Shows the KEYBOARD page with play page 2 (MIX). Pot 0 steps pages, 1 to 8 are page pots,
        // 9 to 12 play-page pots, 13 and 14 category and patch, 15 to 19 the effect strip, and 20
        // to 29 the front row.
        auto target = [&] (int pot) { return potTarget (list, kSectionKeys, kPageKeyboard, 2, focus, drawbarMode, pot); };
        SCOPED_TRACE ("focus " + std::to_string (focus));

        EXPECT_EQ (target (0), kPotPage);
        EXPECT_EQ (idOf (target (1)), "kb_mode");
        EXPECT_EQ (idOf (target (4)), "kb_tune");
        // The KEYBOARD page lists both parts' octave and level rows, so these pots ignore the
        // focus.
        EXPECT_EQ (idOf (target (5)), "u_octave"); // whatever the focus
        EXPECT_EQ (idOf (target (6)), "l_octave");
        EXPECT_EQ (idOf (target (8)), "l_level");
        const std::string p = focus == 0 ? "u_" : "l_";
        // Play-page pots drive the focused part, here MIX's level, pan, echo and reverb.
        EXPECT_EQ (idOf (target (9)), p + "level"); // play page MIX
        EXPECT_EQ (idOf (target (10)), p + "pan");
        EXPECT_EQ (idOf (target (11)), p + "echo");
        EXPECT_EQ (idOf (target (12)), p + "reverb");
        EXPECT_EQ (target (13), kPotCategory);
        EXPECT_EQ (target (14), kPotPatch);
        const std::vector<std::string> strip { "dr_drive", "ph_mix", "ch_mix", "ec_mix", "rv_mix" };
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (idOf (target (15 + i)), strip[(size_t) i]);
            // Each strip switch id is the mix id's three-character prefix followed by "on", so
            // "dr_drive" pairs with "dr_on".
            EXPECT_EQ (idOf (kStripOn[(size_t) i]), std::string (strip[(size_t) i]).substr (0, 3) + "on");
        }
        // Pot 20 is front pot 0: the upper level in normal mode, or the lower 16' drawbar in
        // drawbar mode.
        EXPECT_EQ (idOf (target (20)), focus == 0 ? "u_level" : "l_db_16");
        EXPECT_EQ (idOf (target (29)), focus == 0 ? "mst_volume" : "l_level");
        // Pots below 0 or above 29 drive nothing.
        for (int pot : { -1, 30, 31, 1000 })
            EXPECT_EQ (target (pot), kPotNothing) << pot;
    }
}

TEST (PotMap, PagePotsFollowTheResolutionRuleAndPlayPagesTheFocus)
{
    const PageList& list = pagesFor (kTine, kTine, 0);
    // ORGAN does not exist for TINE: the section's first page answers.
    EXPECT_EQ (idOf (potTarget (list, kSectionUpper, kPageOrgan, 0, 0, false, 1)), "u_tn_bell");
    // A section nobody has: the list's first page.
    EXPECT_EQ (idOf (potTarget (list, 40, 40, 0, 0, false, 2)), "u_tn_bark");
    // Pot 7 reads MASTER's seventh slot, which is empty, so the row is -1 rather than a special
    // pot code.
    EXPECT_EQ (potTarget (list, kSectionSpace, kPageMaster, 0, 0, false, 7), -1); // empty slot

    const std::vector<std::vector<std::string>> play { { "tone", "attack", "release", "velocity" },
                                                       { "octave", "tune", "bend", "pedal" },
                                                       { "level", "pan", "echo", "reverb" },
                                                       { "trem_rate", "trem_depth", "trem_shape", "trem_stereo" } };
    // Section and page are held at 0 while each play page and pot 9 to 12 is tried; pot - 9 picks
    // the id suffix, and the focus picks the u_ or l_ prefix.
    for (int pp = 0; pp < 4; ++pp)
        for (int pot = 9; pot <= 12; ++pot)
        {
            EXPECT_EQ (idOf (potTarget (list, 0, 0, pp, 0, false, pot)), "u_" + play[(size_t) pp][(size_t) (pot - 9)]);
            EXPECT_EQ (idOf (potTarget (list, 0, 0, pp, 1, false, pot)), "l_" + play[(size_t) pp][(size_t) (pot - 9)]);
        }
    EXPECT_STREQ (kPlayPageNames[3], "TREMOLO");
    EXPECT_STREQ (kEngineShort[kDrawbar], "ORGAN");
    EXPECT_STREQ (kSectionNames[kSectionSpace], "SPACE");
}
