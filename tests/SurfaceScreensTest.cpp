// The fifteen pot screens, compared pixel for pixel with reviewed pictures in
// tests/golden (GoldenSupport.h: one PNG per screen, how to regenerate them),
// plus direct checks of the value bars, the pick-up marker, the keyboard's
// split marker and where each row's texts and picture may draw.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <sys/wait.h>

#include "GoldenSupport.h"
#include "PluginProcessor.h"
#include "TestSupport.h"
#include "model/PatchLibrary.h"
#include "surface/Surface.h"
#include "surface/SurfacePainter.h"

using namespace sv;

namespace
{

using test::expectGolden;
using test::litIn;
using test::picture;

/** Lit runs along one row: (start, length) pairs. */
std::vector<std::pair<int, int>> runsInRow (const OledCanvas& c, int y)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < c.width(); ++x)
    {
        if (! c.pixel (x, y))
            continue;
        if (! runs.empty() && runs.back().first + runs.back().second == x)
            ++runs.back().second;
        else
            runs.emplace_back (x, 1);
    }
    return runs;
}

class SurfaceScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.reset();
        processor = std::make_unique<SorvaneProcessor>();
        processor->initPatch();
        surface = std::make_unique<Surface> (*processor);
    }

    void set (int row, float v) { processor->setValue (row, v); }

    void show (int sectionIndex, int pageId)
    {
        surface->setPosition (sectionIndex, pageId, surface->playPage());
    }

    const OledCanvas& rendered (int screen)
    {
        surface->render (screen, canvas);
        return canvas;
    }

    std::unique_ptr<SorvaneProcessor> processor;
    std::unique_ptr<Surface> surface;
    OledCanvas canvas { 32 };
};

/** Exactly these user patches, in the test HOME, whatever other tests in this process saved there. */
void useUserPatches (std::initializer_list<const char*> names)
{
    auto& library = PatchLibrary::get();
    PatchLibrary::userFolder().deleteRecursively();
    library.rescanUser();
    for (const char* name : names)
    {
        Patch patch;
        patch.name = name;
        ASSERT_GE (library.saveUser (patch, {}), 0);
    }
}

struct GoldenCase
{
    const char* name;
    int screen;
    std::function<void (SorvaneProcessor&, Surface&)> setup;
};

} // namespace

TEST_F (SurfaceScreens, MatchReviewedPictures)
{
    const std::vector<GoldenCase> cases {
        // A continuous row with a curve: tine decay on the TINE page.
        { "tine-decay", 5, [] (SorvaneProcessor&, Surface& s) { s.selectSection (kSectionUpper); } },
        // A bipolar row at its centre: pan, with the pan picture.
        { "pan-centre", 3,
          [] (SorvaneProcessor& p, Surface& s)
          {
              s.setPosition (kSectionUpper, kPagePart, s.playPage());
              p.setValue (local::pan, 0.0f);
          } },
        // A twelve-option choice: echo division, with the echo picture.
        { "echo-division", 3,
          [] (SorvaneProcessor& p, Surface& s)
          {
              s.selectSection (kSectionEcho);
              p.setValue (row::ec_div, 6.0f);
              p.setValue (row::ec_feedback, 0.6f);
          } },
        // A toggle without a picture.
        { "pedal-toggle", 8,
          [] (SorvaneProcessor&, Surface& s)
          {
              s.setPosition (kSectionUpper, kPagePart, s.playPage());
          } },
        // A drawbar row: nine segments and the registration, 8' highlighted.
        { "drawbar-8", 3,
          [] (SorvaneProcessor& p, Surface& s)
          {
              p.setValue (local::engine, 2.0f);
              const float registration[] = { 8, 8, 6, 4, 0, 2, 0, 0, 3 };
              for (int k = 0; k < 9; ++k)
                  p.setValue (local::db_16 + k, registration[k]);
              s.selectSection (kSectionUpper);
          } },
        // The keyboard picture in SPLIT mode: from C2 with the split at C4, from C4 with it at C7.
        { "keyboard-split-60", 2,
          [] (SorvaneProcessor& p, Surface& s)
          {
              s.selectSection (kSectionKeys);
              p.setValue (row::kb_mode, 2.0f);
              p.setValue (row::kb_split, 60.0f);
          } },
        { "keyboard-split-96", 2,
          [] (SorvaneProcessor& p, Surface& s)
          {
              s.selectSection (kSectionKeys);
              p.setValue (row::kb_mode, 2.0f);
              p.setValue (row::kb_split, 96.0f);
          } },
        // A page slot without a parameter: the CHANNEL page's seventh pot.
        { "empty-slot", 7,
          [] (SorvaneProcessor&, Surface& s)
          {
              s.setPosition (kSectionUpper, kPageChannel, s.playPage());
          } },
        // A play pot for the lower part: octave on the PITCH play page.
        { "play-pitch-lower", 9,
          [] (SorvaneProcessor& p, Surface& s)
          {
              p.focus = 1;
              p.setValue (kPartParams + local::octave, -1.0f);
              s.setPosition (s.section(), s.page(), 1);
          } },
        // Section and page: the focused part's page with its switch on ...
        { "section-upper", 0, [] (SorvaneProcessor&, Surface& s) { s.selectSection (kSectionUpper); } },
        // ... and a page whose switch (the lower part's tremolo) is off.
        { "section-tremolo", 0,
          [] (SorvaneProcessor& p, Surface& s)
          {
              p.focus = 1;
              s.selectSection (kSectionTremolo);
          } },
        // The category screen while the category pot browses, and for the user's own patches.
        { "category-marathon", 13,
          [] (SorvaneProcessor&, Surface& s)
          {
              s.browse (2, 0, true);
          } },
        { "category-yours", 13,
          [] (SorvaneProcessor&, Surface& s)
          {
              useUserPatches ({});
              s.browse (kUserCategory, 0, true);
          } },
        // The patch screen for an edited patch, and while the patch pot browses.
        { "patch-edited", 14,
          [] (SorvaneProcessor& p, Surface&)
          {
              useUserPatches ({ "Harbour Lights", "Night Drive" });
              p.loadPatch (kUserCategory, 1);
              p.edited = true;
          } },
        { "patch-browsing", 14,
          [] (SorvaneProcessor&, Surface& s)
          {
              useUserPatches ({ "Anchor", "Bayside Tine Piano Long Name", "Coral" });
              s.browse (kUserCategory, 1, false);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        c.setup (*processor, *surface);
        expectGolden (rendered (c.screen), c.name);
    }
}

TEST_F (SurfaceScreens, ValueBarSegmentsFollowTheOptionCount)
{
    struct Case
    {
        const char* what;
        int sectionIndex, pageId, screen;
        int segments, width;
    };
    const Case cases[] {
        { "12-option choice", kSectionEcho, kPageEcho, 3, 12, 8 },
        { "toggle", kSectionUpper, kPagePart, 8, 2, 62 },
        { "drawbar 0..8", kSectionUpper, kPageEngine, 1, 9, 12 },
        { "bend 0..12", kSectionUpper, kPagePart, 7, 13, 7 },
        { "octave -2..2", kSectionUpper, kPagePart, 4, 5, 23 },
    };
    set (local::engine, 2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.sectionIndex, c.pageId);
        const auto runs = runsInRow (rendered (c.screen), 28);
        ASSERT_EQ ((int) runs.size(), c.segments);
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_EQ (runs[i].first, 1 + (int) i * (c.width + 2));
            EXPECT_EQ (runs[i].second, c.width);
        }
    }
}

TEST_F (SurfaceScreens, BipolarBarAtCentreFillsOneColumnOnTheCentreLine)
{
    OledCanvas c (32);
    SurfacePainter::drawBar (c, 0, 27, 128, 5, true, 0.5f);
    EXPECT_EQ (runsInRow (c, 29), (std::vector<std::pair<int, int>> { { 0, 1 }, { 64, 1 }, { 127, 1 } }));

    // Left of centre the fill runs from the value to the centre line.
    c.clear();
    SurfacePainter::drawBar (c, 0, 27, 128, 5, true, 0.25f);
    EXPECT_EQ (runsInRow (c, 29), (std::vector<std::pair<int, int>> { { 0, 1 }, { 33, 32 }, { 127, 1 } }));

    // Unipolar at 0 leaves the frame empty.
    c.clear();
    SurfacePainter::drawBar (c, 0, 27, 128, 5, false, 0.0f);
    EXPECT_EQ (litIn (c, 1, 28, 126, 30), 0);
}

TEST_F (SurfaceScreens, PickupMarkerShowsWhereAnUncaughtPotStands)
{
    show (kSectionUpper, kPageEngine); // screen 5: tine decay
    set (local::tn_decay, 0.0f);
    const auto plain = picture (rendered (5));

    struct Case
    {
        const char* what;
        int takeover, raw;
        bool marker;
    };
    const Case cases[] {
        { "far off, SCALE", kTakeoverScale, 127, true },
        { "far off, PICKUP", kTakeoverPickup, 64, true },
        { "far off, JUMP", kTakeoverJump, 127, false },
        { "within 2.5/127", kTakeoverScale, 2, false },
        { "unknown position", kTakeoverScale, -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        surface->setTakeover (c.takeover);
        surface->setPotRaw (5, c.raw);
        const auto marked = picture (rendered (5));
        if (! c.marker)
        {
            EXPECT_EQ (marked, plain);
            continue;
        }
        // The plain screen with a 3 x 6 box inverted at round(raw / 127 * 125).
        OledCanvas expected (32);
        surface->setPotRaw (5, -1);
        surface->render (5, expected);
        expected.setDrawColor (2);
        expected.drawBox ((int) std::lround (c.raw / 127.0 * 125.0), 26, 3, 6);
        EXPECT_EQ (marked, picture (expected));
    }
}

TEST_F (SurfaceScreens, SplitMarkerSitsAtTheSplitKey)
{
    // Keyboard picture at x 80, 48 wide, 29 white keys: key j starts at 80 + round(48/29 * j).
    struct Case
    {
        int split, markerX;
    };
    const Case cases[] {
        { 60, 80 + 23 }, // 14 white keys from C2 below C4: the 15th white key's left edge
        { 96, 80 + 35 }, // from C4: 21 white keys below C7
        { 36, 80 + 12 }, // from C1: 7 white keys below C2
    };
    show (kSectionKeys, kPageKeyboard);
    set (row::kb_mode, 2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.split);
        set (row::kb_split, (float) c.split);
        const auto& screen = rendered (2);
        EXPECT_EQ (runsInRow (screen, 9), (std::vector<std::pair<int, int>> { { c.markerX - 2, 5 } }));
        EXPECT_TRUE (screen.pixel (c.markerX, 10) && screen.pixel (c.markerX, 11));
    }

    // Outside SPLIT mode there is no marker.
    set (row::kb_mode, 0.0f);
    EXPECT_EQ (litIn (rendered (2), 80, 9, 127, 11), 0);
}

TEST_F (SurfaceScreens, EveryRowKeepsItsTextAndPictureInPlace)
{
    // For every row at its minimum, default and maximum: the value text ends
    // before x 76 and the picture stays in its box (the split marker reaches
    // up to row 9, the horn's disc down to row 27, the pan disc at hard left
    // out to column 79).
    const auto& rows = params();
    for (int row = 0; row < kNumParams; ++row)
    {
        const auto& info = rows[(size_t) row];
        for (float v : { info.minValue, info.defaultValue, info.maxValue })
        {
            SCOPED_TRACE (info.id + " = " + std::to_string (v));
            processor->initPatch();
            set (row::kb_mode, 2.0f);
            set (row, v);

            canvas.clear();
            SurfacePainter (surface->view()).drawParamScreen (canvas, 1, row, "TITLE");
            EXPECT_EQ (litIn (canvas, 76, 9, 78, 26), 0);

            canvas.clear();
            SurfacePainter (surface->view()).drawPicture (canvas, row);
            EXPECT_EQ (litIn (canvas, 0, 0, 127, 31) - litIn (canvas, 79, 9, 127, 27), 0);
        }
    }
}

TEST_F (SurfaceScreens, RenderStartsFromABlankScreenAndRenderAllDrawsTheMainScreen)
{
    show (kSectionUpper, kPageChannel);
    const auto fresh = picture (rendered (7));
    canvas.drawBox (0, 0, 128, 32);
    EXPECT_EQ (picture (rendered (7)), fresh);

    surface->renderAll();
    const auto& main = surface->screen (Surface::kMainScreen);
    EXPECT_EQ (main.height(), 64);
    OledCanvas expected (64);
    expected.drawBox (0, 0, 128, 64);
    surface->render (Surface::kMainScreen, expected);
    EXPECT_EQ (picture (main), picture (expected));
    EXPECT_GT (litIn (main, 0, 0, 127, 63), 0);
    EXPECT_EQ (surface->screen (0).height(), 32);
}

namespace
{
/** Runs sorvane-render with the arguments; returns its exit status, stderr in err. */
int runRender (const juce::String& arguments, juce::String& err)
{
    const auto errFile = test::freshFolder().getChildFile ("render.err");
    const auto command = juce::String ("'") + SORVANE_RENDER_PATH + "' " + arguments + " >/dev/null 2>'"
                       + errFile.getFullPathName() + "'";
    const int raw = std::system (command.toRawUTF8());
    err = errFile.loadFileAsString();
    return WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
}

juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

juce::File writeOneNote (const juce::File& folder)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 240);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    auto target = folder.getChildFile ("one.mid");
    juce::FileOutputStream stream (target);
    file.writeTo (stream);
    return target;
}
} // namespace

TEST_F (SurfaceScreens, RenderToolWritesTheSixteenScreensAsPictures)
{
    const auto folder = test::freshFolder();
    const auto midi = writeOneNote (folder);
    const auto shots = folder.getChildFile ("shots/nested"); // created by the tool
    juce::String err;
    ASSERT_EQ (runRender ("--tail 0.1 --focus lower --surface 4,6 --screens " + quoted (shots) + " " + quoted (midi) + " "
                              + quoted (folder.getChildFile ("out.wav")),
                          err),
               0)
        << err;

    // The same state here: the first factory patch, lower part in focus, the AMP page.
    processor->loadPatch (0, 0);
    processor->focus = 1;
    show (kSectionAmp, kPageAmp);
    for (int i = 0; i < Surface::kNumScreens; ++i)
    {
        SCOPED_TRACE (i);
        const auto file = shots.getChildFile ("screen-" + juce::String (i).paddedLeft ('0', 2) + ".png");
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        OledCanvas expected (i == Surface::kMainScreen ? 64 : 32);
        surface->render (i, expected);
        ASSERT_EQ (image.getWidth(), 4 * 128);
        ASSERT_EQ (image.getHeight(), 4 * expected.height());
        // Each OLED pixel is a 4 x 4 block: lit blocks are bright, unlit ones
        // dark. The main screen's part meters (rows 60..62) show the tool's
        // engine after its note, which this fresh processor has not played.
        const int rows = i == Surface::kMainScreen ? 60 : expected.height();
        int wrong = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 128; ++x)
                for (auto [dx, dy] : { std::pair { 0, 0 }, std::pair { 3, 3 } })
                    wrong += (image.getPixelAt (4 * x + dx, 4 * y + dy).getBrightness() > 0.5f) != expected.pixel (x, y);
        EXPECT_EQ (wrong, 0);
    }

    // A folder that cannot be made: exit status 2 and one line on stderr.
    const auto blocker = folder.getChildFile ("a-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_EQ (runRender ("--tail 0.1 --screens " + quoted (blocker.getChildFile ("shots")) + " " + quoted (midi) + " "
                              + quoted (folder.getChildFile ("out2.wav")),
                          err),
               2);
    EXPECT_TRUE (err.startsWith ("sorvane-render: cannot create ")) << err;
    EXPECT_EQ (juce::StringArray::fromLines (err.trim()).size(), 1);
}
