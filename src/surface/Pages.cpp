/*
 * Defines the controller's page tables and the navigation over them. A page holds up to eight
 * parameter rows, with -1 for an empty slot, plus an optional on-switch row. Part pages are
 * written in part-local rows and shifted by kPartParams times the part index, while shared pages
 * name absolute rows. allLists() builds one list for every pair of upper and lower engine types,
 * each in two focus variants, and keeps it for the program's lifetime. pagesFor() hands out one of
 * these lists, which the PageNavState functions and potTarget() then read. The state remembers the
 * current section and page and the last page visited in each section.
 */
#include "surface/Pages.h"

#include <algorithm>

#include "model/Choices.h"
#include "model/Params.h"

namespace sv
{

const std::array<const char*, kNumSections> kSectionNames { "UPPER", "LOWER", "KEYS", "TREMOLO", "AMP",
                                                            "MOD", "ROTARY", "ECHO", "SPACE" };
const std::array<const char*, kNumPlayPages> kPlayPageNames { "SOUND", "PITCH", "MIX", "TREMOLO" };
// One row per play page, holding the part-local rows for pots 9..12; potTarget() adds kPartParams
// when the lower part has focus.
const std::array<std::array<int, 4>, kNumPlayPages> kPlayOffsets { {
    { local::tone, local::attack, local::release, local::velocity },
    { local::octave, local::tune, local::bend, local::pedal },
    { local::level, local::pan, local::echo, local::reverb },
    { local::trem_rate, local::trem_depth, local::trem_shape, local::trem_stereo },
} };
const std::array<const char*, kNumStripPots> kStripNames { "DRIVE", "PHASER", "CHORUS", "ECHO", "REVERB" };
// The absolute rows for pots 15..19, in the same order as kStripNames and kStripOn.
const std::array<int, kNumStripPots> kStripParams { row::dr_drive, row::ph_mix, row::ch_mix, row::ec_mix,
                                                    row::rv_mix };
const std::array<int, kNumStripPots> kStripOn { row::dr_on, row::ph_on, row::ch_on, row::ec_on, row::rv_on };
const std::array<const char*, 2> kPartNames { "UPPER", "LOWER" };
const std::array<const char*, kNumMenuEntries> kMenuItems { "SAVE PATCH", "INIT PATCH", "COMPARE",   "SWAP PARTS", "COPY PART",
                                                            "VEL CURVE",  "QUALITY",    "TAKEOVER", "PANIC",      "ABOUT" };
const std::array<const char*, 3> kTakeoverNames { "JUMP", "SCALE", "PICKUP" };
const std::array<const char*, kNumEngineTypes> kEngineShort { "TINE", "REED", "ORGAN", "MALLET", "CLAV", "STRINGS" };

namespace
{
using Slots = std::array<int, 8>;

// Part pages, in part-local rows.
struct PartPage
{
    int page;
    const char* title;
    Slots slots;
};

using namespace local;

// Indexed by EngineType.
const std::array<PartPage, kNumEngineTypes> kEnginePages { {
    { kPageEngine, "TINE", { tn_bell, tn_bark, tn_pickup, tn_hammer, tn_decay, tn_damper, tn_beat, tn_keyoff } },
    { kPageEngine, "REED", { rd_bite, rd_buzz, rd_reed, rd_hammer, rd_decay, rd_damper, rd_body, rd_keyoff } },
    { kPageEngine, "DRAWBARS", { db_16, db_513, db_8, db_4, db_223, db_2, db_135, db_113 } },
    { kPageEngine, "MALLET",
      { ml_material, ml_hardness, ml_decay, ml_position, ml_resonance, ml_motorrate, ml_motordepth, ml_damp } },
    { kPageEngine, "CLAV", { cl_pickup, cl_mute, cl_bright, cl_decay, cl_pluck, cl_keyoff, cl_wah, cl_wahspeed } },
    { kPageEngine, "STRINGS",
      { st_violin, st_cello, st_bright, st_attack, st_release, st_ensemble, st_detune, st_motion } },
} };
// The ninth drawbar (1') leads the ORGAN page.
const PartPage kOrganPage { kPageOrgan, "ORGAN", { db_1, db_perc, db_percdecay, db_percvol, db_click, db_vib, db_leak, -1 } };
// The slots here are part-local rows, which partPage() turns into one part's absolute rows.
const PartPage kPartPage { kPagePart, "PART", { engine, level, pan, octave, tune, velocity, bend, pedal } };
const PartPage kChannelPage { kPageChannel, "CHANNEL", { tone, attack, release, fxbus, echo, reverb, -1, -1 } };

// Example: for part 1, slot tone becomes tone + kPartParams; -1 slots stay empty, and the switch
// is that part's own on row.
PageDef partPage (const PartPage& p, int part)
{
    PageDef d;
    d.section = part;
    d.page = p.page;
    d.title = p.title;
    for (size_t i = 0; i < 8; ++i)
        d.params[i] = p.slots[i] < 0 ? -1 : p.slots[i] + kPartParams * part;
    d.switchParam = kPartParams * part + on;
    return d;
}

PageDef sharedPage (int section, int page, const char* title, Slots slots, int switchParam)
{
    PageDef d;
    d.section = section;
    d.page = page;
    d.title = title;
    d.params = slots;
    d.switchParam = switchParam;
    return d;
}

// A part gets three pages, or four when its engine is the drawbar organ, in the order engine,
// organ, part, channel.
void addPartPages (PageList& list, int part, int engine)
{
    list.push_back (partPage (kEnginePages[(size_t) engine], part));
    if (engine == kDrawbar)
        list.push_back (partPage (kOrganPage, part));
    list.push_back (partPage (kPartPage, part));
    list.push_back (partPage (kChannelPage, part));
}

PageList buildList (int upperEngine, int lowerEngine, bool lowerFocus)
{
    using namespace row;
    PageList list;
    // The most a list can hold: two drawbar parts at four pages each, plus the nine shared pages.
    list.reserve (17);
    addPartPages (list, 0, upperEngine);
    addPartPages (list, 1, lowerEngine);

    // These are base offsets for the upper and lower part's absolute rows.
    const int u = 0, l = kPartParams;
    list.push_back (sharedPage (kSectionKeys, kPageKeyboard, "KEYBOARD",
                                { kb_mode, kb_split, kb_velcurve, kb_tune, u + local::octave, l + local::octave,
                                  u + local::level, l + local::level },
                                -1));
    // The page lists both parts' tremolo pots, but its switch follows the part in focus, which is
    // why each engine pair needs two lists.
    list.push_back (sharedPage (kSectionTremolo, kPageTremolo, "TREMOLO",
                                { u + local::trem_rate, u + local::trem_depth, u + local::trem_shape,
                                  u + local::trem_stereo, l + local::trem_rate, l + local::trem_depth,
                                  l + local::trem_shape, l + local::trem_stereo },
                                (lowerFocus ? l : u) + local::trem_on));
    // Drive before amp type: the drive is the pot players reach for first.
    list.push_back (sharedPage (kSectionAmp, kPageAmp, "AMP",
                                { dr_drive, dr_type, dr_tone, dr_bass, dr_mid, dr_treble, dr_level, -1 }, dr_on));
    list.push_back (sharedPage (kSectionMod, kPagePhaser, "PHASER",
                                { ph_rate, ph_depth, ph_feedback, ph_stages, ph_stereo, ph_mix, -1, -1 }, ph_on));
    list.push_back (sharedPage (kSectionMod, kPageChorus, "CHORUS",
                                { ch_type, ch_rate, ch_depth, ch_width, ch_mix, -1, -1, -1 }, ch_on));
    list.push_back (sharedPage (kSectionRotary, kPageRotary, "ROTARY",
                                { ro_speed, ro_accel, ro_balance, ro_distance, ro_drive, ro_mix, -1, -1 }, ro_on));
    list.push_back (sharedPage (kSectionEcho, kPageEcho, "ECHO",
                                { ec_time, ec_sync, ec_div, ec_feedback, ec_wow, ec_tone, ec_mode, ec_mix }, ec_on));
    list.push_back (sharedPage (kSectionSpace, kPageReverb, "REVERB",
                                { rv_type, rv_decay, rv_predelay, rv_tone, rv_width, rv_mix, -1, -1 }, rv_on));
    list.push_back (sharedPage (kSectionSpace, kPageMaster, "MASTER",
                                { eq_bass, eq_mid, eq_midfreq, eq_treble, mst_width, mst_volume, -1, -1 }, -1));
    return list;
}

const std::array<PageList, kNumEngineTypes * kNumEngineTypes * 2>& allLists()
{
    // The list is built once, on first use; a function-local static is initialised thread-safely.
    // Its index uses the same formula as pagesFor().
    static const auto lists = []
    {
        std::array<PageList, kNumEngineTypes * kNumEngineTypes * 2> all;
        for (int up = 0; up < kNumEngineTypes; ++up)
            for (int lo = 0; lo < kNumEngineTypes; ++lo)
                for (int f = 0; f < 2; ++f)
                    all[(size_t) ((up * kNumEngineTypes + lo) * 2 + f)] = buildList (up, lo, f > 0);
        return all;
    }();
    return lists;
}

struct FrontPot
{
    const char* name;
    // A row of -1 means the pot follows focus; it then uses localRow on the focused part.
    int row;       // absolute row, or -1 when it is the part-local row below
    int localRow;  // part-local row of the part in focus
};

// UPPER and LOWER are always the two parts' levels; TONE and the two tremolo pots move with focus,
// and the rest are master rows.
const std::array<FrontPot, kNumFrontPots> kFrontNormal { {
    { "UPPER", local::level, -1 },
    { "LOWER", kPartParams + local::level, -1 },
    { "TONE", -1, local::tone },
    { "TREMOLO", -1, local::trem_depth },
    { "TREM RATE", -1, local::trem_rate },
    { "BASS", row::eq_bass, -1 },
    { "MID", row::eq_mid, -1 },
    { "TREBLE", row::eq_treble, -1 },
    { "WIDTH", row::mst_width, -1 },
    { "VOLUME", row::mst_volume, -1 },
} };

int firstOfSection (const PageList& pages, int section)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].section == section)
            return (int) i;
    // -1 means the list has no page for that section.
    return -1;
}
} // namespace

const PageList& pagesFor (int upperEngine, int lowerEngine, int focus)
{
    // Out-of-range engine values are clamped instead of rejected. A focus above 0 means the lower
    // part and anything else the upper part.
    const int up = std::clamp (upperEngine, 0, kNumEngineTypes - 1);
    const int lo = std::clamp (lowerEngine, 0, kNumEngineTypes - 1);
    return allLists()[(size_t) ((up * kNumEngineTypes + lo) * 2 + (focus > 0 ? 1 : 0))];
}

int frontParam (int f, int part, bool drawbars)
{
    if (f < 0 || f >= kNumFrontPots)
        return -1;
    // Any part value below 1, including a negative one, means the upper part.
    const int base = part < 1 ? 0 : kPartParams;
    if (drawbars)
        return base + (f == 9 ? local::level : local::db_16 + f);
    const FrontPot& p = kFrontNormal[(size_t) f];
    return p.row >= 0 ? p.row : base + p.localRow;
}

const char* frontName (int f, int /*part*/, bool drawbars)
{
    if (f < 0 || f >= kNumFrontPots)
        return "";
    if (drawbars)
        return f == 9 ? "LEVEL" : kDrawbarFootageLabels[(size_t) f];
    return kFrontNormal[(size_t) f].name;
}

int resolvePageIndex (const PageList& pages, int section, int page)
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].section == section && pages[i].page == page)
            return (int) i;
    // Without an exact match it falls back to the section's first page, or to index 0 when the
    // section has none.
    const int first = firstOfSection (pages, section);
    return first >= 0 ? first : 0;
}

void selectPosition (PageNavState& state, const PageList& pages, int position)
{
    if (pages.empty())
        return;
    // Out-of-range positions are clamped to the ends of the list; lastPage is only recorded for
    // valid section numbers.
    const PageDef& p = pages[(size_t) std::clamp (position, 0, (int) pages.size() - 1)];
    state.section = p.section;
    state.page = p.page;
    if (p.section >= 0 && p.section < kNumSections)
        state.lastPage[(size_t) p.section] = p.page;
}

void selectSection (PageNavState& state, const PageList& pages, int s)
{
    int position = firstOfSection (pages, s);
    // This returns to the page last visited in that section. If the section has no pages, position
    // stays -1 and the max below selects the list's first page.
    if (position >= 0 && s >= 0 && s < kNumSections && state.lastPage[(size_t) s] >= 0)
        position = resolvePageIndex (pages, s, state.lastPage[(size_t) s]);
    selectPosition (state, pages, std::max (position, 0));
}

void nextPageInSection (PageNavState& state, const PageList& pages)
{
    const int firstFound = firstOfSection (pages, state.section);
    const int first = std::max (firstFound, 0);
    int count = 0;
    for (const PageDef& p : pages)
        if (p.section == state.section)
            ++count;
    // The step adds one and wraps inside the section. Example: pages at indices 4, 5 and 6, with
    // the current page at 6, give (6 - 4 + 1) % 3 = 0, back to 4.
    const int cur = resolvePageIndex (pages, state.section, state.page);
    const int n = std::max (count, 1);
    // cur may sit before first when the section has no pages; keep the
    // remainder non-negative.
    const int step = ((cur - first + 1) % n + n) % n;
    selectPosition (state, pages, first + step);
}

int nextPlayPage (int playPage)
{
    // This wraps after the last play page back to 0; the double modulo keeps negative inputs in
    // range.
    return ((playPage + 1) % kNumPlayPages + kNumPlayPages) % kNumPlayPages;
}

int potTarget (const PageList& pages, int section, int page, int playPage, int focus, bool drawbarMode, int pot)
{
    // Pot numbers: 0 is the page pot and 1..8 are the page slots. 9..12 are the play-page pots, 13
    // is category, 14 is patch, 15..19 are the strip and 20..29 are the front pots; anything else
    // targets nothing.
    if (pot == 0)
        return kPotPage;
    if (pot >= 1 && pot <= 8)
    {
        if (pages.empty())
            return kPotNothing;
        // An empty slot returns -1, the same as the slot value.
        return pages[(size_t) resolvePageIndex (pages, section, page)].params[(size_t) (pot - 1)];
    }
    if (pot >= 9 && pot <= 12)
    {
        const int pp = std::clamp (playPage, 0, kNumPlayPages - 1);
        return (focus > 0 ? kPartParams : 0) + kPlayOffsets[(size_t) pp][(size_t) (pot - 9)];
    }
    if (pot == 13)
        return kPotCategory;
    if (pot == 14)
        return kPotPatch;
    if (pot >= 15 && pot <= 19)
        return kStripParams[(size_t) (pot - 15)];
    if (pot >= 20 && pot <= 29)
        return frontParam (pot - 20, focus, drawbarMode);
    return kPotNothing;
}

} // namespace sv
