// CLAV: the plucked string's pitch across the keyboard and at the delay
// line's limit, the pickups' weighting of the harmonics, the mute, and the
// release thump, measured on rendered signals against the model's formulas.

#include "ModelTestSupport.h"

namespace sv::test::model
{
namespace
{

using sv::kClav;

/** The string's period in samples: one period of the note, limited by the delay line. */
double loopLengthFor (double hz, double rate)
{
    return std::clamp (rate / hz, 4.0, (double) (delayLineSizeFor ((float) rate) - 1 - 8));
}

//==============================================================================
struct PitchCase
{
    int note;
    float rate;
};

TEST (ClavPitch, FundamentalFollowsTheNoteAndStopsAtTheDelayLinesLimit)
{
    // The lowest notes cannot get a longer loop than the delay line holds
    // (mask - 8 samples); they all play at that longest loop's pitch.
    const PitchCase cases[] = {
        { 0, 48000.0f }, { 12, 44100.0f }, { 17, 96000.0f }, { 21, 48000.0f }, { 28, 44100.0f },
        { 36, 48000.0f }, { 48, 44100.0f }, { 60, 96000.0f }, { 72, 48000.0f }, { 84, 44100.0f },
        { 96, 48000.0f }, { 108, 96000.0f }, { 108, 44100.0f },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig (c.rate);
        rig.set (local::cl_decay, 1.0f);
        rig.set (local::cl_pickup, 1.0f); // BRIDGE: strong fundamental at every pitch
        rig.start (kClav, c.note);
        const auto x = rig.render (1.2);

        // A loop of only ten-odd samples (the top notes at 44.1 and 48 kHz) runs a
        // few cents sharp: the first-order allpass's delay falls off at high frequencies.
        const double loop = loopLengthFor (midiToHz (c.note), c.rate);
        const double expected = c.rate / loop;
        const double measured = peakFrequency (x, c.rate, 0.1, 1.2, expected * 0.94, expected * 1.06);
        EXPECT_NEAR (cents (measured, expected), 0.0, loop < 16.0 ? 8.0 : 2.0) << "note " << c.note << " rate " << c.rate;
        if (c.note < 20)
        {
            EXPECT_LT (expected, midiToHz (21) * 0.9) << "note " << c.note << " rate " << c.rate;
            EXPECT_GT (expected, 21.0) << "note " << c.note << " rate " << c.rate;
        }
    }
}

TEST (ClavPitch, BendRetunesTheStringWhileItRings)
{
    VoiceRig rig;
    rig.set (local::cl_decay, 1.0f);
    rig.set (local::cl_pickup, 1.0f);
    rig.start (kClav, 48);
    rig.render (0.2);
    rig.context.bendSemitones[0] = -2.0f;
    const auto x = rig.render (0.6);
    const double expected = midiToHz (46);
    EXPECT_NEAR (cents (peakFrequency (x, 48000, 0.05, 0.6, expected * 0.95, expected * 1.05), expected), 0.0, 3.0);
    EXPECT_GT (peakIn (x, 48000, 0.5, 0.6), 0.02f);
}

//==============================================================================
TEST (ClavPickups, EachSettingWeightsTheHarmonicsByItsCombFilter)
{
    // The four settings read the same string (same seed, same settings), so
    // harmonic h of setting A over harmonic h of BRIDGE is |H_A(h)| / |H_bridge(h)|,
    // with each pickup a difference of the newest loop sample and one m samples older:
    //   neck N = 1 - z^-mn (mn = (int)(0.5 L)), bridge B = 1 - z^-mb (mb = (int)(0.14 L)),
    //   NECK = N, BRIDGE = 1.6 B, BOTH = 0.6 (N + B), OUT OF PHASE = 0.9 (N - B).
    // Two notes: 110 Hz (L = 436.4, mn = 218, mb = 61) and 1047 Hz (L = 45.9, mn = 22, mb = 6).
    const double rate = 48000.0;
    for (const int note : { 45, 84 })
    {
        const double loop = loopLengthFor (midiToHz (note), rate);
        const double f0 = rate / loop;
        const int mn = (int) (0.5 * loop), mb = (int) (0.14 * loop);

        std::vector<float> out[4];
        for (int setting = 0; setting < 4; ++setting)
        {
            VoiceRig rig ((float) rate);
            rig.set (local::cl_decay, 1.0f);
            rig.set (local::cl_bright, 1.0f);
            rig.set (local::cl_pickup, (float) setting);
            rig.start (kClav, note);
            out[setting] = rig.render (0.6);
        }

        auto response = [&] (int setting, double hz)
        {
            const std::complex<double> n = 1.0 - std::polar (1.0, -2.0 * M_PI * hz * mn / rate);
            const std::complex<double> b = 1.0 - std::polar (1.0, -2.0 * M_PI * hz * mb / rate);
            switch (setting)
            {
                case 0: return std::abs (n);
                case 1: return std::abs (1.6 * b);
                case 2: return std::abs (0.6 * (n + b));
                default: return std::abs (0.9 * (n - b));
            }
        };

        for (int h = 1; h <= 6; ++h)
        {
            const double hz = peakFrequency (out[1], rate, 0.05, 0.6, (h - 0.1) * f0, (h + 0.1) * f0);
            const double reference = toneMagnitude (out[1], rate, hz, 0.05, 0.6);
            for (int setting : { 0, 2, 3 })
            {
                const double measured = toneMagnitude (out[setting], rate, hz, 0.05, 0.6) / reference;
                const double expected = response (setting, hz) / response (1, hz);
                EXPECT_NEAR (measured, expected, 0.004 + 0.005 * expected) << "note " << note << " setting " << setting << " harmonic " << h;
            }
        }

        // On a long string the neck pickup sits half a period back: the even harmonics nearly vanish.
        if (note == 45)
        {
            for (int h : { 2, 4 })
                EXPECT_LT (toneMagnitude (out[0], rate, h * f0, 0.05, 0.6), 0.05 * toneMagnitude (out[0], rate, (h - 1) * f0, 0.05, 0.6))
                    << "harmonic " << h;
        }
    }
}

//==============================================================================
struct DecayCase
{
    float mute, decay, bright;
    int note;
};

TEST (ClavDecay, MuteDecayAndBrightnessSetHowFastEachHarmonicDies)
{
    // Every pass round the loop scales the string by the loop gain, which sets a
    // 60 dB fall in max((1 - 0.8 mute) x 0.78^((note - 48) / 12) x (0.6 + 5 decay), 0.02) s,
    // and by the loss filter (1 - b) + b z^-1 with b = 0.25 mute + 0.08 + (1 - bright) x 0.35
    // x (1.2 - 0.4 velGain): the mute shortens the note and dulls it.
    const DecayCase cases[] = {
        { 0.0f, 0.5f, 0.6f, 60 }, { 1.0f, 0.5f, 0.6f, 60 }, { 1.0f, 1.0f, 0.0f, 72 }, { 0.0f, 1.0f, 1.0f, 72 },
        { 0.5f, 0.2f, 0.3f, 48 }, { 0.0f, 0.0f, 0.6f, 84 }, { 1.0f, 1.0f, 1.0f, 72 },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        VoiceRig rig ((float) rate);
        rig.set (local::velocity, 0.0f); // velGain 1
        rig.set (local::cl_mute, c.mute);
        rig.set (local::cl_decay, c.decay);
        rig.set (local::cl_bright, c.bright);
        rig.set (local::cl_pickup, 1.0f);
        rig.start (kClav, c.note);
        const double seconds = std::max ((1.0 - 0.8 * c.mute) * std::pow (0.78, (c.note - 48) / 12.0) * (0.6 + 5.0 * c.decay), 0.02);
        const double blend = 0.25 * c.mute + 0.08 + (1.0 - c.bright) * 0.35 * 0.8;
        const double loop = loopLengthFor (midiToHz (c.note), rate), f0 = rate / loop;
        const double span = 0.3 * seconds, window = std::max (0.1 * seconds, 8.0 / f0), a = 0.02;
        const auto x = rig.render (a + span + window + 0.01);

        for (int h : { 1, 6 })
        {
            const double w = 2.0 * M_PI * h * f0 / rate;
            const double lossPerPass = -dB (std::abs ((1.0 - blend) + blend * std::polar (1.0, -w)));
            const double expected = 60.0 * span / seconds + lossPerPass * span * f0;
            const double hz = peakFrequency (x, rate, a, a + window, (h - 0.2) * f0, (h + 0.2) * f0);
            const double drop = dB (toneMagnitude (x, rate, hz, a, a + window) / toneMagnitude (x, rate, hz, a + span, a + span + window));
            EXPECT_NEAR (drop, expected, 0.1 + 0.005 * expected)
                << "mute " << c.mute << " decay " << c.decay << " bright " << c.bright << " note " << c.note << " harmonic " << h;
        }
    }
}

//==============================================================================
TEST (ClavRelease, ThePadDampsTheStringWithinFiftyMillisecondsTimesTheReleaseScale)
{
    // After the key comes up every pass loses 60 dB x (period / (0.05 x 2^(3 release)) s).
    // Compared over a whole number of periods, as the loss comes once per pass.
    const double rate = 48000.0;
    for (float release : { 0.0f, 1.0f, -0.5f })
    {
        const double seconds = 0.05 * std::pow (2.0, 3.0 * release);
        VoiceRig rig ((float) rate);
        rig.set (local::cl_decay, 1.0f);
        rig.set (local::cl_bright, 1.0f);
        rig.set (local::cl_keyoff, 0.0f);
        rig.set (local::cl_pickup, 1.0f);
        rig.set (local::release, release);
        rig.start (kClav, 69);
        rig.render (0.1);
        rig.voice.release (rig.snapshot);
        const auto x = rig.render (seconds + 0.01);

        const double period = loopLengthFor (midiToHz (69), rate) / rate;
        const int passes = (int) std::lround (0.6 * seconds / period);
        const double window = 2.0 * period, b = passes * period;
        const double drop = dB (toneMagnitude (x, rate, 1.0 / period, 0.0, window) / toneMagnitude (x, rate, 1.0 / period, b, b + window));
        EXPECT_NEAR (drop, 60.0 * b / seconds, 1.0) << "release " << release;
    }
}

TEST (ClavRelease, TheThumpSoundsInFullBeforeTheVoiceIsFreed)
{
    // A short, heavily muted note that has died away when the key comes up,
    // 45 ms into the silence rule's 50 ms wait: the voice must stay until the pad's
    // half-sine thump has gone through the string. With the string otherwise
    // silent and the neck pickup 0.5 L (> the thump) behind, the output is
    // 0.7 x the thump: a half-sine of amplitude 0.7 x 0.3 x keyoff x velGain.
    for (float rate : { 48000.0f, 96000.0f })
    {
        VoiceRig rig (rate);
        rig.set (local::velocity, 0.0f); // velGain 1
        rig.set (local::cl_mute, 1.0f);
        rig.set (local::cl_decay, 0.0f);
        rig.set (local::cl_keyoff, 1.0f);
        rig.set (local::cl_pickup, 0.0f);
        rig.start (kClav, 36);

        // Render until the note has been quiet for 45 ms.
        std::vector<float> run (dsp::kMaxRunLength);
        int quietRuns = 0, runs = 0;
        while (quietRuns * dsp::kMaxRunLength < (int) (0.045 * rate) && runs < (int) (5.0 * rate / 32))
        {
            rig.voice.render (run.data(), dsp::kMaxRunLength, rig.snapshot, rig.context);
            quietRuns = rig.voice.level < 2e-5f ? quietRuns + 1 : 0;
            ++runs;
        }
        ASSERT_TRUE (rig.voice.active);
        rig.voice.release (rig.snapshot);

        const int thump = std::max ((int) (rate * 0.0015f), 1);
        const auto x = rig.renderSamples (thump + 64);
        EXPECT_TRUE (rig.voice.active) << rate;
        EXPECT_NEAR (peakIn (x, rate, 0.0, 1.0), 0.7 * 0.3, 0.01) << rate;
        const int peakAt = (int) (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin());
        EXPECT_NEAR (peakAt, thump / 2, 2) << rate;
        EXPECT_LT (x[(size_t) peakAt], 0.0f) << "the pad pushes the string down";

        // Then the silence rule takes its 50 ms from the end of the thump, not from before it.
        const double more = rig.renderUntilInactive (1.0);
        EXPECT_FALSE (rig.voice.active);
        EXPECT_GT (more, 0.04) << rate;
    }
}

//==============================================================================
TEST (ClavString, HowTheRunsAreCutLeavesTheSoundUnchanged)
{
    // The string goes round in chunks of at most one loop delay and works a
    // full run's samples side by side, while a run of one sample takes the
    // loop sample by sample. Runs of 32, runs of one and runs of uneven
    // lengths must sound the same, for loops longer than a run and for the
    // top notes' loops of a few samples, through a release and its thump.
    // (Released while still loud: the silence rule counts runs, so runs of
    // one would free a quiet voice sooner.)
    struct Case
    {
        int note;
        float rate;
    };
    const Case cases[] = { { 40, 96000.0f }, { 84, 48000.0f }, { 100, 96000.0f }, { 112, 96000.0f },
                           { 120, 44100.0f }, { 127, 48000.0f } };
    const int uneven[] = { 1, 7, 32, 13, 3, 32, 32, 5, 31, 2, 17 };
    enum Cut { kWhole, kSingle, kUneven };

    for (const auto& c : cases)
    {
        const auto play = [&] (Cut cut)
        {
            VoiceRig rig (c.rate);
            rig.set (local::cl_keyoff, 1.0f);
            rig.set (local::cl_decay, 1.0f);
            rig.set (local::cl_pickup, 2.0f); // BOTH: the neck's and the bridge's reads
            rig.start (kClav, c.note);
            const int total = (int) (0.1 * c.rate), releaseAt = (int) (0.06 * c.rate);
            std::vector<float> out ((size_t) total, 0.0f);
            bool released = false;
            for (int pos = 0, i = 0; pos < total;)
            {
                if (! released && pos == releaseAt)
                {
                    rig.voice.release (rig.snapshot);
                    released = true;
                }
                int len = cut == kWhole ? dsp::kMaxRunLength : cut == kSingle ? 1 : uneven[i++ % std::size (uneven)];
                len = std::min (len, (released ? total : releaseAt) - pos);
                rig.voice.render (out.data() + pos, len, rig.snapshot, rig.context);
                pos += len;
            }
            return out;
        };

        const auto whole = play (kWhole);
        const float peak = peakIn (whole, c.rate, 0.0, 0.1);
        ASSERT_GT (peak, 1.0e-3f) << "note " << c.note;
        for (const Cut cut : { kSingle, kUneven })
        {
            const auto other = play (cut);
            float worst = 0.0f;
            for (size_t k = 0; k < whole.size(); ++k)
                worst = std::max (worst, std::abs (whole[k] - other[k]));
            EXPECT_LT (worst, 1.0e-4f * peak) << "note " << c.note << " rate " << c.rate << " cut " << cut;
        }
    }
}

//==============================================================================
TEST (ClavEngine, PlaysWithoutAllocating)
{
    expectNoAllocationWhilePlaying (kClav, false);
    expectNoAllocationWhilePlaying (kClav, true);
}

TEST (ClavEngine, NotesDieAwayAndFreeTheirSlots)
{
    EngineRig rig;
    rig.setPart (0, local::engine, (float) kClav);
    const auto x = rig.render (4800, { { 0, noteOn (24) }, { 0, noteOn (60) }, { 0, noteOn (96) } });
    EXPECT_GT (peakOf (x), 0.01f);
    EXPECT_EQ (rig.activeSlots(), 3);
    rig.render (48000 * 8); // held, the strings still ring out and free their voices
    EXPECT_EQ (rig.activeSlots(), 0);
}

} // namespace
} // namespace sv::test::model
