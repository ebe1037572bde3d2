#pragma once

// A read-only look at the control surface, the one thing its screens are
// drawn from: the surface's state copied out as plain values, the
// instrument's reading side, and the engine readings last captured. A painter
// holding a view has no way to change the surface or the sound.

#include <array>

#include <juce_core/juce_core.h>

#include "surface/Pages.h"
#include "surface/SurfaceHost.h"

namespace sv
{

/** Takeover modes: how a hardware pot takes over a value it does not match. */
enum Takeover : int
{
    kTakeoverJump = 0,
    kTakeoverScale = 1,
    kTakeoverPickup = 2
};

/** What the main screen is showing. */
enum SurfaceMode : int
{
    kModeNormal = 0,
    kModeMenu = 1,
    kModeSaveDialog = 2,
    kModeBrowse = 3,
    kModeAbout = 4
};

/** What an overlay on the main screen draws beside its title. */
enum OverlayKind : int
{
    kOverlayMessage = 0,  // the text, large or word-wrapped
    kOverlayStrip = 1,    // the effect strip; argument = strip pot 0..4
    kOverlayFront = 2,    // a front pot; argument = front pot 0..9
    kOverlayRotary = 3,   // the rotor; argument = speed 0..2
    kOverlayKeyboard = 4, // keyboard mode and split point; argument unused (-1)
    kNumOverlayKinds
};

/** An overlay as the main screen draws it. Copied out of the surface under
    its overlay lock, so title and text always belong together. */
struct OverlayState
{
    bool showing = false; // false: nothing to draw, the other fields are stale
    juce::String title;
    juce::String text;
    int kind = kOverlayMessage;
    int arg = -1;
};

/** The sixteen screens: 0 section and page, 1..8 page pots, 9..12 play pots,
    13 category, 14 patch (all 128 x 32), 15 the 128 x 64 main screen. */
constexpr int kNumScreens = 16;
constexpr int kSectionScreen = 0;
constexpr int kFirstPageScreen = 1;
constexpr int kFirstPlayScreen = 9;
constexpr int kCategoryScreen = 13;
constexpr int kPatchScreen = 14;
constexpr int kMainScreen = 15;

/** Every hardware pot's position unknown. */
constexpr std::array<int, kNumPots> kUnknownPotPositions = []
{
    std::array<int, kNumPots> positions {};
    for (auto& p : positions)
        p = -1;
    return positions;
}();

/** The surface's state as plain values. The surface keeps each in its own
    atomic and copies them one by one, so a copy may mix moments; the page
    resolution rule turns any section/page pair into a valid page. */
struct SurfaceState
{
    int section = 0;
    int page = 0;
    int playPage = 0;
    int takeover = kTakeoverScale;
    int mode = kModeNormal;
    int menuCursor = 0;
    int saveChoice = 0;
    int browseCategory = -1; // category being browsed (0..7)
    int browseIndex = -1;    // patch being browsed; -1 = not browsing
    bool categoryBrowse = false;
    std::array<int, kNumPots> potRaw = kUnknownPotPositions; // hardware positions 0..127, -1 unknown
    OverlayState overlay; // the one showing now, if any
};

class SurfaceView
{
public:
    SurfaceView (const SurfaceState& surfaceState, const SurfaceHost& instrument, const EngineReadings& engineReadings)
        : state (surfaceState), host (instrument), readings (engineReadings)
    {
    }

    /** A row's current value in its own unit. */
    float value (int row) const { return host.getValue (row); }
    /** The part in focus, 0 upper or 1 lower. */
    int focusPart() const;
    /** The focused part plays DRAWBAR: the front row moves its drawbars. */
    bool drawbarMode() const;
    /** The page list for the current engines (each part's engine rounded and
        clamped to a valid engine) and the focus. */
    const PageList& pages() const;
    /** Position of the current page in pages(), by the page resolution rule. */
    int pageIndex() const;
    /** What pot 0..29 controls: a parameter row, or a PotCode. */
    int potTarget (int pot) const;
    /** The position to show for pot p, 0..1. */
    float potNorm (int pot) const;

    const SurfaceState state;
    const SurfaceHost& host;
    const EngineReadings readings;
};

} // namespace sv
