// The 128 x 64 main screen: the home screen (patch, parts, keyboard and
// meters), the menu, the save dialog, the patch browser, the about page and
// the overlays that briefly take the screen over when a control moves.
// Positions are pixels, text positions are the pen and the baseline;
// "centred" means centred on column 64.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/ParamText.h"
#include "model/PatchLibrary.h"
#include "surface/SurfaceDrawing.h"
#include "surface/SurfacePainter.h"

namespace sv
{

using namespace drawing;

namespace
{
constexpr int kCentre = OledCanvas::kWidth / 2;
constexpr int kScreenBottom = 64;
constexpr int kPartLineGap = 3; // pixels kept free between the mode and the lower part's name

// Lists on the menu, browser and save dialog: 6x10 rows 11 pixels apart, the
// chosen one on a full-width box.
constexpr int kListRows = 4;
constexpr int kRowPitch = 11;
constexpr int kListBaseline = 26;
constexpr int kListBoxTop = 17;

// Word-wrapped messages: 6x10 lines under the title, narrower than 125 pixels.
constexpr int kWrapFirstBaseline = 29;
constexpr int kWrapWidth = 125;
// A message at most this wide fits the screen in the large font.
constexpr int kLargeMessageWidth = 124;

// Part meters: each fills up to 62 pixels from its own edge; the square
// root and the gain of 1.4 make quiet playing visible.
constexpr int kMeterWidth = 62;
constexpr double kMeterGain = 1.4;

// The rotor overlay: the drum's circle and the horn's ellipse of travel.
constexpr int kRotorX = 34;
constexpr int kRotorY = 40;
constexpr int kRotorRadius = 12;
constexpr double kHornReachX = 16.0;
constexpr double kHornReachY = 10.0;

// The effect strip overlay: five columns 25 pixels apart.
constexpr int kStripPitch = 25;
constexpr int kStripFillHeight = 28;

const char* const kAboutMaker = "Ferncastle Studio";
const char* const kAboutVersion = "version 1.0";

/** "k/n": a 0-based position shown 1-based, of a count. */
juce::String positionOf (int index, int count)
{
    return juce::String (index + 1) + "/" + juce::String (count);
}

/** A category as its mile marker and short name ("MM 106 KEY LARGO"); only
    the short name for a category without a marker. */
juce::String categoryHeading (int category, const char* gap)
{
    const juce::String mile (kCategoryMile[(size_t) category]);
    const juce::String name (kCategoryShort[(size_t) category]);
    return mile.isEmpty() ? name : "MM " + mile + gap + name;
}

int clampCategory (int category)
{
    return std::clamp (category, 0, kNumCategories - 1);
}

/** Text on a filled box when it is chosen, plain otherwise. */
void drawListRow (OledCanvas& canvas, int i, bool chosen, const juce::String& name, const juce::String& value,
                  int valueRight)
{
    const int baseline = kListBaseline + kRowPitch * i;
    if (chosen)
    {
        canvas.drawBox (0, kListBoxTop + kRowPitch * i, OledCanvas::kWidth, kRowPitch);
        canvas.setDrawColor (0);
    }
    canvas.drawStr (3, baseline, name);
    if (value.isNotEmpty())
        drawRightAligned (canvas, baseline, value, valueRight);
    canvas.setDrawColor (1);
}

/** A status label on the top line: a 7-pixel box or frame around 4x6 text. */
struct StatusLabel
{
    const char* text;
    bool filled;
};

/** Pieces of a line no wider than the wrap width, breaking a word that is
    too long for a line of its own between characters. */
std::vector<juce::String> wrapWords (const OledCanvas& canvas, const juce::String& text)
{
    auto fits = [&canvas] (const juce::String& s) { return canvas.getStrWidth (s) < kWrapWidth; };

    std::vector<juce::String> lines;
    juce::String line;
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    for (auto word : words)
    {
        const juce::String joined = line.isEmpty() ? word : line + " " + word;
        if (fits (joined))
        {
            line = joined;
            continue;
        }
        if (line.isNotEmpty())
            lines.push_back (line);
        // A word wider than a line: as many characters as fit, then the rest
        // on the next line. One character always fits, so this ends.
        while (! fits (word))
        {
            int n = 1;
            while (n < word.length() && fits (word.substring (0, n + 1)))
                ++n;
            lines.push_back (word.substring (0, n));
            word = word.substring (n);
        }
        line = word;
    }
    if (line.isNotEmpty())
        lines.push_back (line);
    return lines;
}
} // namespace

// ---- what the main screen shows --------------------------------------------

void SurfacePainter::drawMenu (OledCanvas& canvas) const
{
    const auto& s = view.state;
    if (s.mode == kModeNormal && s.overlay.showing)
    {
        drawOverlay (canvas, s.overlay.title, s.overlay.text, s.overlay.kind, s.overlay.arg);
        return;
    }
    if (s.mode == kModeNormal && view.host.isLearningSplit())
    {
        drawOverlay (canvas, "SPLIT POINT", {}, kOverlayKeyboard, -1);
        return;
    }

    switch (s.mode)
    {
        case kModeNormal: drawHome (canvas); break;
        case kModeMenu: drawMenuList (canvas); break;
        case kModeSaveDialog: drawSaveDialog (canvas); break;
        case kModeBrowse: drawBrowser (canvas); break;
        case kModeAbout: drawAbout (canvas); break;
        default: break;
    }
}

float SurfacePainter::normOf (int row) const
{
    return std::clamp (toNorm (params()[(size_t) row], view.value (row)), 0.0f, 1.0f);
}

int SurfacePainter::engineOf (int part) const
{
    const float v = view.value ((part > 0 ? kPartParams : 0) + local::engine);
    return std::clamp ((int) roundHalfAway (v), 0, kNumEngineTypes - 1);
}

int SurfacePainter::keyboardMode() const
{
    return std::clamp ((int) roundHalfAway (view.value (row::kb_mode)), 0, kNumKeyboardModes - 1);
}

// ---- home --------------------------------------------------------------------

void SurfacePainter::drawHome (OledCanvas& canvas) const
{
    canvas.setFont (fonts::f4x6);
    canvas.drawStr (0, 5, "SORVANE");
    drawStatusLabels (canvas);

    auto& library = PatchLibrary::get();
    const auto current = view.host.currentPatch();
    const int category = clampCategory (current.category);
    canvas.setFont (fonts::f5x7);
    canvas.drawStr (0, 14, canvas.fit (categoryHeading (category, " "), 96));
    if (current.index >= 0)
        drawRightAligned (canvas, 14, positionOf (current.index, library.count (category)));

    canvas.setFont (fonts::f7x14B);
    if (canvas.getStrWidth (current.name) > OledCanvas::kWidth)
        canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 30, canvas.fit (current.name, OledCanvas::kWidth));

    drawPartLine (canvas);
    drawKeyboard (canvas, 0, 44, 128, 13, true);

    for (int part = 0; part < 2; ++part)
    {
        const double reading = view.readings.partMeter[(size_t) part];
        const double meter = reading > 0.0 ? reading : 0.0; // NaN and negatives read as silence
        const int w = iround (std::min (std::sqrt (meter) * kMeterGain, 1.0) * kMeterWidth);
        canvas.drawBox (part == 0 ? 0 : OledCanvas::kWidth - w, 60, w, 3);
    }
}

void SurfacePainter::drawStatusLabels (OledCanvas& canvas) const
{
    std::array<StatusLabel, 4> labels {};
    int count = 0;
    if (view.host.isSustainLatched())
        labels[(size_t) count++] = { "SUS", true };
    if (view.value (row::ro_on) > 0.5f)
    {
        const int speed = std::clamp (view.readings.rotarySpeed, 0, 2);
        labels[(size_t) count++] = { choice::kRotarySpeeds[(size_t) speed], speed == 1 };
    }
    if (view.host.isComparing())
        labels[(size_t) count++] = { "CMP", true };
    else if (view.host.isEdited())
        labels[(size_t) count++] = { "EDIT", false };
    if (! view.host.isHighQuality())
        labels[(size_t) count++] = { "ECO", false };

    // Packed from the right edge leftwards, in the order above.
    canvas.setFont (fonts::f4x6);
    int right = OledCanvas::kWidth;
    for (int i = 0; i < count; ++i)
    {
        const auto& label = labels[(size_t) i];
        const int w = canvas.getStrWidth (label.text) + 4;
        const int x = right - w;
        if (label.filled)
        {
            canvas.drawBox (x, 0, w, 7);
            canvas.setDrawColor (0);
        }
        else
        {
            canvas.drawFrame (x, 0, w, 7);
        }
        canvas.drawStr (x + 2, 6, label.text);
        canvas.setDrawColor (1);
        right = x - 2;
    }
}

void SurfacePainter::drawPartLine (OledCanvas& canvas) const
{
    const int focus = view.focusPart();
    const int mode = keyboardMode();
    canvas.setFont (fonts::f4x6);

    juce::String upper (focus == 0 ? ">" : "");
    upper << "U " << kEngineShort[(size_t) engineOf (0)];
    canvas.drawStr (0, 40, upper);

    const juce::String modeText (choice::kModes[(size_t) mode]);
    drawCentredOn (canvas, kCentre, 40, modeText);

    const bool lowerPlays = mode != kSingle && view.value (row::l_on) > 0.5f;
    if (lowerPlays || focus == 1)
    {
        // Right-aligned, it must clear the mode in the middle: the longest
        // engine names with "(off)" would run into it, so the name is cut to
        // its first three letters then.
        const int room = OledCanvas::kWidth - (kCentre + canvas.getStrWidth (modeText) / 2) - kPartLineGap;
        const juce::String engine (kEngineShort[(size_t) engineOf (1)]);
        auto lowerLine = [&] (const juce::String& name) {
            return juce::String (focus == 1 ? ">" : "") + "L " + name + (lowerPlays ? "" : " (off)");
        };
        auto lower = lowerLine (engine);
        if (canvas.getStrWidth (lower) > room)
            lower = lowerLine (engine.substring (0, 3));
        drawRightAligned (canvas, 40, lower);
    }
}

// ---- menu, save dialog, browser, about -----------------------------------------

void SurfacePainter::drawMenuList (OledCanvas& canvas) const
{
    canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 11, "MENU");
    canvas.setFont (fonts::f5x7);
    drawRightAligned (canvas, 10, "BACK = done");

    // The cursor stays on the second row while the list scrolls under it.
    const int cursor = std::clamp (view.state.menuCursor, 0, kNumMenuEntries - 1);
    const int first = std::clamp (cursor - 1, 0, kNumMenuEntries - kListRows);

    canvas.setFont (fonts::f6x10);
    for (int i = 0; i < kListRows; ++i)
    {
        const int entry = first + i;
        drawListRow (canvas, i, entry == cursor, kMenuItems[(size_t) entry], menuValue (entry), 125);
    }
}

juce::String SurfacePainter::menuValue (int entry) const
{
    switch (entry)
    {
        case kMenuCompare: return view.host.isComparing() ? "ON" : "OFF";
        case kMenuCopyPart: return view.focusPart() == 0 ? "U>L" : "L>U";
        case kMenuVelCurve:
        {
            const int curve = (int) roundHalfAway (view.value (row::kb_velcurve));
            return choice::kVelCurves[(size_t) std::clamp (curve, 0, (int) choice::kVelCurves.size() - 1)];
        }
        case kMenuQuality: return view.host.isHighQuality() ? "HIGH" : "ECO";
        case kMenuTakeover:
            return kTakeoverNames[(size_t) std::clamp (view.state.takeover, 0, (int) kTakeoverNames.size() - 1)];
        default: return {};
    }
}

void SurfacePainter::drawSaveDialog (OledCanvas& canvas) const
{
    const auto current = view.host.currentPatch();
    const bool userPatch = current.category == kUserCategory;

    canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 11, "SAVE PATCH");
    canvas.setFont (fonts::f7x14B);
    canvas.drawStr (0, 31, canvas.fit (current.name, OledCanvas::kWidth));

    // Only a user patch can be overwritten; a factory patch always saves as new.
    const int choice = userPatch ? std::clamp (view.state.saveChoice, 0, 1) : 0;
    canvas.setFont (fonts::f6x10);
    canvas.drawBox (0, 34 + kRowPitch * choice, OledCanvas::kWidth, kRowPitch);
    canvas.setDrawColor (choice == 0 ? 0 : 1);
    canvas.drawStr (3, 43, "SAVE AS NEW");
    canvas.setDrawColor (choice == 1 ? 0 : 1);
    if (userPatch)
        canvas.drawStr (3, 54, "OVERWRITE");
    canvas.setDrawColor (1);

    canvas.setFont (fonts::f5x7);
    canvas.drawStr (0, 63, "CLICK save");
    drawRightAligned (canvas, 63, "BACK cancel");
}

void SurfacePainter::drawBrowser (OledCanvas& canvas) const
{
    auto& library = PatchLibrary::get();
    const bool browsing = view.state.browseIndex >= 0;
    const auto current = view.host.currentPatch();
    const int category = clampCategory (browsing ? view.state.browseCategory : current.category);
    const int index = browsing ? view.state.browseIndex : current.index;
    const int n = library.count (category);

    canvas.setFont (fonts::helvB08);
    canvas.drawStr (0, 11, canvas.fit (categoryHeading (category, "  "), 100));
    if (index >= 0)
        drawRightAligned (canvas, 11, positionOf (index, n));

    // The browsed patch on the second row, except at the ends of the list.
    const int first = index < 1 ? 0 : std::min (std::max (n - kListRows, 0), index - 1);
    canvas.setFont (fonts::f6x10);
    for (int i = 0; i < kListRows && first + i < n; ++i)
        drawListRow (canvas, i, first + i == index, canvas.fit (library.name (category, first + i), 120), {}, 0);
}

void SurfacePainter::drawAbout (OledCanvas& canvas) const
{
    canvas.setFont (fonts::helvB12);
    drawCentredOn (canvas, kCentre, 13, "SORVANE");
    canvas.setFont (fonts::f6x10);
    drawCentredOn (canvas, kCentre, 32, kAboutMaker);
    drawCentredOn (canvas, kCentre, 44, kAboutVersion);
    canvas.setFont (fonts::f5x7);
    drawCentredOn (canvas, kCentre, 58,
                   juce::String ((int) PatchLibrary::get().factory.size()) + " patches, MM 106 to 0");
}

// ---- overlays --------------------------------------------------------------------

void SurfacePainter::drawOverlay (OledCanvas& canvas, const juce::String& title, const juce::String& text, int kind,
                                  int arg) const
{
    canvas.setFont (fonts::helvB08);
    drawCentredOn (canvas, kCentre, 11, canvas.fit (title, OledCanvas::kWidth));

    switch (kind)
    {
        case kOverlayMessage: drawMessage (canvas, text.isEmpty() ? title : text); break;
        case kOverlayStrip: drawStripOverlay (canvas, std::clamp (arg, 0, kNumStripPots - 1)); break;
        case kOverlayFront: drawFrontOverlay (canvas, std::clamp (arg, 0, kNumFrontPots - 1)); break;
        case kOverlayRotary: drawRotaryOverlay (canvas, std::clamp (arg, 0, 2)); break;
        case kOverlayKeyboard: drawKeyboardOverlay (canvas); break;
        default: break;
    }
}

void SurfacePainter::drawMessage (OledCanvas& canvas, const juce::String& text) const
{
    canvas.setFont (fonts::helvB12);
    if (canvas.getStrWidth (text) <= kLargeMessageWidth)
    {
        drawCentredOn (canvas, kCentre, 42, text);
        return;
    }

    canvas.setFont (fonts::f6x10);
    int baseline = kWrapFirstBaseline;
    for (const auto& line : wrapWords (canvas, text))
    {
        if (baseline >= kScreenBottom)
            break;
        drawCentredOn (canvas, kCentre, baseline, line);
        baseline += kRowPitch;
    }
}

void SurfacePainter::drawStripOverlay (OledCanvas& canvas, int strip) const
{
    canvas.setFont (fonts::f4x6);
    for (int i = 0; i < kNumStripPots; ++i)
    {
        const int x = 4 + kStripPitch * i;
        canvas.drawFrame (x, 21, 18, 30);
        const int h = iround (normOf (kStripParams[(size_t) i]) * kStripFillHeight);
        if (view.value (kStripOn[(size_t) i]) > 0.5f)
            canvas.drawBox (x + 2, 49 - h, 14, h);
        else
            canvas.drawFrame (x + 2, 49 - h, 14, h);
        drawCentredOn (canvas, x + 9, 59, juce::String (kStripNames[(size_t) i]).substring (0, 4));
    }
    canvas.drawHLine (4 + kStripPitch * strip, 62, 18);
}

void SurfacePainter::drawFrontOverlay (OledCanvas& canvas, int pot) const
{
    const int part = view.focusPart();
    const bool drawbars = view.drawbarMode();
    const int row = frontParam (pot, part, drawbars);
    const ParamInfo& info = params()[(size_t) row];
    const juce::String valueText = formatValue (info, view.value (row), true);

    canvas.setFont (fonts::f6x10);
    if (drawbars)
    {
        drawDrawbars (canvas, 8, 20, 112, 32, part, pot);
        drawCentredOn (canvas, kCentre, 63, juce::String (frontName (pot, part, true)) + "  " + valueText);
        return;
    }

    drawCentredOn (canvas, kCentre, 30, frontName (pot, part, false));
    canvas.setFont (fonts::helvB12);
    drawCentredOn (canvas, kCentre, 48, valueText);
    drawBar (canvas, 8, 54, 112, 6, info.minValue < 0.0f && info.maxValue > 0.0f, normOf (row));
}

void SurfacePainter::drawRotaryOverlay (OledCanvas& canvas, int speed) const
{
    const double theta = std::isfinite (view.readings.hornAngle) ? (double) view.readings.hornAngle : 0.0;
    const int dx = iround (kHornReachX * std::cos (theta));
    const int dy = iround (kHornReachY * std::sin (theta));
    canvas.drawCircle (kRotorX, kRotorY, kRotorRadius);
    canvas.drawLine (kRotorX - dx, kRotorY - dy, kRotorX + dx, kRotorY + dy);
    canvas.drawDisc (kRotorX + dx, kRotorY + dy, 3);

    canvas.setFont (fonts::helvB12);
    canvas.drawStr (60, 46, choice::kRotarySpeeds[(size_t) speed]);
}

void SurfacePainter::drawKeyboardOverlay (OledCanvas& canvas) const
{
    const int mode = keyboardMode();
    juce::String heading;
    if (view.host.isLearningSplit())
    {
        heading = "PLAY A KEY";
    }
    else
    {
        heading = choice::kModes[(size_t) mode];
        if (mode == kSplit)
            heading << "  " << noteName ((int) roundHalfAway (view.value (row::kb_split)));
    }
    canvas.setFont (fonts::f6x10);
    drawCentredOn (canvas, kCentre, 29, heading);

    drawKeyboard (canvas, 4, 36, 120, 20, false);

    const juce::String upper (kEngineShort[(size_t) engineOf (0)]);
    const juce::String lower (kEngineShort[(size_t) engineOf (1)]);
    canvas.setFont (fonts::f4x6);
    if (mode == kSingle)
        drawCentredOn (canvas, kCentre, 63, upper);
    else if (mode == kLayer)
        drawCentredOn (canvas, kCentre, 63, upper + " + " + lower);
    else
    {
        canvas.drawStr (4, 63, lower);
        drawRightAligned (canvas, 63, upper, 124);
    }
}

} // namespace sv
