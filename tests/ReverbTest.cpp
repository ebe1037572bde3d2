// The reverb: the tail of an impulse decays by 60 dB in the decay time for
// every type (the line gains follow each type's line lengths); the width
// scales the side signal, so width 0 is exactly mono; the predelay moves the
// onset; extreme settings stay bounded; and switching off fades out to an
// exact bypass, after which the network starts empty.

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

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

} // namespace
} // namespace sv::test
