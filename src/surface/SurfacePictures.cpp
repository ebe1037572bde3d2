// The small pictures of the parameter screens, drawn in the box x 80..127,
// y 10..25 (baseline 25): what a setting does, sketched rather than measured.
// Curves plot f(t) for t = 0..1 across the box's 48 columns, f = 1 at the top.
//
// Each picture is a small function; one table, built once, says which row
// shows which. Rows of a part show the values of that same part.

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "dsp/models/MalletModel.h"
#include "model/Choices.h"
#include "model/Params.h"
#include "surface/SurfaceDrawing.h"
#include "surface/SurfacePainter.h"

namespace sv
{

using namespace drawing;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kBoxX = 80;
constexpr int kBoxW = 48;
constexpr int kBaseline = 25;

constexpr int kSketchedPartials = 4;
// A tine's bell partial lies near 7x the fundamental; the tine model lowers
// it for the short treble tines, but the picture sketches the one ratio.
constexpr std::array<double, kSketchedPartials> kTineRatios { 1.0, 7.0, 0.0, 0.0 };
constexpr std::array<double, kSketchedPartials - 1> kPartialLevels { 1.0 / 1.9, 1.0 / 2.8, 1.0 / 3.7 };

/** What a picture is drawn from: the canvas, the view and the row's part. */
struct Picture
{
    OledCanvas& canvas;
    const SurfacePainter& painter;
    const SurfaceView& view;
    int row;
    int part; // 0 upper, 1 lower; 0 for global rows

    /** A row of the picture's own part, by its part-local index. */
    double local (int localRow) const { return (double) view.value (part * kPartParams + localRow); }
    /** A global row. */
    double global (int globalRow) const { return (double) view.value (globalRow); }
    /** The row the picture is drawn for. */
    double own() const { return (double) view.value (row); }
    /** A part-local choice or integer row, rounded as the engine rounds it. */
    int localOption (int localRow) const { return (int) roundHalfAway ((float) local (localRow)); }
};

using PictureFunction = void (*) (const Picture&);

inline double clamp01 (double v)
{
    return std::clamp (v, 0.0, 1.0);
}

/** Plots f(t) over the box's columns, consecutive points joined by lines. */
template <typename Function>
void plotCurve (OledCanvas& canvas, Function f)
{
    int previousY = 0;
    for (int i = 0; i < kBoxW; ++i)
    {
        const double t = (double) i / (double) (kBoxW - 1);
        const int y = kBaseline - iround (clamp01 (f (t)) * 15.0);
        if (i > 0)
            canvas.drawLine (kBoxX + i - 1, previousY, kBoxX + i, y);
        previousY = y;
    }
}

/** A sustained level, then an exponential fall after the key is let go. */
void plotDamper (OledCanvas& canvas, double x)
{
    plotCurve (canvas, [x] (double t)
               { return t < 0.45 ? 0.85 : 0.85 * std::exp (-13.8 * (t - 0.45) / std::max (x, 0.03)); });
    canvas.drawVLine (101, 10, 16); // the key release
}

/** A bar standing on the baseline, round(level x 14) + 1 pixels high. */
int barHeight (double level)
{
    return iround (level * 14.0) + 1;
}

/** The first partials' frequency ratios the picture sketches for an engine (0: no
    such partial): a mallet material's own modes, the tine's bell, and the
    vibraphone's modes for every other engine. */
std::array<double, kSketchedPartials> sketchedRatios (int engine, int material)
{
    if (engine == kTine)
        return kTineRatios;
    const auto& bar = dsp::kMaterials[(size_t) (engine == kMallet ? material : kVibes)];
    std::array<double, kSketchedPartials> ratios {};
    for (int k = 0; k < kSketchedPartials && k < bar.count; ++k)
        ratios[(size_t) k] = bar.ratio[k];
    return ratios;
}

/** Column of a partial on a log2 frequency axis spanning ratios 1..18. */
int partialColumn (double ratio)
{
    return 82 + iround (std::log2 (ratio) / 4.169925 * 43.0);
}

// ---- part rows -------------------------------------------------------------

void partName (const Picture& p)
{
    p.canvas.setFont (fonts::f4x6);
    const char* name = kPartNames[(size_t) p.part];
    const int w = p.canvas.getStrWidth (name);
    p.canvas.drawStr (kBoxX + std::max (0, kBoxW / 2 - w / 2), 16, name);
    p.canvas.drawRFrame (84, 18, 40, 8, 2);
}

/** Both parts' levels side by side, this part's filled. */
void levelColumns (const Picture& p)
{
    for (int part = 0; part < 2; ++part)
    {
        const int levelRow = part * kPartParams + local::level;
        const int height = barHeight (toNorm (params()[(size_t) levelRow], p.view.value (levelRow)));
        const int x = part == 0 ? 88 : 108;
        if (part == p.part)
            p.canvas.drawBox (x, kBaseline + 1 - height, 12, height);
        else
            p.canvas.drawFrame (x, kBaseline + 1 - height, 12, height);
    }
}

void panPosition (const Picture& p)
{
    if (p.canvas.height() >= 19)
        p.canvas.drawHLine (82, 18, 44);
    p.canvas.drawVLine (104, 16, 5);
    p.canvas.drawDisc (82 + iround ((p.local (local::pan) + 1.0) / 2.0 * 43.0), 18, 3);
    p.canvas.setFont (fonts::f4x6);
    p.canvas.drawStr (81, 15, "L");
    drawRightAligned (p.canvas, 15, "R", 127);
}

/** Five keys for octaves -2..+2, the part's octave raised. */
void octaveKeys (const Picture& p)
{
    const int octave = p.localOption (local::octave);
    for (int i = 0; i < 5; ++i)
    {
        const int x = 82 + 9 * i;
        if (i - 2 == octave)
            p.canvas.drawBox (x, 14, 8, 10);
        else
            p.canvas.drawFrame (x, 16, 8, 8);
    }
}

void envelope (const Picture& p)
{
    const double a = p.local (local::attack) + p.local (local::st_attack);
    const double b = std::max (p.local (local::st_release), 0.05);
    const double total = a + 0.6 + b;
    plotCurve (p.canvas, [a, b, total] (double t)
               {
                   const double s = t * total;
                   if (s < a)
                       return s / std::max (a, 0.01);
                   if (s < a + 0.6)
                       return 1.0;
                   return std::exp (-6.9 * (s - a - 0.6) / b);
               });
}

void releaseTail (const Picture& p)
{
    plotDamper (p.canvas, 0.15 * std::pow (2.0, 3.0 * p.local (local::release)));
}

/** Two cycles of the part's tremolo shape at its depth. */
void tremoloWave (const Picture& p)
{
    const int shape = p.localOption (local::trem_shape);
    const double depth = p.local (local::trem_depth);
    plotCurve (p.canvas, [shape, depth] (double t)
               {
                   const double s = 2.0 * t;
                   double e;
                   if (shape == 1)
                       e = 1.0 - 4.0 * std::abs (s - std::floor (s) - 0.5);
                   else if (shape == 2)
                       e = std::tanh (5.0 * std::sin (2.0 * kPi * s));
                   else
                       e = std::sin (2.0 * kPi * s);
                   return 1.0 - depth * (0.5 * e + 0.5);
               });
}

void partials (const Picture& p)
{
    const int engine = std::clamp (p.localOption (local::engine), 0, kNumEngineTypes - 1);
    const int material = std::clamp (p.localOption (local::ml_material), 0, kNumMalletMaterials - 1);
    const auto ratios = sketchedRatios (engine, material);
    p.canvas.drawVLine (partialColumn (ratios[0]), 11, 15);
    for (size_t k = 1; k < ratios.size(); ++k)
    {
        if (ratios[k] <= 0.0)
            continue;
        const double level = engine == kTine ? p.local (local::tn_bell) : kPartialLevels[k - 1];
        const int height = barHeight (level);
        p.canvas.drawVLine (partialColumn (ratios[k]), kBaseline + 1 - height, height);
    }
    p.canvas.drawHLine (kBoxX, kBaseline, kBoxW);
}

/** The pick-up's field across the tine, with its reach (bark) and its offset from the tine's axis. */
void tinePickup (const Picture& p)
{
    plotCurve (p.canvas, [] (double t)
               {
                   const double d = 4.0 * (t - 0.5);
                   return 1.0 / (1.0 + 3.3 * d * d);
               });
    const double c = 0.5 + 0.1375 * (1.2 - 0.95 * p.local (local::tn_pickup));
    const double u = 0.1375 * (0.5 + 1.6 * p.local (local::tn_bark));
    const int x1 = kBoxX + iround (clamp01 (c - u) * 47.0);
    const int x2 = kBoxX + iround (clamp01 (c + u) * 47.0);
    p.canvas.drawHLine (x1, kBaseline, std::max (x2 - x1, 1));
    p.canvas.drawVLine (kBoxX + iround (clamp01 (c) * 47.0), 22, 3);
}

/** The decay row's own value as a fall time. */
void decayCurve (const Picture& p)
{
    const double x = p.own() * 8.0 + 0.5;
    plotCurve (p.canvas, [x] (double t) { return std::exp (-27.6 * t / std::max (x, 0.05)); });
}

/** The damper row's own value as the fall after the key is let go. */
void damperCurve (const Picture& p)
{
    const double d = p.own();
    plotDamper (p.canvas, 1.4 * d * d + 0.05);
}

/** A string's mode shapes seen by a pick-up near the neck and one near the bridge. */
void clavPickups (const Picture& p)
{
    const int k = std::clamp (p.localOption (local::cl_pickup), 0, 3);
    plotCurve (p.canvas, [k] (double t)
               {
                   const double d = 1.0 + 11.0 * t;
                   const double a = std::abs (std::sin (kPi * d / 2.0));
                   const double b = std::abs (std::sin (0.14 * kPi * d));
                   const double e = k == 0 ? a : k == 1 ? b : k == 2 ? (a + b) / 2.0 : std::abs (a - b);
                   return 0.8 * e / (1.0 + 0.12 * d) + 0.15;
               });
}

void drawbarRegistration (const Picture& p)
{
    p.painter.drawDrawbars (p.canvas, kBoxX, 10, kBoxW, 16, p.part, p.row % kPartParams - local::db_16);
}

// ---- global rows -----------------------------------------------------------

void keyboardRange (const Picture& p)
{
    p.painter.drawKeyboard (p.canvas, kBoxX, 12, kBoxW, 14, false);
}

/** The clipper's transfer curve: tanh, normalised to reach the corners. */
void driveCurve (const Picture& p)
{
    const double d = p.global (p.row == row::ro_drive ? row::ro_drive : row::dr_drive);
    const double x = 1.0 + 8.0 * d * d;
    plotCurve (p.canvas, [x] (double t) { return std::tanh (x * (2.0 * t - 1.0)) * 0.5 / std::tanh (x) + 0.5; });
}

/** The amp's or the master's three bands; the master's mid moves with its frequency. */
void eqCurve (const Picture& p)
{
    const bool amp = p.row <= row::dr_treble;
    const double b = p.global (amp ? row::dr_bass : row::eq_bass) / 12.0;
    const double m = p.global (amp ? row::dr_mid : row::eq_mid) / 12.0;
    const double r = p.global (amp ? row::dr_treble : row::eq_treble) / 12.0;
    const double position = amp ? 0.5 : std::log2 (p.global (row::eq_midfreq) / 200.0) / 4.643856;
    plotCurve (p.canvas, [b, m, r, position] (double t)
               {
                   const double centre = (t - (0.2 + 0.6 * position)) / 0.12;
                   return 0.5 + 0.45 * (m * std::exp (-centre * centre) + b / (1.0 + std::exp (18.0 * (t - 0.18)))
                                        + r / (1.0 + std::exp (-18.0 * (t - 0.82))));
               });
}

/** Notches of the all-pass chain: more stages, more notches. */
void phaserNotches (const Picture& p)
{
    const int option = std::clamp ((int) roundHalfAway ((float) p.global (row::ph_stages)), 0, 3);
    const double s = choice::kStageCounts[(size_t) option];
    plotCurve (p.canvas, [s] (double t) { return 0.5 + 0.45 * std::cos (t * kPi * s / 2.0); });
}

void chorusWave (const Picture& p)
{
    plotCurve (p.canvas, [] (double t)
               { return 0.5 + 0.2 * std::sin (4.0 * kPi * t) + 0.15 * std::sin (6.2 * kPi * t + 1.0); });
}

/** The horn seen from above, at the angle the engine last reported. */
void rotaryHorn (const Picture& p)
{
    const float angle = p.view.readings.hornAngle;
    p.canvas.drawCircle (104, 18, 7);
    const int dx = iround (std::cos (angle) * 14.0);
    const int dy = iround (std::sin (angle) * 7.0);
    p.canvas.drawLine (104 - dx, 18 - dy, 104 + dx, 18 + dy);
    p.canvas.drawDisc (104 + dx, 18 + dy, 2);
}

/** The dry hit and five repeats falling by the feedback each time. */
void echoRepeats (const Picture& p)
{
    p.canvas.drawVLine (83, 11, 15);
    p.canvas.drawVLine (84, 11, 15);
    const double q = std::max (p.global (row::ec_feedback), 0.08);
    for (int k = 1; k <= 5; ++k)
    {
        const int height = barHeight (std::pow (q, (double) k));
        p.canvas.drawBox (91 + 8 * (k - 1), kBaseline + 1 - height, 2, height);
    }
    p.canvas.drawHLine (kBoxX, kBaseline, kBoxW);
}

void reverbDecay (const Picture& p)
{
    const double x = std::max (p.global (row::rv_decay), 0.3);
    plotCurve (p.canvas, [x] (double t) { return t < 0.06 ? t / 0.06 : std::exp (-41.4 * (t - 0.06) / x); });
}

void stereoWidth (const Picture& p)
{
    const int w = iround (p.global (row::mst_width) / 1.5 * 22.0);
    p.canvas.drawBox (104 - w, 16, std::max (2 * w, 1), 5);
    p.canvas.drawVLine (104, 11, 14);
}

// ---- which row shows which picture ------------------------------------------

using PictureTable = std::array<PictureFunction, kNumParams>;

/** Every row's picture; null for rows without one. */
const PictureTable& pictures()
{
    static const PictureTable table = []
    {
        PictureTable t {};
        auto forParts = [&t] (std::initializer_list<int> localRows, PictureFunction draw)
        {
            for (int part = 0; part < 2; ++part)
                for (int localRow : localRows)
                    t[(size_t) (part * kPartParams + localRow)] = draw;
        };
        auto forRows = [&t] (std::initializer_list<int> rows, PictureFunction draw)
        {
            for (int r : rows)
                t[(size_t) r] = draw;
        };

        using namespace local;
        forParts ({ engine }, partName);
        forParts ({ level }, levelColumns);
        forParts ({ pan }, panPosition);
        forParts ({ octave, tune, bend }, octaveKeys);
        forParts ({ attack, st_attack, st_release }, envelope);
        forParts ({ release }, releaseTail);
        forParts ({ trem_rate, trem_depth, trem_shape, trem_stereo }, tremoloWave);
        forParts ({ tn_bell, ml_material, ml_hardness, ml_position }, partials);
        forParts ({ tn_bark, tn_pickup }, tinePickup);
        forParts ({ tn_decay, rd_decay, ml_decay, cl_decay }, decayCurve);
        forParts ({ tn_damper, rd_damper, ml_damp }, damperCurve);
        forParts ({ cl_pickup, cl_mute, cl_bright }, clavPickups);
        forParts ({ db_16, db_513, db_8, db_4, db_223, db_2, db_135, db_113, db_1 }, drawbarRegistration);

        using namespace row;
        forRows ({ kb_mode, kb_split }, keyboardRange);
        forRows ({ dr_type, dr_drive, dr_tone, ro_drive }, driveCurve);
        forRows ({ dr_bass, dr_mid, dr_treble, eq_bass, eq_mid, eq_midfreq, eq_treble }, eqCurve);
        forRows ({ ph_rate, ph_depth, ph_feedback, ph_stages, ph_stereo, ph_mix }, phaserNotches);
        forRows ({ ch_type, ch_rate, ch_depth, ch_width, ch_mix }, chorusWave);
        forRows ({ ro_speed, ro_accel, ro_balance, ro_distance, ro_mix }, rotaryHorn);
        forRows ({ ec_time, ec_sync, ec_div, ec_feedback, ec_wow, ec_tone, ec_mode, ec_mix }, echoRepeats);
        forRows ({ rv_type, rv_decay, rv_predelay, rv_tone, rv_width, rv_mix }, reverbDecay);
        forRows ({ mst_width, mst_volume }, stereoWidth);
        return t;
    }();
    return table;
}

bool isBlackKey (int key)
{
    switch (key % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}
} // namespace

void SurfacePainter::drawPicture (OledCanvas& canvas, int row) const
{
    if (row < 0 || row >= kNumParams)
        return;
    if (const auto draw = pictures()[(size_t) row])
        draw ({ canvas, *this, view, row, row < kGlobalBase ? row / kPartParams : 0 });
}

void SurfacePainter::drawDrawbars (OledCanvas& canvas, int x, int y, int w, int h, int part, int highlight) const
{
    int g = (w - 8) / 9;
    if (g < 4)
        g = 3;
    int l = h / 7;
    if (l < 4)
        l = 3;
    const int base = (part > 0 ? kPartParams : 0) + local::db_16;
    for (int k = 0; k < 9; ++k)
    {
        const double position = roundHalfAway (view.value (base + k));
        const int m = iround (position * 0.125 * (double) (h - 1 - l));
        canvas.drawHLine (x, y, g); // the bar's cap at the top
        if (m > 0)
            canvas.drawVLine (x + g / 2, y + 1, m);
        if (k == highlight)
            canvas.drawBox (x, y + m + 1, g, l);
        else
            canvas.drawFrame (x, y + m + 1, g, l);
        x += g + 1;
    }
}

void SurfacePainter::drawKeyboard (OledCanvas& canvas, int x, int y, int w, int h, bool showHeld) const
{
    const bool split = (int) roundHalfAway (view.value (row::kb_mode)) == kSplit;
    const int splitKey = (int) roundHalfAway (view.value (row::kb_split));
    int lowest = 36;
    if (split)
    {
        // Four octaves from a C at or below the split point, kept on the range C1..C4.
        const int q = (int) std::floor ((double) (splitKey - 24) / 12.0);
        lowest = std::min (std::max (12 * q, 24), 60);
    }
    const int highest = lowest + 48;
    const double kw = (double) w / 29.0;

    int j = 0;
    for (int key = lowest; key <= highest; ++key)
    {
        if (isBlackKey (key))
            continue;
        const int left = std::max (x + iround (kw * j), 0);
        const int right = x + iround (kw * (j + 1));
        if (showHeld && view.readings.held (key))
            canvas.drawBox (left, y, std::max (right - left, 1), h);
        else
            canvas.drawFrame (left, y, right - left + 1, h);
        ++j;
    }

    const int blackWidth = std::max (2, iround (kw * 0.62));
    const int blackHeight = h * 6 / 10;
    j = -1;
    for (int key = lowest; key <= highest; ++key)
    {
        if (! isBlackKey (key))
        {
            ++j;
            continue;
        }
        const int left = x + iround (kw * (j + 0.68));
        if (showHeld && view.readings.held (key))
        {
            canvas.setDrawColor (0);
            canvas.drawBox (left, y, blackWidth, blackHeight);
            canvas.setDrawColor (1);
            canvas.drawFrame (left, y, blackWidth, blackHeight);
        }
        else
        {
            canvas.drawBox (left, y, blackWidth, blackHeight);
        }
    }

    if (split && splitKey >= lowest && splitKey <= highest)
    {
        int whitesBelow = 0;
        for (int key = lowest; key < splitKey; ++key)
            whitesBelow += isBlackKey (key) ? 0 : 1;
        const int mx = x + iround (kw * whitesBelow);
        if (mx >= 0 && mx <= 127)
            canvas.drawVLine (mx, std::max (y - 3, 0), h + 3);
        canvas.drawHLine (std::max (mx - 2, 0), y - 3, 5);
    }
}

} // namespace sv
