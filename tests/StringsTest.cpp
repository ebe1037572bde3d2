// STRINGS: octave-exact oscillators, the swell, the tone filter, the release
// fade and the held note that never ends by itself, measured on rendered
// signals against the model's formulas.

#include "ModelTestSupport.h"

namespace sv::test::model
{
namespace
{

using sv::kStrings;

/** A string voice playing exactly 480 Hz (MIDI 69 with the master tuning at 480 Hz):
    the cello's period is then exactly 200 samples at 48 kHz. */
VoiceRig& at480Hz (VoiceRig& rig)
{
    rig.context.tuneRatio = 480.0f / 440.0f;
    rig.set (local::st_attack, 0.005f);
    rig.set (local::st_violin, 1.0f);
    rig.set (local::st_cello, 1.0f);
    rig.set (local::st_bright, 1.0f);
    rig.set (local::st_motion, 0.0f);
    return rig;
}

/** Largest |x[n + period] - x[n]| over [from, to) seconds, relative to the peak there. */
double periodicityError (const std::vector<float>& x, double rate, int period, double from, double to)
{
    double worst = 0.0;
    for (size_t i = (size_t) (from * rate); i + (size_t) period < (size_t) (to * rate); ++i)
        worst = std::max (worst, (double) std::abs (x[i + (size_t) period] - x[i]));
    return worst / peakIn (x, rate, from, to);
}

//==============================================================================
TEST (StringsOscillators, DetuneZeroGivesThreeExactlyOctaveRelatedOscillators)
{
    // Saws at f/2, f and 2f repeat together every cello period (2 sr / f = 200
    // samples) only when their ratios are exact; a shorter repeat (100 samples)
    // would mean the cello is missing.
    VoiceRig exact, detuned;
    at480Hz (exact).set (local::st_detune, 0.0f);
    at480Hz (detuned).set (local::st_detune, 1.0f);
    exact.start (kStrings, 69);
    detuned.start (kStrings, 69);
    const auto a = exact.render (0.5), b = detuned.render (0.5);

    EXPECT_LT (periodicityError (a, 48000, 200, 0.1, 0.5), 1e-3);
    EXPECT_GT (periodicityError (a, 48000, 100, 0.1, 0.5), 0.1);
    EXPECT_GT (periodicityError (b, 48000, 200, 0.1, 0.5), 0.05);

    // Each oscillator is where it belongs: the cello alone makes the odd multiples of f/2.
    for (double hz : { 240.0, 480.0, 960.0 })
        EXPECT_GT (toneMagnitude (a, 48000, hz, 0.1, 0.5), 0.02) << hz;
    VoiceRig noCello;
    at480Hz (noCello).set (local::st_detune, 0.0f);
    noCello.set (local::st_cello, 0.0f);
    noCello.start (kStrings, 69);
    const auto c = noCello.render (0.5);
    EXPECT_LT (toneMagnitude (c, 48000, 240.0, 0.1, 0.5), 1e-4);
    EXPECT_LT (periodicityError (c, 48000, 100, 0.1, 0.5), 1e-3);
}

TEST (StringsOscillators, DetuneSpreadsTheOscillatorsByAtMostSevenCents)
{
    // st_detune 1: each oscillator within +-0.07 semitone of its octave.
    for (uint32_t seed : { 1u, 77u, 12345u })
    {
        VoiceRig rig (48000.0f, seed);
        at480Hz (rig).set (local::st_detune, 1.0f);
        rig.set (local::st_violin, 0.0f);
        rig.set (local::st_cello, 0.0f);
        rig.start (kStrings, 69);
        const auto x = rig.render (1.0);
        const double measured = peakFrequency (x, 48000, 0.1, 1.0, 470.0, 490.0);
        EXPECT_LE (std::abs (cents (measured, 480.0)), 7.0 + 0.2) << seed;
    }
}

TEST (StringsOscillators, PitchBendMovesAllThreeAndKeepsThemInOctaves)
{
    VoiceRig rig;
    at480Hz (rig).set (local::st_detune, 0.0f);
    rig.start (kStrings, 69);
    rig.render (0.1);
    rig.context.bendSemitones[0] = 12.0f; // 960 Hz: the cello's period is 100 samples
    const auto x = rig.render (0.4);
    EXPECT_LT (periodicityError (x, 48000, 100, 0.05, 0.4), 1e-3);
    EXPECT_GT (periodicityError (x, 48000, 50, 0.05, 0.4), 0.1);
}

TEST (StringsOscillators, SawsAreBandLimited)
{
    // A 1700 Hz saw: its 28th and 29th harmonics (47.6 and 49.3 kHz) would fold
    // down to 400 and 1300 Hz, between the true harmonics. The polyBLEP keeps
    // those aliases far below the fundamental (a naive saw leaves them near -30 dB).
    VoiceRig rig;
    at480Hz (rig).set (local::st_detune, 0.0f);
    rig.context.tuneRatio = 1700.0f / 440.0f;
    rig.set (local::st_violin, 0.0f);
    rig.set (local::st_cello, 0.0f);
    rig.start (kStrings, 69);
    const auto x = rig.render (1.0);
    const double fundamental = toneMagnitude (x, 48000, 1700.0, 0.1, 1.0);
    for (double alias : { 400.0, 1300.0 })
        EXPECT_LT (dB (toneMagnitude (x, 48000, alias, 0.1, 1.0) / fundamental), -60.0) << alias;
}

//==============================================================================
TEST (StringsEnvelope, SwellAddsThePartAttackToTheStringAttack)
{
    struct Case
    {
        float swell, partAttack, seconds;
    };
    const Case cases[] = { { 0.5f, 0.001f, 0.5f }, { 0.2f, 0.3f, 0.5f }, { 0.05f, 0.0015f, 0.05f } };
    for (const auto& c : cases)
    {
        // The same note with a near-instant swell is the reference: the ratio is the ramp.
        VoiceRig ramped, instant;
        for (auto* rig : { &ramped, &instant })
            at480Hz (*rig).set (local::st_detune, 0.0f);
        ramped.set (local::st_attack, c.swell);
        ramped.set (local::attack, c.partAttack);
        instant.set (local::st_attack, 0.005f);
        ramped.start (kStrings, 69);
        instant.start (kStrings, 69);
        const auto a = ramped.render (c.seconds * 1.2), b = instant.render (c.seconds * 1.2);
        for (double t : { 0.25, 0.5, 0.75 })
        {
            const size_t i = (size_t) (t * c.seconds * 48000);
            const double around = peakIn (a, 48000, t * c.seconds - 0.005, t * c.seconds + 0.005)
                                  / peakIn (b, 48000, t * c.seconds - 0.005, t * c.seconds + 0.005);
            EXPECT_NEAR (around, t, 0.03 + 0.005 / c.seconds) << "swell " << c.swell << " part " << c.partAttack << " at " << i;
        }
        EXPECT_NEAR (peakIn (a, 48000, c.seconds * 1.05, c.seconds * 1.2) / peakIn (b, 48000, c.seconds * 1.05, c.seconds * 1.2), 1.0, 1e-3);
    }
}

struct FadeCase
{
    float fade, release;
};

TEST (StringsEnvelope, AnySplitIntoRunsGivesTheSameSound)
{
    // Blocks and events cut the runs anywhere: the swell, the filters and the
    // release fade carry over from run to run the same in full runs and in
    // runs of every length 1..32.
    std::vector<float> rendered[2];
    for (int split = 0; split < 2; ++split)
    {
        VoiceRig rig;
        at480Hz (rig).set (local::st_attack, 0.05f);
        rig.set (local::st_release, 0.1f);
        rig.start (kStrings, 57);
        auto& x = rendered[split];
        const int releaseAt = 4800, samples = 9600;
        x.assign ((size_t) samples, 0.0f);
        for (int pos = 0, run = 0; pos < samples; ++run)
        {
            if (pos == releaseAt)
                rig.voice.release (rig.snapshot);
            const int wanted = split == 0 ? dsp::kMaxRunLength : 1 + run % dsp::kMaxRunLength;
            const int len = std::min ({ wanted, samples - pos, pos < releaseAt ? releaseAt - pos : samples });
            rig.voice.render (x.data() + pos, len, rig.snapshot, rig.context);
            rig.context.clock += len;
            pos += len;
        }
    }

    double worst = 0.0;
    for (size_t i = 0; i < rendered[0].size(); ++i)
        worst = std::max (worst, (double) std::abs (rendered[0][i] - rendered[1][i]));
    const double peak = peakIn (rendered[0], 48000, 0.0, 0.2);
    // Each run forms the saws' phases from its start, so two splits differ by
    // a phase's last bit, which near a wrap is a few 1e-4 of the peak.
    EXPECT_GT (peak, 0.05);
    EXPECT_LT (worst / peak, 1e-3);
}

TEST (StringsEnvelope, AReleasedNoteFallsSixtyDecibelsInItsFadeTime)
{
    // st_release x 2^(3 x release) seconds for 60 dB, then the voice is freed.
    const FadeCase cases[] = { { 0.8f, 0.0f }, { 0.8f, 1.0f }, { 0.2f, -1.0f }, { 2.0f, 0.5f }, { 0.05f, -0.3f } };
    for (const auto& c : cases)
    {
        const double seconds = c.fade * std::pow (2.0, 3.0 * c.release);
        VoiceRig rig, twin; // the twin is held: the ratio of the two is the fade
        for (auto* r : { &rig, &twin })
        {
            at480Hz (*r).set (local::st_detune, 0.0f);
            r->set (local::st_release, c.fade);
            r->set (local::release, c.release);
            r->start (kStrings, 69);
            r->render (0.2);
        }
        rig.voice.release (rig.snapshot);
        const auto x = rig.render (0.8 * seconds), held = twin.render (0.8 * seconds);

        const double perSample = std::exp (-6.9077554 / (48000.0 * seconds));
        int checked = 0;
        for (size_t i = 0; i < x.size(); i += 7)
        {
            if (std::abs (held[i]) < 0.02f)
                continue;
            ASSERT_NEAR (x[i] / held[i], std::pow (perSample, (double) (i + 1)), 1e-3) << "fade " << c.fade << " release " << c.release << " sample " << i;
            ++checked;
        }
        EXPECT_GT (checked, 10);

        // Ends once the fade is 60 dB down and the output has been quiet for 50 ms.
        EXPECT_TRUE (rig.voice.active);
        const double more = rig.renderUntilInactive (60.0);
        EXPECT_FALSE (rig.voice.active);
        EXPECT_GT (0.8 * seconds + more, seconds) << "fade " << c.fade << " release " << c.release;
        EXPECT_LT (0.8 * seconds + more, 1.5 * seconds + 0.07) << "fade " << c.fade << " release " << c.release;
    }
}

TEST (StringsEnvelope, AQuietReleasedNoteLivesUntilItsFadeIsSixtyDecibelsDown)
{
    // A note so quiet that its output drops below the silence floor (2e-5) long
    // before its fade reaches -60 dB still keeps its voice until the fade has.
    const double seconds = 2.0;
    VoiceRig rig;
    rig.set (local::st_attack, 0.005f);
    rig.set (local::st_violin, 0.0f);
    rig.set (local::st_cello, 0.0f);
    rig.set (local::st_bright, 0.0f);
    rig.set (local::velocity, 1.0f);
    rig.set (local::st_release, (float) seconds);
    rig.start (kStrings, 127, 1.0f / 127.0f);
    const auto held = rig.render (0.2);
    ASSERT_LT (peakIn (held, 48000, 0.1, 0.2), 0.01f); // silent by -66 dB of fade
    rig.voice.release (rig.snapshot);
    rig.render (0.95 * seconds);
    EXPECT_TRUE (rig.voice.active);
    const double more = rig.renderUntilInactive (1.0);
    EXPECT_FALSE (rig.voice.active);
    EXPECT_NEAR (0.95 * seconds + more, seconds + 0.05, 0.01);
}

TEST (StringsEnvelope, HeldNotesNeverEndBySilence)
{
    // The quietest held note the machine can make (no violin or cello, a soft key
    // with full velocity response, the dullest tone, the lowest note) keeps its level.
    VoiceRig rig;
    rig.set (local::st_attack, 0.005f);
    rig.set (local::st_violin, 0.0f);
    rig.set (local::st_cello, 0.0f);
    rig.set (local::st_bright, 0.0f);
    rig.set (local::velocity, 1.0f);
    rig.start (kStrings, 0, 1.0f / 127.0f);
    const auto early = rig.render (1.0);
    rig.render (8.0);
    const auto late = rig.render (1.0);
    EXPECT_TRUE (rig.voice.active);
    EXPECT_NEAR (peakIn (late, 48000, 0.0, 1.0) / peakIn (early, 48000, 0.5, 1.0), 1.0, 0.02);
    EXPECT_GT (peakIn (late, 48000, 0.0, 1.0), 0.01f);

    // Through the engine: a held key still sounds after 10 s and ends once let go.
    EngineRig engine;
    engine.setPart (0, local::engine, (float) kStrings);
    engine.render (48000, { { 0, noteOn (48) } });
    engine.render (48000 * 10);
    EXPECT_EQ (engine.voiceState(), "U48");
    engine.render (48000 * 2, { { 0, noteOff (48) } }); // default fade 0.8 s
    EXPECT_EQ (engine.voiceState(), "");
}

//==============================================================================
TEST (StringsTone, BrightnessSetsTheLowPassAndMotionSweepsIt)
{
    // The unison saw alone through the tone filter, a one-pole low-pass at
    // 900 x 2^(4 bright) Hz, and the 95 Hz one-pole high-pass: harmonic levels are
    // the ideal saw's (2 / (pi h)) times both filters' magnitudes (the polyBLEP
    // takes a little more off the upper harmonics).
    const double rate = 48000.0;
    for (float bright : { 0.0f, 0.5f })
    {
        VoiceRig rig ((float) rate);
        at480Hz (rig).set (local::st_detune, 0.0f);
        rig.set (local::st_violin, 0.0f);
        rig.set (local::st_cello, 0.0f);
        rig.set (local::st_bright, bright);
        rig.set (local::velocity, 0.0f);
        rig.start (kStrings, 69);
        const auto x = rig.render (0.6);
        const double cutoff = 900.0 * std::pow (2.0, 4.0 * bright);
        const double c = 1.0 - std::exp (-2.0 * M_PI * cutoff / rate);
        const double hc = 1.0 - std::exp (-2.0 * M_PI * 95.0 / rate);
        for (int h : { 1, 3, 8 })
        {
            const double w = 2.0 * M_PI * 480.0 * h / rate;
            const std::complex<double> z = std::polar (1.0, -w);
            const std::complex<double> low = c / (1.0 - (1.0 - c) * z);
            const std::complex<double> high = 1.0 - hc / (1.0 - (1.0 - hc) * z);
            const double expected = 0.32 * 0.5 * 2.0 / (M_PI * h) * std::abs (low * high);
            EXPECT_NEAR (toneMagnitude (x, rate, 480.0 * h, 0.1, 0.6) / expected, 1.0, 0.005 + 0.003 * h) << "bright " << bright << " harmonic " << h;
        }
    }

    // Motion: the cutoff drifts by +-30 % x motion at 0.23 Hz; with motion 0 the tone is static.
    for (float motion : { 0.0f, 1.0f })
    {
        VoiceRig rig ((float) rate);
        at480Hz (rig).set (local::st_detune, 0.0f);
        rig.set (local::st_violin, 0.0f);
        rig.set (local::st_cello, 0.0f);
        rig.set (local::st_bright, 0.0f);
        rig.set (local::st_motion, motion);
        rig.start (kStrings, 69);
        const auto x = rig.render (4.4);
        double lo = 1e9, hi = 0.0;
        for (double t = 0.2; t < 4.3; t += 0.2)
        {
            const double m = toneMagnitude (x, rate, 480.0 * 8, t, t + 0.1);
            lo = std::min (lo, m);
            hi = std::max (hi, m);
        }
        if (motion == 0.0f)
            EXPECT_LT (dB (hi / lo), 0.05);
        else
            EXPECT_GT (dB (hi / lo), 3.0); // 0.7x to 1.3x the cutoff: about 5 dB at the 8th harmonic
    }
}

//==============================================================================
TEST (StringsEngine, PlaysWithoutAllocating)
{
    expectNoAllocationWhilePlaying (kStrings, false);
    expectNoAllocationWhilePlaying (kStrings, true);
}

} // namespace
} // namespace sv::test::model
