#pragma once

// Helpers shared by the tests of the global effect stages: deterministic
// test signals at one fixed rate, block-wise rendering, a stage's complex
// gain, and the fade-out / clean-restart check every stage must pass. The
// measurements come from SignalAnalysis.h.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "SignalAnalysis.h"

namespace sv::test::fx
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo (int n = 0) : l ((size_t) n, 0.0f), r ((size_t) n, 0.0f) {}
    int size() const { return (int) l.size(); }
};

/** Independent white noise on both channels, amplitude a, fixed seed. */
inline Stereo noise (int n, float a, uint32_t seed = 0x2545F491u)
{
    Stereo s (n);
    uint32_t x = seed;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (float) (x >> 8) * (2.0f / 16777216.0f) - 1.0f;
    };
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = a * next();
        s.r[(size_t) i] = a * next();
    }
    return s;
}

/** a sin(2 pi f i / rate) on both channels. */
inline Stereo sine (int n, double hz, double a)
{
    Stereo s (n);
    for (int i = 0; i < n; ++i)
        s.l[(size_t) i] = s.r[(size_t) i] = (float) (a * std::sin (2.0 * kPi * hz * i / kRate));
    return s;
}

/** One sample of the given amplitude, then n - 1 zeros: a mono send. */
inline std::vector<float> impulse (int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    x[0] = amplitude;
    return x;
}

/** Runs stage.process over io[from, from + count) in blocks of `block`. */
template <class Stage, class Settings>
void render (Stage& stage, Stereo& io, const Settings& fx, int from = 0, int count = -1, int block = kBlock)
{
    if (count < 0)
        count = io.size() - from;
    for (int done = 0; done < count; done += block)
    {
        const int n = std::min (block, count - done);
        stage.process (io.l.data() + from + done, io.r.data() + from + done, n, fx);
    }
}

/** For a stage that is linear in its input (its modulation does not depend on
    the signal): its complex gain, sample by sample, for a tone at hz on both
    channels. Two identical stages from makeStage() process cos and sin; by
    linearity their outputs combine into the response to exp(j w i), and
    dividing by exp(j w i) leaves the gain of that very sample, with no
    analysis window. */
template <class MakeStage, class Settings>
void complexGain (MakeStage makeStage, const Settings& fx, double hz, int n,
                  std::vector<std::complex<double>>& left, std::vector<std::complex<double>>& right)
{
    auto re = makeStage();
    auto im = makeStage();
    Stereo c (n), s (n);
    const double w = 2.0 * kPi * hz / kRate;
    for (int i = 0; i < n; ++i)
    {
        c.l[(size_t) i] = c.r[(size_t) i] = (float) std::cos (w * i);
        s.l[(size_t) i] = s.r[(size_t) i] = (float) std::sin (w * i);
    }
    render (*re, c, fx);
    render (*im, s, fx);
    left.resize ((size_t) n);
    right.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto rotation = std::polar (1.0, -w * i);
        left[(size_t) i] = std::complex<double> (c.l[(size_t) i], s.l[(size_t) i]) * rotation;
        right[(size_t) i] = std::complex<double> (c.r[(size_t) i], s.r[(size_t) i]) * rotation;
    }
}

/** Maximum |sample| over both channels, and whether every sample is finite. */
inline float peak (const Stereo& s, bool& finite)
{
    float p = 0.0f;
    finite = true;
    for (size_t i = 0; i < s.l.size(); ++i)
    {
        finite = finite && std::isfinite (s.l[i]) && std::isfinite (s.r[i]);
        p = std::max ({ p, std::abs (s.l[i]), std::abs (s.r[i]) });
    }
    return p;
}

/** Number of samples after which a mix starting at `from` and moving by `step`
    of the remaining distance per sample towards 0 is below 1e-4. */
inline int samplesToSilentMix (double from, double step)
{
    return (int) std::ceil (std::log (1.0e-4 / from) / std::log (1.0 - step));
}

/**
    The life of an effect switched off and on again, on a prepared stage:
    1. On, with loud noise, until the mix has settled.
    2. Off, with the noise going on: the effect fades with its mix smoothing
       (from `mixOn`, by `step` per sample) and from the first block after the
       mix fell below 1e-4 the signal passes bit-exactly, with no allocation.
    3. On again with silence: the stage must have cleared its memory when it
       faded out, so nothing of the old noise comes back.
*/
template <class Stage, class Settings>
void expectFadeOutThenCleanRestart (Stage& stage, const Settings& on, const Settings& off,
                                    double mixOn, double step)
{
    const int settle = (int) kRate;
    Stereo first = noise (settle, 0.5f, 0x1234567u);
    render (stage, first, on);

    const int fadeLength = (int) kRate;
    const Stereo input = noise (fadeLength, 0.5f, 0x7654321u);
    Stereo fading = input;
    {
        AllocationScope allocations;
        render (stage, fading, off);
        EXPECT_EQ (allocations.count(), 0u) << "the audio path allocated";
    }

    int lastChanged = -1;
    for (int i = 0; i < fadeLength; ++i)
        if (fading.l[(size_t) i] != input.l[(size_t) i] || fading.r[(size_t) i] != input.r[(size_t) i])
            lastChanged = i;

    // The mix crosses 1e-4 inside some block; that block is still processed.
    const int silentAt = samplesToSilentMix (mixOn, step);
    EXPECT_GE (lastChanged, silentAt - 2) << "faded out too soon";
    EXPECT_LT (lastChanged, silentAt + kBlock) << "not bypassed exactly after the fade";

    Stereo silence (settle);
    render (stage, silence, on);
    bool finite = false;
    EXPECT_EQ (peak (silence, finite), 0.0f) << "memory from before the fade-out came back";
}

} // namespace sv::test::fx
