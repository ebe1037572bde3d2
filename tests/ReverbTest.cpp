// The reverb: the tail of an impulse decays by 60 dB in the decay time for
// every type (the line gains follow each type's line lengths); the width
// scales the side signal, so width 0 is exactly mono; the predelay moves the
// onset; extreme settings stay bounded; and switching off fades out to an
// exact bypass, after which the network starts empty. The sound of each type
// at a typical setting is pinned by its octave bands and decay times, and it
// does not depend on how the host cuts the audio into blocks.

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include "FxTestSupport.h"
#include "dsp/blocks/Filters.h"
#include "dsp/effects/Reverb.h"

namespace sv::test
{
namespace
{

using namespace fx;
using dsp::Reverb;

dsp::Reverb::Settings reverbSettings (int type, float decay)
{
    dsp::Reverb::Settings fx;
    fx.on = true;
    fx.type = type;
    fx.decay = decay;
    fx.predelay = 0.0f;
    fx.tone = 1.0f;
    fx.width = 1.0f;
    fx.mix = 1.0f;
    return fx;
}

/** Runs the reverb over `send` in blocks; the outputs start from silence. */
Stereo run (Reverb& reverb, const std::vector<float>& send, const dsp::Reverb::Settings& fx)
{
    const int n = (int) send.size();
    Stereo out (n);
    for (int pos = 0; pos < n; pos += kBlock)
        reverb.process (send.data() + pos, out.l.data() + pos, out.r.data() + pos, std::min (kBlock, n - pos), fx);
    return out;
}

/** A prepared reverb, faded in on silence (its network stays empty). */
std::unique_ptr<Reverb> settledReverb (const dsp::Reverb::Settings& fx)
{
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare (kRate, kBlock);
    run (*reverb, std::vector<float> ((size_t) (0.5 * kRate)), fx);
    return reverb;
}

/** Energy envelope of both channels in dB, one value per window. */
std::vector<double> envelopeDb (const Stereo& s, int window)
{
    std::vector<double> env;
    for (int from = 0; from + window <= s.size(); from += window)
    {
        double e = 0.0;
        for (int i = from; i < from + window; ++i)
            e += (double) s.l[(size_t) i] * s.l[(size_t) i] + (double) s.r[(size_t) i] * s.r[(size_t) i];
        env.push_back (10.0 * std::log10 (e / window + 1.0e-300));
    }
    return env;
}

/** Both channels through a 4th-order low-pass (hz > 0) or high-pass (hz < 0) at |hz|. */
Stereo band (const Stereo& s, double hz)
{
    const auto c = hz > 0.0 ? dsp::BiquadCoefficients::lowPass (kRate, hz, 0.7071) : dsp::BiquadCoefficients::highPass (kRate, -hz, 0.7071);
    Stereo out = s;
    dsp::BiquadState state[2][2];
    for (size_t i = 0; i < out.l.size(); ++i)
    {
        out.l[i] = state[0][1].process (state[0][0].process (out.l[i], c), c);
        out.r[i] = state[1][1].process (state[1][0].process (out.r[i], c), c);
    }
    return out;
}

/** Seconds to fall by 60 dB, from a straight line fitted to the envelope
    between `top` and `bottom` dB below its loudest window. */
double measuredT60 (const Stereo& s, double top, double bottom)
{
    const int window = (int) (0.01 * kRate);
    const auto env = envelopeDb (s, window);
    const auto loudest = std::max_element (env.begin(), env.end());
    const double peak = *loudest;
    std::vector<double> x, y;
    for (auto it = loudest; it != env.end(); ++it)
    {
        const double below = peak - *it;
        if (below > bottom)
            break;
        if (below >= top)
        {
            x.push_back ((double) (it - env.begin()) * window / kRate);
            y.push_back (*it);
        }
    }
    if (x.size() < 4)
        return 0.0;
    const double mx = std::accumulate (x.begin(), x.end(), 0.0) / (double) x.size();
    const double my = std::accumulate (y.begin(), y.end(), 0.0) / (double) y.size();
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return -60.0 / (sxy / sxx);
}

struct DecayCase
{
    const char* name;
    int type;
    float decay;
};

void PrintTo (const DecayCase& c, std::ostream* os) { *os << c.name; }

class ReverbDecay : public testing::TestWithParam<DecayCase> {};

TEST_P (ReverbDecay, TailBelowOneKilohertzFallsBySixtyDecibelsInTheDecayTime)
{
    // The line gains set the decay; the damping (and the interpolation of the
    // modulated reads) make the highs die sooner, as in a real room, so the
    // decay time is measured on the band below 1 kHz. The modulation lengthens
    // the lines by 1..2.5 % on average.
    const auto& c = GetParam();
    const auto fx = reverbSettings (c.type, c.decay);
    auto reverb = settledReverb (fx);
    const auto out = run (*reverb, impulse ((int) ((0.2 + 0.75 * c.decay) * kRate), 0.5f), fx);
    EXPECT_NEAR (measuredT60 (band (out, 1000.0), 5.0, 40.0), 1.02 * c.decay, 0.06 * c.decay);
}

INSTANTIATE_TEST_SUITE_P (Reverb, ReverbDecay,
                          testing::Values (DecayCase { "SpringShort", Reverb::spring, 0.3f },
                                           DecayCase { "SpringMedium", Reverb::spring, 2.2f },
                                           DecayCase { "PlateShort", Reverb::plate, 0.3f },
                                           DecayCase { "PlateMedium", Reverb::plate, 2.2f },
                                           DecayCase { "HallMedium", Reverb::hall, 2.2f },
                                           DecayCase { "HallLongest", Reverb::hall, 12.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Reverb, DarkToneMakesTheHighsDieSooner)
{
    // Tone 0 damps each line at 1200 Hz, tone 1 near the top of the band:
    // every pass through a line then takes several dB off the top octaves, so
    // above 5 kHz the dark tail is much shorter, while the lows still last.
    auto tail = [] (float tone) {
        auto fx = reverbSettings (Reverb::plate, 2.2f);
        fx.tone = tone;
        auto reverb = settledReverb (fx);
        return run (*reverb, impulse ((int) (2.0 * kRate), 0.5f), fx);
    };
    const auto dark = tail (0.0f), bright = tail (1.0f);
    const double darkHigh = measuredT60 (band (dark, -5000.0), 5.0, 40.0);
    const double brightHigh = measuredT60 (band (bright, -5000.0), 5.0, 40.0);
    EXPECT_LT (darkHigh, 0.2 * brightHigh);
    EXPECT_GT (measuredT60 (band (dark, 300.0), 5.0, 40.0), 0.8 * 2.2);
}

TEST (Reverb, WidthScalesTheSideSignalAndZeroIsExactlyMono)
{
    // The same input with widths 1, 0.5 and 0: the mid signal stays, the side
    // signal scales with the width, and width 0 leaves two identical channels.
    const int n = (int) (1.5 * kRate);
    const Stereo input = noise (n, 0.3f);
    const auto mid = [] (const Stereo& s, size_t i) { return 0.5 * (s.l[i] + s.r[i]); };
    const auto side = [] (const Stereo& s, size_t i) { return 0.5 * (s.l[i] - s.r[i]); };

    Stereo full;
    for (const float width : { 1.0f, 0.5f, 0.0f })
    {
        SCOPED_TRACE (testing::Message() << "width " << width);
        auto fx = reverbSettings (Reverb::hall, 2.2f);
        fx.width = width;
        auto reverb = settledReverb (fx);
        const auto out = run (*reverb, input.l, fx);
        if (width == 1.0f)
        {
            full = out;
            double midEnergy = 0.0, sideEnergy = 0.0;
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                midEnergy += mid (out, i) * mid (out, i);
                sideEnergy += side (out, i) * side (out, i);
            }
            // The two sides come from different lines and diffusers: a wide image.
            EXPECT_GT (sideEnergy, 0.5 * midEnergy);
            continue;
        }
        double worstMid = 0.0, worstSide = 0.0;
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            worstMid = std::max (worstMid, std::abs (mid (out, i) - mid (full, i)));
            worstSide = std::max (worstSide, std::abs (side (out, i) - width * side (full, i)));
        }
        EXPECT_LT (worstMid, 1.0e-6);
        EXPECT_LT (worstSide, 1.0e-6);
        if (width == 0.0f)
        {
            EXPECT_EQ (out.l, out.r);
        }
    }
}

TEST (Reverb, PredelayMovesTheOnset)
{
    // Nothing comes out before the predelay plus the shortest line (minus the
    // reach of the interpolation), and the onset moves with the predelay.
    auto onset = [] (float predelay) {
        auto fx = reverbSettings (Reverb::spring, 1.0f);
        fx.predelay = predelay;
        auto reverb = settledReverb (fx);
        const auto out = run (*reverb, impulse ((int) (0.4 * kRate), 0.5f), fx);
        for (int i = 0; i < out.size(); ++i)
            if (out.l[(size_t) i] != 0.0f || out.r[(size_t) i] != 0.0f)
                return i;
        return -1;
    };
    const double shortestLine = 31.3 * 0.32 * 0.001 * kRate;
    const int early = onset (0.0f), late = onset (0.1f);
    EXPECT_GE (early, (int) shortestLine - 2);
    EXPECT_LE (early, (int) shortestLine + 40); // plus at most twice the modulation depth
    EXPECT_NEAR (late - early, 0.1 * kRate - 1.0, 3.0);
}

/** The reverb as an insert for the shared fade check: the send is the mono
    sum, and the reverb is added into the two channels. */
struct ReverbInsert
{
    Reverb reverb;
    std::vector<float> send = std::vector<float> ((size_t) kBlock);

    void process (float* left, float* right, int n, const dsp::Reverb::Settings& fx)
    {
        for (int i = 0; i < n; ++i)
            send[(size_t) i] = 0.5f * (left[i] + right[i]);
        reverb.process (send.data(), left, right, n, fx);
    }
};

TEST (Reverb, SwitchingOffFadesOutThenTheNetworkStartsEmpty)
{
    // From a mix of 0.2 the fade takes under 0.1 s (0.002 of the distance per sample).
    EXPECT_LT (samplesToSilentMix (0.2, 0.002), 0.1 * 44100.0);
    for (const int type : { Reverb::spring, Reverb::hall })
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        auto insert = std::make_unique<ReverbInsert>();
        insert->reverb.prepare (kRate, kBlock);
        auto on = reverbSettings (type, 12.0f);
        on.mix = 0.2f;
        auto off = on;
        off.on = false;
        expectFadeOutThenCleanRestart (*insert, on, off, 0.2, 0.002);
    }
}

TEST (Reverb, StaysFiniteAndBoundedAtExtremeSettings)
{
    for (const int type : { 0, 1, 2, 5 }) // SPRING, PLATE, HALL; 5 is clamped to HALL
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        auto fx = reverbSettings (type, 12.0f);
        fx.predelay = 0.2f;
        fx.width = 1.0f;
        Reverb reverb;
        reverb.prepare (kRate, kBlock);
        const int n = (int) (3.0 * kRate);
        const Stereo loud = noise (n, 4.0f);
        Stereo out (n);
        {
            AllocationScope allocations;
            for (int pos = 0; pos < n; pos += kBlock)
                reverb.process (loud.l.data() + pos, out.l.data() + pos, out.r.data() + pos, std::min (kBlock, n - pos), fx);
            EXPECT_EQ (allocations.count(), 0u) << "the audio path allocated";
        }
        bool finite = false;
        const float top = peak (out, finite);
        EXPECT_TRUE (finite);
        // Every line holds at most 1 after its saturation; four lines make an output.
        EXPECT_LT (top, 2.5f);
        EXPECT_GT (top, 0.3f);
    }
}

// The sound of each type at a typical factory setting, pinned: the octave
// bands of its impulse response and of a held chord through it, and its decay
// times. The reference numbers were measured on the reverb as first voiced
// (per-sample cubic reads of the modulated lines), by this very test: a failure
// prints the measured row, which becomes the new reference only when the
// sound is meant to change. 0.5 dB per band and 5 % on a decay time are
// below what can be heard in a reverb tail, and far below what a wrong
// interpolation, damping or line gain gives (several dB in the top octaves,
// tens of per cent on the decay).

constexpr int kBands = 9;
// Octave bands: centres 1 kHz x 2^k, edges half an octave either side.
constexpr double kBandCentre[kBands] { 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };
using Bands = std::array<double, kBands>;

/** Mean power of each octave band in x[from, from + 2^order) (zero-padded
    past the end), optionally Hann-windowed, in dB: from one FFT, by Parseval
    the band's sum of squared magnitudes over the size times the window's energy. */
Bands octaveBandsDb (const std::vector<float>& x, int from, int order, bool hann)
{
    const int size = 1 << order;
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    double windowEnergy = 0.0;
    for (int i = 0; i < size; ++i)
    {
        const double w = hann ? 0.5 - 0.5 * std::cos (2.0 * kPi * i / size) : 1.0;
        windowEnergy += w * w;
        if (from + i < (int) x.size())
            data[(size_t) i] = (float) (w * x[(size_t) (from + i)]);
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    Bands bands {};
    for (int b = 0; b < kBands; ++b)
    {
        const auto bin = [size] (double hz) { return (int) std::ceil (hz * size / kRate); };
        double e = 0.0;
        for (int k = bin (kBandCentre[b] / std::sqrt (2.0)); k < bin (kBandCentre[b] * std::sqrt (2.0)); ++k)
            e += (double) data[(size_t) k] * data[(size_t) k];
        bands[(size_t) b] = 10.0 * std::log10 (e / (size * windowEnergy) + 1.0e-30);
    }
    return bands;
}

/** Seconds to fall by 60 dB, from the Schroeder backward integral of the
    energy of both channels: the line fitted to it between -5 and -35 dB. */
double schroederT60 (const Stereo& s)
{
    std::vector<double> remaining ((size_t) s.size());
    double sum = 0.0;
    for (int i = s.size() - 1; i >= 0; --i)
    {
        sum += (double) s.l[(size_t) i] * s.l[(size_t) i] + (double) s.r[(size_t) i] * s.r[(size_t) i];
        remaining[(size_t) i] = sum;
    }
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const double level = 10.0 * std::log10 (remaining[i] / sum + 1.0e-300);
        if (level > -5.0 || level < -35.0)
            continue;
        const double t = (double) i / kRate;
        n += 1.0, sx += t, sy += level, sxx += t * t, sxy += t * level;
    }
    if (n < 4.0)
        return 0.0;
    return -60.0 * (n * sxx - sx * sx) / (n * sxy - sx * sy);
}

/** A held chord of six notes, C2 C3 G3 E4 C5 G5, each with partials of
    amplitude 0.02 / h up to the 40th or 18 kHz, so that every octave band
    carries some: 216 sines, -27 dB RMS, a typical send. */
std::vector<float> heldChord (int n)
{
    constexpr double kNotes[] { 65.406, 130.813, 195.998, 329.628, 523.251, 783.991 };
    std::vector<double> sum ((size_t) n, 0.0);
    int note = 0;
    for (const double f0 : kNotes)
    {
        ++note;
        for (int h = 1; h <= 40 && h * f0 < 18000.0; ++h)
        {
            // The partial as a rotating phasor; the phases differ so the peaks do not line up.
            std::complex<double> z = std::polar (0.02 / h, 0.7 * h * note);
            const std::complex<double> step = std::polar (1.0, 2.0 * kPi * h * f0 / kRate);
            for (auto& v : sum)
            {
                v += z.imag();
                z *= step;
            }
        }
    }
    return std::vector<float> (sum.begin(), sum.end());
}

struct PinnedSound
{
    const char* name;
    int type;
    float decay, predelay; // seconds
    Bands impulseLeft, impulseRight; // dB per octave band, 62.5 Hz .. 16 kHz
    Bands chordLeft, chordRight;
    double t60, t60Below500, t60Above4k; // seconds: broadband, and through 4th-order filters
};

void PrintTo (const PinnedSound& c, std::ostream* os) { *os << c.name; }

/** The measured row, in the table's own form. */
void printRow (const PinnedSound& c, const Bands* bands, const double* t60s)
{
    std::printf ("    { \"%s\", Reverb::%s, %.1ff, %.3ff,\n", c.name, c.type == Reverb::spring ? "spring" : c.type == Reverb::plate ? "plate" : "hall",
                 (double) c.decay, (double) c.predelay);
    for (int k = 0; k < 4; ++k)
    {
        std::printf ("      {");
        for (int b = 0; b < kBands; ++b)
            std::printf (" %.2f%s", bands[k][(size_t) b], b + 1 < kBands ? "," : " },\n");
    }
    std::printf ("      %.3f, %.3f, %.3f },\n", t60s[0], t60s[1], t60s[2]);
}

class ReverbPinnedSound : public testing::TestWithParam<PinnedSound> {};

TEST_P (ReverbPinnedSound, BandsAndDecayTimesStayAsRecorded)
{
    const auto& c = GetParam();
    auto fx = reverbSettings (c.type, c.decay);
    fx.predelay = c.predelay;
    fx.tone = 0.55f;

    // (a) An impulse, long enough for the tail to fall by over 100 dB.
    const int irOrder = 18; // 5.5 s
    const auto ir = run (*settledReverb (fx), impulse (1 << irOrder, 0.5f), fx);
    // (b) The chord held for 3 s, measured over its last 1.4 s.
    const int chordFrom = (int) (1.5 * kRate), chordOrder = 16;
    const auto held = run (*settledReverb (fx), heldChord (chordFrom + (1 << chordOrder)), fx);

    const Bands measured[4] { octaveBandsDb (ir.l, 0, irOrder, false), octaveBandsDb (ir.r, 0, irOrder, false),
                              octaveBandsDb (held.l, chordFrom, chordOrder, true), octaveBandsDb (held.r, chordFrom, chordOrder, true) };
    const Bands* pinned[4] { &c.impulseLeft, &c.impulseRight, &c.chordLeft, &c.chordRight };
    const char* what[4] { "impulse left", "impulse right", "chord left", "chord right" };
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < kBands; ++b)
            EXPECT_NEAR (measured[k][(size_t) b], (*pinned[k])[(size_t) b], 0.5) << what[k] << ", band " << kBandCentre[b] << " Hz";

    // (c) Decay times of the impulse response.
    const double t60s[3] { schroederT60 (ir), schroederT60 (band (ir, 500.0)), schroederT60 (band (ir, -4000.0)) };
    const double pinnedT60s[3] { c.t60, c.t60Below500, c.t60Above4k };
    const char* range[3] { "broadband", "below 500 Hz", "above 4 kHz" };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (t60s[k], pinnedT60s[k], 0.05 * pinnedT60s[k]) << "T60 " << range[k];

    if (HasFailure())
        printRow (c, measured, t60s);
}

// Tone 0.55, width 1, mix 1; decay and predelay as the factory set uses them.
// Band levels: mean power in dB over the analysed span, the impulse's 5.5 s
// unwindowed and the chord's 1.4 s Hann-windowed; decay times in seconds.
// Measured on the reverb with per-sample modulation and cubic reads.
INSTANTIATE_TEST_SUITE_P (Reverb, ReverbPinnedSound,
                          testing::Values (
    PinnedSound { "Spring", Reverb::spring, 1.5f, 0.010f,
      { -106.20, -91.96, -83.68, -79.43, -77.52, -72.69, -74.87, -86.52, -105.90 },
      { -109.41, -92.03, -84.01, -80.27, -77.55, -72.68, -75.20, -86.95, -105.57 },
      { -65.08, -47.13, -39.07, -32.68, -41.10, -33.38, -45.73, -64.26, -88.63 },
      { -65.40, -42.08, -34.97, -31.21, -39.09, -36.53, -46.06, -64.49, -89.07 },
      1.270, 1.522, 0.628 },
    PinnedSound { "Plate", Reverb::plate, 2.0f, 0.015f,
      { -86.66, -86.51, -83.42, -82.43, -78.71, -76.95, -77.34, -78.65, -81.44 },
      { -91.03, -89.22, -84.02, -82.41, -78.74, -77.17, -76.93, -78.35, -81.31 },
      { -49.46, -45.77, -41.49, -35.83, -40.30, -40.39, -49.47, -56.63, -66.60 },
      { -47.38, -50.45, -37.02, -34.70, -39.94, -43.98, -49.40, -56.74, -66.96 },
      1.792, 2.012, 0.740 },
    PinnedSound { "Hall", Reverb::hall, 3.0f, 0.025f,
      { -90.51, -87.88, -84.87, -83.00, -79.67, -77.74, -77.19, -78.85, -81.46 },
      { -93.00, -87.96, -85.04, -81.89, -79.71, -77.79, -77.56, -78.81, -80.82 },
      { -49.14, -33.26, -38.00, -39.00, -41.30, -42.46, -49.97, -57.19, -66.87 },
      { -54.61, -36.47, -31.84, -42.23, -40.82, -42.28, -50.20, -56.91, -66.85 },
      2.676, 3.010, 1.228 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Reverb, HowTheHostCutsTheBlocksDoesNotChangeTheSound)
{
    // The same noise burst and tail, once in blocks of 256 and once in blocks
    // of every awkward size (single samples, odd, just under and over powers
    // of two, longer than the prepared block).
    for (const int type : { Reverb::spring, Reverb::plate, Reverb::hall })
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        auto fx = reverbSettings (type, 2.0f);
        fx.predelay = 0.0123f;
        fx.tone = 0.55f;
        const int n = (int) (1.0 * kRate);
        auto input = noise ((int) (0.1 * kRate), 0.3f).l;
        input.resize ((size_t) n);

        const auto steady = run (*settledReverb (fx), input, fx);

        auto reverb = settledReverb (fx);
        Stereo ragged (n);
        constexpr int kSizes[] { 1, 7, 31, 32, 33, 3, 100, 255, 257, 1, 600, 17, 64, 2 };
        for (int pos = 0, k = 0; pos < n; ++k)
        {
            const int len = std::min (kSizes[k % std::size (kSizes)], n - pos);
            reverb->process (input.data() + pos, ragged.l.data() + pos, ragged.r.data() + pos, len, fx);
            pos += len;
        }
        float worst = 0.0f;
        for (size_t i = 0; i < (size_t) n; ++i)
            worst = std::max ({ worst, std::abs (ragged.l[i] - steady.l[i]), std::abs (ragged.r[i] - steady.r[i]) });
        EXPECT_LT (worst, 1.0e-6f);
    }
}

} // namespace
} // namespace sv::test
