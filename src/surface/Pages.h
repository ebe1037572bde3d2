#pragma once

// The control surface's vocabulary: nine sections, the pages each holds, the
// play pages, the effect strip and the front row, and the rule that maps each
// of the thirty pots to a parameter row. Pure data and lookups; the surface
// keeps the current section, page and play page and applies them.
//
// Pots: 0 page pot, 1..8 page pots, 9..12 play pots, 13 category pot,
// 14 patch pot, 15..19 effect strip, 20..29 front row.

#include <array>
#include <vector>

#include "model/Choices.h"

namespace sv
{

constexpr int kNumSections = 9;
constexpr int kNumPlayPages = 4;
constexpr int kNumPots = 30;
constexpr int kNumFrontPots = 10;
constexpr int kNumStripPots = 5;
constexpr int kFirstStripPot = 15; // pots 15..19
constexpr int kFirstFrontPot = 20; // pots 20..29

/** Pot map codes: what a pot drives when it is not a parameter row. */
enum PotCode : int
{
    kPotNothing = -1,
    kPotPage = -2,
    kPotCategory = -3,
    kPotPatch = -4
};

enum Section : int
{
    kSectionUpper = 0,
    kSectionLower,
    kSectionKeys,
    kSectionTremolo,
    kSectionAmp,
    kSectionMod,
    kSectionRotary,
    kSectionEcho,
    kSectionSpace
};

/** Page identities; unique within a section. The part pages 0..3 exist in both
    part sections, the others in exactly one section. */
enum PageId : int
{
    kPageEngine = 0, // TINE, REED, DRAWBARS, MALLET, CLAV or STRINGS
    kPageOrgan = 1,  // the second drawbar page (DRAWBAR engine only)
    kPagePart = 2,
    kPageChannel = 3,
    kPageKeyboard = 4,
    kPageTremolo = 5,
    kPageAmp = 6,
    kPagePhaser = 7,
    kPageChorus = 8,
    kPageRotary = 9,
    kPageEcho = 10,
    kPageReverb = 11,
    kPageMaster = 12
};

extern const std::array<const char*, kNumSections> kSectionNames;
extern const std::array<const char*, kNumPlayPages> kPlayPageNames;
/** Part-local rows of the play pots 9..12, one row per play page. */
extern const std::array<std::array<int, 4>, kNumPlayPages> kPlayOffsets;
extern const std::array<const char*, kNumStripPots> kStripNames;
extern const std::array<int, kNumStripPots> kStripParams;
extern const std::array<int, kNumStripPots> kStripOn;
extern const std::array<const char*, 2> kPartNames;
/** Engine names as the surface shows them ("ORGAN" for DRAWBAR). */
extern const std::array<const char*, kNumEngineTypes> kEngineShort;

/** The main screen's menu, top to bottom. */
enum MenuEntry : int
{
    kMenuSavePatch = 0,
    kMenuInitPatch,
    kMenuCompare,
    kMenuSwapParts,
    kMenuCopyPart,
    kMenuVelCurve,
    kMenuQuality,
    kMenuTakeover,
    kMenuPanic,
    kMenuAbout,
    kNumMenuEntries
};
extern const std::array<const char*, kNumMenuEntries> kMenuItems;
/** Takeover mode names, JUMP..PICKUP. */
extern const std::array<const char*, 3> kTakeoverNames;

/** One page: eight page-pot rows (-1 for an empty slot) and an optional on/off row. */
struct PageDef
{
    int section = 0;
    int page = 0;
    const char* title = "";
    std::array<int, 8> params { -1, -1, -1, -1, -1, -1, -1, -1 };
    int switchParam = -1;
};

using PageList = std::vector<PageDef>;

/** The page list for an engine pair (0..5 each, clamped by the caller) and the
    part in focus (0 upper, anything else lower). All 72 lists are built the
    first time any is asked for and never change afterwards. */
const PageList& pagesFor (int upperEngine, int lowerEngine, int focus);

/** Row of front pot f (0..9) for a part (below 1 means upper) in normal or
    drawbar mode; -1 for any other f. */
int frontParam (int f, int part, bool drawbars);
/** The front pot's label in the same mode; "" for any other f. */
const char* frontName (int f, int part, bool drawbars);

/** The page resolution rule: the position of the entry with this section and
    page; failing that, the first entry of the section; failing that, 0. */
int resolvePageIndex (const PageList& pages, int section, int page);

/** The surface's navigation state as a plain record. */
struct PageNavState
{
    int section = 0;
    int page = 0;
    int playPage = 0;
    std::array<int, kNumSections> lastPage { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
};

/** Makes the entry at a position (clamped to the list) current and remembers
    it as its section's page. */
void selectPosition (PageNavState& state, const PageList& pages, int position);
/** Goes to section s at its remembered page when the list still has it, else
    at the section's first page; position 0 when no entry has section s. */
void selectSection (PageNavState& state, const PageList& pages, int s);
/** Steps to the next page of the current section, wrapping to its first. */
void nextPageInSection (PageNavState& state, const PageList& pages);
int nextPlayPage (int playPage);

/** What pot 0..29 controls: a parameter row 0..203 or a PotCode. focus is the
    part in focus (0 upper, 1 lower); drawbarMode is true when that part's
    engine is DRAWBAR. */
int potTarget (const PageList& pages, int section, int page, int playPage, int focus, bool drawbarMode, int pot);

} // namespace sv
