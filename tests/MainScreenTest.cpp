// The 128 x 64 main screen in each of its modes and every overlay kind,
// compared pixel for pixel with reviewed pictures in tests/golden
// (GoldenSupport.h), drawn from a hand-made surface state over a real
// processor, plus the rules that decide what the screen shows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GoldenSupport.h"
#include "PluginProcessor.h"
#include "UserFolderFixture.h"
#include "model/PatchLibrary.h"
#include "surface/SurfacePainter.h"

using namespace sv;
using test::litIn;

namespace
{

/** Keys held on the readings' keyboard. */
void hold (EngineReadings& readings, std::initializer_list<int> keys)
{
    for (int key : keys)
        readings.heldKeys[(size_t) (key >> 6)] |= std::uint64_t { 1 } << (key & 63);
}

void showOverlay (SurfaceState& state, const char* title, const char* text, int kind, int arg)
{
    state.overlay.showing = true;
    state.overlay.title = title;
    state.overlay.text = text;
    state.overlay.kind = kind;
    state.overlay.arg = arg;
}

class MainScreen : public test::EmptyUserFolder
{
protected:
    void SetUp() override
    {
        EmptyUserFolder::SetUp();
        processor = std::make_unique<SorvaneProcessor>();
        processor->loadPatch (0, 0);
    }

    const OledCanvas& rendered()
    {
        SurfacePainter (SurfaceView (state, *processor, readings)).render (kMainScreen, canvas);
        return canvas;
    }

    /** Saves user patches with these names (sorted by name in the library). */
    void addUserPatches (std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            Patch patch;
            patch.name = name;
            ASSERT_GE (library().saveUser (patch, {}), 0);
        }
    }

    std::unique_ptr<SorvaneProcessor> processor;
    SurfaceState state;
    EngineReadings readings;
    OledCanvas canvas { 64 };
};

struct GoldenCase
{
    const char* name;
    std::function<void (SorvaneProcessor&, SurfaceState&, EngineReadings&)> setup;
};

// ---- home, menu, save dialog, browser, about -------------------------------

const std::vector<GoldenCase> kPageCases {
    // One part playing: no lower part on the part line, no status labels; a
    // chord held and the upper meter at a quarter.
    { "main-home-single",
      [] (SorvaneProcessor& p, SurfaceState&, EngineReadings& r)
      {
          p.setValue (row::kb_mode, 0.0f);
          p.setValue (row::ro_on, 0.0f);
          hold (r, { 60, 64, 67 });
          r.partMeter = { 0.25f, 0.0f };
      } },
    // Split with the lower part in focus: every label but CMP, packed from the
    // right (SUS, FAST filled, EDIT, ECO), both meters, the split marker.
    { "main-home-split-labels",
      [] (SorvaneProcessor& p, SurfaceState&, EngineReadings& r)
      {
          p.loadPatch (2, 1);
          p.setValue (row::kb_mode, 2.0f);
          p.setValue (row::kb_split, 60.0f);
          p.setValue (row::l_on, 1.0f);
          p.setValue (row::ro_on, 1.0f);
          p.focus = 1;
          p.engine.sustainLatch = true;
          p.edited = true;
          p.highQuality = false;
          r.rotarySpeed = 1;
          r.partMeter = { 0.04f, 0.5f }; // sqrt x 1.4 x 62: 17 and 61 pixels
          hold (r, { 40, 72 });
      } },
    // A user patch (a category without a mile marker) layered with the lower
    // part switched off but in focus: "(off)"; comparing shows CMP over EDIT,
    // and BRAKE is outlined.
    { "main-home-lower-off",
      [] (SorvaneProcessor& p, SurfaceState&, EngineReadings& r)
      {
          p.loadPatch (kUserCategory, 1);
          p.setValue (row::kb_mode, 1.0f);
          p.setValue (row::l_on, 0.0f);
          p.setValue (row::ro_on, 1.0f);
          p.setValue (kPartParams + local::engine, (float) kReed);
          p.focus = 1;
          p.edited = true;
          p.comparing = true;
          r.rotarySpeed = 2;
      } },
    // The longest engine name with "(off)" would run into the mode: the
    // name is cut to three letters.
    { "main-home-lower-off-long-name",
      [] (SorvaneProcessor& p, SurfaceState&, EngineReadings&)
      {
          p.setValue (kPartParams + local::engine, (float) kStrings);
          p.focus = 1;
      } },
    // The menu at the top, in the middle (cursor on the second row, the values
    // of COMPARE, COPY PART and VEL CURVE) and at the end of the list.
    { "main-menu-cursor-0", [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&) { s.mode = kModeMenu; } },
    { "main-menu-cursor-3",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          s.mode = kModeMenu;
          s.menuCursor = 3;
          p.comparing = true;
          p.focus = 1;
          p.setValue (row::kb_velcurve, 2.0f);
      } },
    { "main-menu-cursor-9",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          s.mode = kModeMenu;
          s.menuCursor = 9;
          s.takeover = kTakeoverPickup;
          p.highQuality = false;
      } },
    // Saving a factory patch offers only SAVE AS NEW, whatever the choice says ...
    { "main-save-factory",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&)
      {
          s.mode = kModeSaveDialog;
          s.saveChoice = 1;
      } },
    // ... a user patch may be overwritten.
    { "main-save-user-overwrite",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          p.loadPatch (kUserCategory, 0);
          s.mode = kModeSaveDialog;
          s.saveChoice = 1;
      } },
    // The browser on the current patch, the first of its category ...
    { "main-browse-start", [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&) { s.mode = kModeBrowse; } },
    // ... browsing further: the browsed patch on the second row ...
    { "main-browse-middle",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&)
      {
          s.mode = kModeBrowse;
          s.browseCategory = 3;
          s.browseIndex = 5;
      } },
    // ... and the category's last patch on the last row.
    { "main-browse-end",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&)
      {
          s.mode = kModeBrowse;
          s.browseCategory = 3;
          s.browseIndex = PatchLibrary::get().count (3) - 1;
      } },
    { "main-about", [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&) { s.mode = kModeAbout; } },
};

// ---- overlays -------------------------------------------------------------------

const std::vector<GoldenCase> kOverlayCases {
    // A short message in the large font.
    { "overlay-message",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&) { showOverlay (s, "PATCH", "Saved", kOverlayMessage, -1); } },
    // Too wide for the large font: word-wrapped in 6x10, the fifth line
    // falling below the screen and left out.
    { "overlay-message-wrapped",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&)
      {
          showOverlay (s, "CANNOT SAVE",
                       "The user patch folder  could not be written: the disk may be full or the folder read only, "
                       "so nothing was changed at all",
                       kOverlayMessage, -1);
      } },
    // One word wider than a line: broken between characters over two lines.
    { "overlay-message-long-word",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings&)
      {
          showOverlay (s, "NAME", "Supercalifragilisticexpialidocious", kOverlayMessage, -1);
      } },
    // The effect strip, CHORUS marked: DRIVE and ECHO off (frames), the others on.
    { "overlay-strip",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          const float mixes[kNumStripPots] = { 0.2f, 0.5f, 0.75f, 1.0f, 0.0f };
          const bool on[kNumStripPots] = { false, true, true, false, true };
          for (int i = 0; i < kNumStripPots; ++i)
          {
              p.setNormalised (kStripParams[(size_t) i], mixes[i], false);
              p.setValue (kStripOn[(size_t) i], on[i] ? 1.0f : 0.0f);
          }
          showOverlay (s, "CHORUS", "", kOverlayStrip, 2);
      } },
    // A front pot with a bipolar row: BASS at +4 dB.
    { "overlay-front-bass",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          p.setValue (local::engine, (float) kTine);
          p.setValue (row::eq_bass, 4.0f);
          showOverlay (s, "BASS", "", kOverlayFront, 5);
      } },
    // Drawbar mode: the drawbars, 8' highlighted, its footage and value.
    { "overlay-front-drawbars",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          p.setValue (local::engine, (float) kDrawbar);
          const float registration[] = { 8, 8, 6, 4, 0, 2, 0, 0, 3 };
          for (int k = 0; k < 9; ++k)
              p.setValue (local::db_16 + k, registration[k]);
          showOverlay (s, "UPPER 8'", "", kOverlayFront, 2);
      } },
    // The rotor at FAST, the horn turned 0.6 rad.
    { "overlay-rotary",
      [] (SorvaneProcessor&, SurfaceState& s, EngineReadings& r)
      {
          r.hornAngle = 0.6f;
          showOverlay (s, "ROTARY", "", kOverlayRotary, 1);
      } },
    // Keyboard in SPLIT at C4: the lower engine left, the upper right.
    { "overlay-keyboard-split",
      [] (SorvaneProcessor& p, SurfaceState& s, EngineReadings&)
      {
          p.setValue (row::kb_mode, 2.0f);
          p.setValue (row::kb_split, 60.0f);
          p.setValue (local::engine, (float) kReed);
          p.setValue (kPartParams + local::engine, (float) kClav);
          showOverlay (s, "KEYBOARD", "", kOverlayKeyboard, -1);
      } },
    // Learning the split point (no overlay showing) in LAYER mode.
    { "overlay-split-learning",
      [] (SorvaneProcessor& p, SurfaceState&, EngineReadings&)
      {
          p.setValue (row::kb_mode, 1.0f);
          p.setValue (local::engine, (float) kTine);
          p.setValue (kPartParams + local::engine, (float) kStrings);
          p.engine.learnSplit = true;
      } },
};

} // namespace

TEST_F (MainScreen, PagesMatchReviewedPictures)
{
    for (const auto& c : kPageCases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        addUserPatches ({ "Harbour Lights", "Night Drive" });
        state = {};
        readings = {};
        c.setup (*processor, state, readings);
        test::expectGolden (rendered(), c.name);
    }
}

TEST_F (MainScreen, OverlaysMatchReviewedPictures)
{
    for (const auto& c : kOverlayCases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        state = {};
        readings = {};
        c.setup (*processor, state, readings);
        test::expectGolden (rendered(), c.name);
    }
}

TEST_F (MainScreen, OverlayShowsOnlyOverTheHomeScreen)
{
    state.mode = kModeMenu;
    state.menuCursor = 4;
    const auto menu = test::picture (rendered());

    showOverlay (state, "PATCH", "Saved", kOverlayMessage, -1);
    EXPECT_EQ (test::picture (rendered()), menu);
    processor->engine.learnSplit = true;
    EXPECT_EQ (test::picture (rendered()), menu);
}

TEST_F (MainScreen, OverlayFallbacks)
{
    SurfacePainter painter (SurfaceView (state, *processor, readings));
    auto drawn = [&] (int kind, int arg, const char* text = "")
    {
        canvas.clear();
        painter.drawOverlay (canvas, "TITLE", text, kind, arg);
        return test::picture (canvas);
    };

    // A message without text shows its title again.
    EXPECT_EQ (drawn (kOverlayMessage, -1), drawn (kOverlayMessage, -1, "TITLE"));

    // An unknown kind draws the title and nothing under it.
    for (int kind : { -1, (int) kNumOverlayKinds, 99 })
    {
        SCOPED_TRACE (kind);
        drawn (kind, 0);
        EXPECT_GT (litIn (canvas, 0, 0, 127, 13), 0);
        EXPECT_EQ (litIn (canvas, 0, 14, 127, 63), 0);
    }

    // An argument past either end draws as the nearest one in range.
    EXPECT_EQ (drawn (kOverlayStrip, -5), drawn (kOverlayStrip, 0));
    EXPECT_EQ (drawn (kOverlayStrip, 9), drawn (kOverlayStrip, kNumStripPots - 1));
    EXPECT_EQ (drawn (kOverlayFront, 40), drawn (kOverlayFront, kNumFrontPots - 1));
    EXPECT_EQ (drawn (kOverlayRotary, -1), drawn (kOverlayRotary, 0));
    EXPECT_EQ (drawn (kOverlayRotary, 3), drawn (kOverlayRotary, 2));
}
