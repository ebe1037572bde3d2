// The small pictures of the parameter screens, drawn in the box x 80..127,
// y 10..25 (baseline 25): what a setting does, sketched rather than measured.
// Curves plot f(t) for t = 0..1 across the box's 48 columns, f = 1 at the top.

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/MalletModel.h"
#include "model/Choices.h"
#include "model/Params.h"
#include "surface/Surface.h"
#include "surface/SurfaceDrawing.h"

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

bool isBlackKey (int key)
{
    switch (key % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}
} // namespace

void Surface::drawPicture (OledCanvas& canvas, int row) const
{
    if (row < 0 || row >= kNumParams)
        return;

    if (row < kGlobalBase)
    {
        const int part = row / kPartParams;
        const int L = row % kPartParams;
        auto v = [this, part] (int localRow) { return (double) value (part * kPartParams + localRow); };

        switch (L)
        {
            case local::engine:
            {
                canvas.setFont (fonts::f4x6);
                const int w = canvas.getStrWidth (kPartNames[(size_t) part]);
                canvas.drawStr (kBoxX + std::max (0, kBoxW / 2 - w / 2), 16, kPartNames[(size_t) part]);
                canvas.drawRFrame (84, 18, 40, 8, 2);
                return;
            }
            case local::level:
                for (int p = 0; p < 2; ++p)
                {
                    const int levelRow = p * kPartParams + local::level;
                    const int height = barHeight (toNorm (params()[(size_t) levelRow], value (levelRow)));
                    const int x = p == 0 ? 88 : 108;
                    if (p == part)
                        canvas.drawBox (x, kBaseline + 1 - height, 12, height);
                    else
                        canvas.drawFrame (x, kBaseline + 1 - height, 12, height);
                }
                return;
            case local::pan:
            {
                if (canvas.height() >= 19)
                    canvas.drawHLine (82, 18, 44);
                canvas.drawVLine (104, 16, 5);
                canvas.drawDisc (82 + iround ((v (local::pan) + 1.0) / 2.0 * 43.0), 18, 3);
                canvas.setFont (fonts::f4x6);
                canvas.drawStr (81, 15, "L");
                drawRightAligned (canvas, 15, "R", 127);
                return;
            }
            case local::octave:
            case local::tune:
            case local::bend:
            {
                const int octave = (int) roundHalfAway ((float) v (local::octave));
                for (int i = 0; i < 5; ++i)
                {
                    const int x = 82 + 9 * i;
                    if (i - 2 == octave)
                        canvas.drawBox (x, 14, 8, 10);
                    else
                        canvas.drawFrame (x, 16, 8, 8);
                }
                return;
            }
            case local::attack:
            case local::st_attack:
            case local::st_release:
            {
                const double a = v (local::attack) + v (local::st_attack);
                const double b = std::max (v (local::st_release), 0.05);
                const double total = a + 0.6 + b;
                plotCurve (canvas, [a, b, total] (double t)
                           {
                               const double s = t * total;
                               if (s < a)
                                   return s / std::max (a, 0.01);
                               if (s < a + 0.6)
                                   return 1.0;
                               return std::exp (-6.9 * (s - a - 0.6) / b);
                           });
                return;
            }
            case local::release:
                plotDamper (canvas, 0.15 * std::pow (2.0, 3.0 * v (local::release)));
                return;
            case local::trem_rate:
            case local::trem_depth:
            case local::trem_shape:
            case local::trem_stereo:
            {
                const int shape = (int) roundHalfAway ((float) v (local::trem_shape));
                const double depth = v (local::trem_depth);
                plotCurve (canvas, [shape, depth] (double t)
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
                return;
            }
            case local::tn_bell:
            case local::ml_material:
            case local::ml_hardness:
            case local::ml_position:
            {
                const int engine = std::clamp ((int) roundHalfAway ((float) v (local::engine)), 0, kNumEngineTypes - 1);
                const int material =
                    std::clamp ((int) roundHalfAway ((float) v (local::ml_material)), 0, kNumMalletMaterials - 1);
                const auto ratios = sketchedRatios (engine, material);
                canvas.drawVLine (partialColumn (ratios[0]), 11, 15);
                for (size_t k = 1; k < ratios.size(); ++k)
                {
                    if (ratios[k] <= 0.0)
                        continue;
                    const double level = engine == kTine ? v (local::tn_bell) : kPartialLevels[k - 1];
                    const int height = barHeight (level);
                    canvas.drawVLine (partialColumn (ratios[k]), kBaseline + 1 - height, height);
                }
                canvas.drawHLine (kBoxX, kBaseline, kBoxW);
                return;
            }
            case local::tn_bark:
            case local::tn_pickup:
            {
                plotCurve (canvas, [] (double t)
                           {
                               const double d = 4.0 * (t - 0.5);
                               return 1.0 / (1.0 + 3.3 * d * d);
                           });
                // The pick-up's reach (bark) and its offset from the tine's axis.
                const double c = 0.5 + 0.1375 * (1.2 - 0.95 * v (local::tn_pickup));
                const double u = 0.1375 * (0.5 + 1.6 * v (local::tn_bark));
                const int x1 = kBoxX + iround (clamp01 (c - u) * 47.0);
                const int x2 = kBoxX + iround (clamp01 (c + u) * 47.0);
                canvas.drawHLine (x1, kBaseline, std::max (x2 - x1, 1));
                canvas.drawVLine (kBoxX + iround (clamp01 (c) * 47.0), 22, 3);
                return;
            }
            case local::tn_decay:
            case local::rd_decay:
            case local::ml_decay:
            case local::cl_decay:
            {
                const double x = v (L) * 8.0 + 0.5;
                plotCurve (canvas, [x] (double t) { return std::exp (-27.6 * t / std::max (x, 0.05)); });
                return;
            }
            case local::tn_damper:
            case local::rd_damper:
            case local::ml_damp:
            {
                const double d = v (L);
                plotDamper (canvas, 1.4 * d * d + 0.05);
                return;
            }
            case local::cl_pickup:
            case local::cl_mute:
            case local::cl_bright:
            {
                // A string's mode shapes seen by a pick-up near the neck and one near the bridge.
                const int k = std::clamp ((int) roundHalfAway ((float) v (local::cl_pickup)), 0, 3);
                plotCurve (canvas, [k] (double t)
                           {
                               const double d = 1.0 + 11.0 * t;
                               const double a = std::abs (std::sin (kPi * d / 2.0));
                               const double b = std::abs (std::sin (0.14 * kPi * d));
                               const double e = k == 0 ? a : k == 1 ? b : k == 2 ? (a + b) / 2.0 : std::abs (a - b);
                               return 0.8 * e / (1.0 + 0.12 * d) + 0.15;
                           });
                return;
            }
            default:
                if (L >= local::db_16 && L <= local::db_1)
                    drawDrawbars (canvas, kBoxX, 10, kBoxW, 16, part, L - local::db_16);
                return;
        }
    }

    auto g = [this] (int r) { return (double) value (r); };
    switch (row)
    {
        case row::kb_mode:
        case row::kb_split:
            drawKeyboard (canvas, kBoxX, 12, kBoxW, 14, false);
            return;
        case row::dr_type:
        case row::dr_drive:
        case row::dr_tone:
        case row::ro_drive:
        {
            // The clipper's transfer curve: tanh, normalised to reach the corners.
            const double d = g (row == row::ro_drive ? row::ro_drive : row::dr_drive);
            const double x = 1.0 + 8.0 * d * d;
            plotCurve (canvas, [x] (double t) { return std::tanh (x * (2.0 * t - 1.0)) * 0.5 / std::tanh (x) + 0.5; });
            return;
        }
        case row::dr_bass:
        case row::dr_mid:
        case row::dr_treble:
        case row::eq_bass:
        case row::eq_mid:
        case row::eq_midfreq:
        case row::eq_treble:
        {
            const bool amp = row <= row::dr_treble;
            const double b = g (amp ? row::dr_bass : row::eq_bass) / 12.0;
            const double m = g (amp ? row::dr_mid : row::eq_mid) / 12.0;
            const double r = g (amp ? row::dr_treble : row::eq_treble) / 12.0;
            const double p = amp ? 0.5 : std::log2 (g (row::eq_midfreq) / 200.0) / 4.643856;
            plotCurve (canvas, [b, m, r, p] (double t)
                       {
                           const double centre = (t - (0.2 + 0.6 * p)) / 0.12;
                           return 0.5 + 0.45 * (m * std::exp (-centre * centre) + b / (1.0 + std::exp (18.0 * (t - 0.18)))
                                                + r / (1.0 + std::exp (-18.0 * (t - 0.82))));
                       });
            return;
        }
        case row::ph_rate:
        case row::ph_depth:
        case row::ph_feedback:
        case row::ph_stages:
        case row::ph_stereo:
        case row::ph_mix:
        {
            // Notches of the all-pass chain: more stages, more notches.
            const int option = std::clamp ((int) roundHalfAway ((float) g (row::ph_stages)), 0, 3);
            const double s = choice::kStageCounts[(size_t) option];
            plotCurve (canvas, [s] (double t) { return 0.5 + 0.45 * std::cos (t * kPi * s / 2.0); });
            return;
        }
        case row::ch_type:
        case row::ch_rate:
        case row::ch_depth:
        case row::ch_width:
        case row::ch_mix:
            plotCurve (canvas, [] (double t)
                       { return 0.5 + 0.2 * std::sin (4.0 * kPi * t) + 0.15 * std::sin (6.2 * kPi * t + 1.0); });
            return;
        case row::ro_speed:
        case row::ro_accel:
        case row::ro_balance:
        case row::ro_distance:
        case row::ro_mix:
        {
            // The horn seen from above, at the angle the engine last reported.
            canvas.drawCircle (104, 18, 7);
            const int dx = iround (std::cos (display.hornAngle) * 14.0);
            const int dy = iround (std::sin (display.hornAngle) * 7.0);
            canvas.drawLine (104 - dx, 18 - dy, 104 + dx, 18 + dy);
            canvas.drawDisc (104 + dx, 18 + dy, 2);
            return;
        }
        case row::ec_time:
        case row::ec_sync:
        case row::ec_div:
        case row::ec_feedback:
        case row::ec_wow:
        case row::ec_tone:
        case row::ec_mode:
        case row::ec_mix:
        {
            // The dry hit and five repeats falling by the feedback each time.
            canvas.drawVLine (83, 11, 15);
            canvas.drawVLine (84, 11, 15);
            const double q = std::max (g (row::ec_feedback), 0.08);
            for (int k = 1; k <= 5; ++k)
            {
                const int height = barHeight (std::pow (q, (double) k));
                canvas.drawBox (91 + 8 * (k - 1), kBaseline + 1 - height, 2, height);
            }
            canvas.drawHLine (kBoxX, kBaseline, kBoxW);
            return;
        }
        case row::rv_type:
        case row::rv_decay:
        case row::rv_predelay:
        case row::rv_tone:
        case row::rv_width:
        case row::rv_mix:
        {
            const double x = std::max (g (row::rv_decay), 0.3);
            plotCurve (canvas, [x] (double t) { return t < 0.06 ? t / 0.06 : std::exp (-41.4 * (t - 0.06) / x); });
            return;
        }
        case row::mst_width:
        case row::mst_volume:
        {
            const int w = iround (g (row::mst_width) / 1.5 * 22.0);
            canvas.drawBox (104 - w, 16, std::max (2 * w, 1), 5);
            canvas.drawVLine (104, 11, 14);
            return;
        }
        default:
            return;
    }
}

void Surface::drawDrawbars (OledCanvas& canvas, int x, int y, int w, int h, int part, int highlight) const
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
        const double position = roundHalfAway (value (base + k));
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

void Surface::drawKeyboard (OledCanvas& canvas, int x, int y, int w, int h, bool showHeld) const
{
    const bool split = (int) roundHalfAway (value (row::kb_mode)) == kSplit;
    const int splitKey = (int) roundHalfAway (value (row::kb_split));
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
        if (showHeld && display.held (key))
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
        if (showHeld && display.held (key))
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
