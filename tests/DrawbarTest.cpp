// DRAWBAR organ: drawbar levels and footages, foldback, free-running wheels,
// single-trigger percussion, the 1' giving way to the percussion, level
// smoothing, release, extremes and allocation, measured on rendered signals.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Rigs.h"
#include "SignalAnalysis.h"
#include "dsp/engine/Voice.h"
#include "model/Params.h"

namespace sv::dsp
{
namespace
{

using test::dB;
using test::fitAmplitude;
using test::midiToHz;
using test::zeroCrossingHz;

constexpr float kOrganGain = 0.08f;

/** Level of drawbar setting d: 3 dB per step, 0 dB at 8, silent at 0. */
double drawbarGain (int d) { return d < 1 ? 0.0 : std::pow (10.0, (d - 8) * 0.15); }

/** Voices of one part playing the organ together on a shared clock, as the engine runs them. */
struct Organ
{
    static constexpr int kVoices = 6;

    explicit Organ (float rate = 48000.0f) : snapshot (Snapshot::defaults())
    {
        context.voiceRate = rate;
        for (int i = 0; i < kVoices; ++i)
            voices[(size_t) i].prepare (rate, 0x51ED270Bu + 0x9E3779B1u * (uint32_t) i, 4096);
        set (local::engine, (float) kDrawbar);
        set (local::db_leak, 0.0f);
        set (local::db_click, 0.0f);
        registration ({ 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    }

    void set (int localRow, float value) { snapshot.values[(size_t) localRow] = value; }

    void registration (std::array<int, 9> bars)
    {
        for (int k = 0; k < 9; ++k)
            set (local::db_16 + k, (float) bars[(size_t) k]);
    }

    Voice& play (int note, bool firstKey = true)
    {
        Voice& v = voices[(size_t) (next++ % kVoices)];
        v.start (0, kDrawbar, note, 1.0f, ++serial, snapshot, context, firstKey);
        return v;
    }

    /** Renders every active voice into its own buffer, in engine-sized runs on the shared clock. */
    std::vector<std::vector<float>> renderEach (int samples)
    {
        std::vector<std::vector<float>> out (kVoices, std::vector<float> ((size_t) samples, 0.0f));
        for (int pos = 0; pos < samples; pos += kMaxRunLength)
        {
            const int len = std::min (kMaxRunLength, samples - pos);
            for (int i = 0; i < kVoices; ++i)
                if (voices[(size_t) i].active)
                    voices[(size_t) i].render (out[(size_t) i].data() + pos, len, snapshot, context);
            context.clock += len;
        }
        return out;
    }

    std::vector<float> render (int samples)
    {
        std::vector<float> sum ((size_t) samples, 0.0f);
        for (const auto& x : renderEach (samples))
            for (size_t n = 0; n < x.size(); ++n)
                sum[n] += x[n];
        return sum;
    }

    std::vector<float> renderSeconds (double seconds) { return render ((int) std::lround (seconds * rate())); }

    /** The sum of every active voice, rendered in runs of the given lengths
        (1 .. kMaxRunLength), taken in turn. */
    std::vector<float> renderInRuns (int samples, const std::vector<int>& lengths)
    {
        std::vector<float> sum ((size_t) samples, 0.0f);
        for (int pos = 0, run = 0; pos < samples; ++run)
        {
            const int len = std::min (lengths[(size_t) run % lengths.size()], samples - pos);
            for (auto& v : voices)
                if (v.active)
                    v.render (sum.data() + pos, len, snapshot, context);
            context.clock += len;
            pos += len;
        }
        return sum;
    }

    double rate() const { return context.voiceRate; }

    std::array<Voice, kVoices> voices;
    Snapshot snapshot;
    VoiceContext context;
    uint64_t serial = 0;
    int next = 0;
};

//==============================================================================
TEST (DrawbarLevels, ThreeDecibelsPerStepFromEightAndOneIs21dBBelowEight)
{
    double atEight = 0.0, atOne = 0.0;
    for (int d = 8; d >= 0; --d)
    {
        Organ organ;
        organ.registration ({ 0, 0, d, 0, 0, 0, 0, 0, 0 });
        organ.play (69);
        const auto x = organ.renderSeconds (0.25);
        const double a = fitAmplitude (x, 960, 9600, 440.0, organ.rate());
        if (d == 0)
        {
            EXPECT_LT (a, 1e-7) << "a drawbar at 0 is silent";
            continue;
        }
        EXPECT_NEAR (a, kOrganGain * drawbarGain (d), kOrganGain * drawbarGain (d) * 2e-3) << "setting " << d;
        if (d == 8)
            atEight = a;
        if (d == 1)
            atOne = a;
    }
    EXPECT_NEAR (dB (atOne / atEight), -21.0, 0.02);
}

//==============================================================================
struct FootageCase
{
    const char* what;
    float rate;
    int note;
    float bend;     // part bend at note start, semitones
    int drawbar;    // 0 = 16' ... 8 = 1'
    double ratio;   // expected sounding ratio to the note frequency
};

TEST (DrawbarFootage, WheelsSoundAtTheirFootagesFoldedBelow5900Hz)
{
    const FootageCase cases[] = {
        { "16' at middle C", 48000, 60, 0, 0, 0.5 },
        { "5 1/3'", 48000, 60, 0, 1, 1.4983071 },
        { "8'", 48000, 60, 0, 2, 1.0 },
        { "4'", 48000, 60, 0, 3, 2.0 },
        { "2 2/3'", 48000, 60, 0, 4, 2.9966142 },
        { "2'", 48000, 60, 0, 5, 4.0 },
        { "1 3/5'", 48000, 60, 0, 6, 5.0396843 },
        { "1 1/3'", 48000, 60, 0, 7, 5.9932284 },
        { "1' at middle C (2093 Hz, below foldback)", 48000, 60, 0, 8, 8.0 },
        // C7 = 2093 Hz: 4' (4186 Hz) stays, everything above 5900 Hz repeats lower octaves.
        { "4' at C7 stays", 48000, 96, 0, 3, 2.0 },
        { "2 2/3' at C7 folds once", 48000, 96, 0, 4, 2.9966142 / 2 },
        { "2' at C7 folds once", 48000, 96, 0, 5, 2.0 },
        { "1 3/5' at C7 folds once", 48000, 96, 0, 6, 5.0396843 / 2 },
        { "1 1/3' at C7 folds twice", 48000, 96, 0, 7, 5.9932284 / 4 },
        { "1' at C7 folds twice", 48000, 96, 0, 8, 2.0 },
        { "8' at G9 folds twice", 48000, 127, 0, 2, 0.25 },
        // The generator has no wheels below C2: the 16' of lower notes plays the note itself.
        { "16' at B1 sounds at the note's pitch", 48000, 35, 0, 0, 1.0 },
        { "16' at C2 is the sub-octave", 48000, 36, 0, 0, 0.5 },
        // G9 bent up an octave (25 kHz): the 16' stops at two octaves down even above 5900 Hz.
        { "16' never below 0.25", 192000, 127, 12, 0, 0.25 },
    };

    for (const auto& c : cases)
    {
        Organ organ (c.rate);
        std::array<int, 9> bars {};
        bars[(size_t) c.drawbar] = 8;
        organ.registration (bars);
        organ.context.bendSemitones[0] = c.bend;
        organ.play (c.note);
        const auto x = organ.renderSeconds (0.6);
        const double expected = midiToHz (c.note + c.bend) * c.ratio;
        EXPECT_NEAR (zeroCrossingHz (x, c.rate, (size_t) (0.01 * c.rate)), expected, expected * 2e-5) << c.what;
        EXPECT_NEAR (fitAmplitude (x, (int) (0.01 * c.rate), (int) (0.5 * c.rate), expected, c.rate), kOrganGain, 2e-4)
            << c.what;
    }
}

TEST (DrawbarFootage, PitchBendRetunesEveryWheelWithoutRestartingIt)
{
    Organ organ;
    organ.registration ({ 0, 0, 8, 0, 0, 0, 0, 8, 0 }); // 8' and 1 1/3'
    organ.play (57);
    auto x = organ.renderSeconds (0.1);
    organ.context.bendSemitones[0] = 2.0f;
    const auto bent = organ.renderSeconds (0.3);

    // The join stays as smooth as the wave itself: no restart of the phases.
    const double maxSlope = kOrganGain * 2 * M_PI * (midiToHz (59) + midiToHz (59) * 5.9932284) / organ.rate();
    const size_t join = x.size();
    x.insert (x.end(), bent.begin(), bent.end());
    for (size_t n = join - 64; n < join + 64; ++n)
        ASSERT_LE (std::abs (x[n] - x[n - 1]), maxSlope * 1.05) << "sample " << n;

    // Both wheels moved up by the bend.
    const int from = (int) join + 480;
    const int len = (int) (0.25 * organ.rate());
    EXPECT_NEAR (fitAmplitude (x, from, len, midiToHz (59), organ.rate()), kOrganGain, 1e-4);
    EXPECT_NEAR (fitAmplitude (x, from, len, midiToHz (59) * 5.9932284, organ.rate()), kOrganGain, 1e-4);
}

//==============================================================================
TEST (DrawbarSignal, OutputIsTheWheelSumOnTheSharedClockOnceTheContactsClose)
{
    // Default registration 888000000 with its leakage and key click, started deep into the clock.
    Organ organ;
    organ.snapshot = Snapshot::defaults();
    organ.set (local::engine, (float) kDrawbar);
    const double clockAtStart = 987654321.0;
    organ.context.clock = clockAtStart;
    const double rate = organ.rate();
    Voice& v = organ.play (60);
    const auto x = organ.renderSeconds (0.2);

    // Leakage wheels: whole semitones in the three-octave span around the note (then folded).
    for (int k = 9; k <= 10; ++k)
    {
        const double semis = 12.0 * std::log2 (v.bank.ratio[k]) + 5.0;
        EXPECT_NEAR (semis, std::round (semis), 1e-3) << "leakage wheel " << k;
        EXPECT_TRUE (semis > -0.5 && semis < 31.5) << "leakage wheel " << k;
    }

    const double ratios[11] { 0.5, 1.4983071, 1.0, 2.0, 2.9966142, 4.0, 5.0396843, 5.9932284, 8.0, v.bank.ratio[9], v.bank.ratio[10] };
    const double levels[11] { 1, 1, 1, 0, 0, 0, 0, 0, 0, 0.2 * 0.02, 0.2 * 0.02 };
    EXPECT_NEAR (v.frequency, midiToHz (60), 1e-3);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR (v.bank.ratio[k], ratios[k], 1e-6) << "wheel " << k;

    auto ideal = [&] (int n)
    {
        double sum = 0.0;
        for (int k = 0; k < 11; ++k)
        {
            // The wheel frequency exactly as the voice holds it: deep into the clock
            // a last-bit difference would already shift the phase.
            const double fk = (double) (v.frequency * v.bank.ratio[k]);
            const double cycles = fk * clockAtStart / rate;
            const double phase = 2 * M_PI * (cycles - std::floor (cycles)) + 2 * M_PI * fk * (n + 1) / rate;
            sum += levels[k] * std::sin (phase);
        }
        return kOrganGain * sum;
    };

    // Contacts close within 3.5 ms x 0.4, fade in within 1.7 ms; the click lasts 2.5 ms.
    const int settled = (int) (0.004 * rate);
    double worst = 0.0;
    for (int n = settled; n < (int) x.size(); ++n)
        worst = std::max (worst, std::abs (x[(size_t) n] - ideal (n)));
    EXPECT_LT (worst, 2e-5);

    // Before that the key click and the staggered contacts make the onset differ.
    double onset = 0.0;
    for (int n = 0; n < settled; ++n)
        onset = std::max (onset, std::abs (x[(size_t) n] - ideal (n)));
    EXPECT_GT (onset, 1e-3);
}

TEST (DrawbarSignal, AnySplitIntoRunsGivesTheSameSound)
{
    // Blocks and events cut the runs anywhere: a chord with percussion,
    // leakage and key click in full runs and in runs of every length 1..32.
    std::vector<int> everyLength;
    for (int len = 1; len <= kMaxRunLength; ++len)
        everyLength.push_back (len);

    std::vector<float> rendered[2];
    for (int split = 0; split < 2; ++split)
    {
        Organ organ;
        organ.registration ({ 8, 0, 8, 0, 0, 5, 0, 3, 0 });
        organ.set (local::db_perc, 2.0f);
        organ.set (local::db_leak, 1.0f);
        organ.set (local::db_click, 1.0f);
        organ.context.clock = 123456789.0;
        organ.play (55);
        organ.play (62, false);
        organ.play (79, false);
        rendered[split] = organ.renderInRuns ((int) (0.5 * organ.rate()),
                                              split == 0 ? std::vector<int> { kMaxRunLength } : everyLength);
    }

    double worst = 0.0, peak = 0.0;
    for (size_t n = 0; n < rendered[0].size(); ++n)
    {
        worst = std::max (worst, (double) std::abs (rendered[0][n] - rendered[1][n]));
        peak = std::max (peak, (double) std::abs (rendered[0][n]));
    }
    EXPECT_GT (peak, 0.2);
    EXPECT_LT (worst, 1e-5);
}

//==============================================================================
TEST (DrawbarTonewheels, VoicesOfTheSameNoteAreInPhaseWhenStartedApart)
{
    for (const double clockAtStart : { 0.0, 3.0e9 })
    {
        Organ organ;
        organ.registration ({ 8, 8, 8, 8, 8, 8, 8, 0, 0 });
        organ.context.clock = clockAtStart;
        organ.play (48);
        organ.renderSeconds (0.25);
        organ.play (48);
        const auto each = organ.renderEach ((int) (0.1 * organ.rate()));

        // After the second voice's contacts have faded in, both voices read the same wheels.
        double worst = 0.0, peak = 0.0;
        for (size_t n = 480; n < each[0].size(); ++n)
        {
            worst = std::max (worst, (double) std::abs (each[0][n] - each[1][n]));
            peak = std::max (peak, (double) std::abs (each[0][n]));
        }
        EXPECT_GT (peak, 0.1);
        EXPECT_LT (worst, 1e-4) << "clock " << clockAtStart;
    }
}

TEST (DrawbarTonewheels, AWheelHeldForMinutesStaysOnTheSharedClockAtFullLevel)
{
    // The same note again after two minutes takes its wheels' phases straight
    // from the clock, so any drift of the held voice's wheels in phase or in
    // level shows as a difference between the two. Note 84 puts the upper
    // footages near the generator's 5900 Hz top, its fastest wheels.
    Organ organ;
    organ.registration ({ 8, 8, 8, 8, 8, 8, 8, 8, 8 });
    organ.context.clock = 1.0e9;
    organ.play (84);
    for (int second = 0; second < 120; ++second)
        organ.renderSeconds (1.0);
    organ.play (84);
    const auto each = organ.renderEach ((int) (0.05 * organ.rate()));

    double worst = 0.0, peak = 0.0;
    for (size_t n = 480; n < each[0].size(); ++n)
    {
        worst = std::max (worst, (double) std::abs (each[0][n] - each[1][n]));
        peak = std::max (peak, (double) std::abs (each[0][n]));
    }
    EXPECT_GT (peak, 0.2);
    EXPECT_LT (worst, 1e-5);
}

TEST (DrawbarTonewheels, LayeredPartsOnTheOrganStartTheirWheelsInPhase)
{
    test::EngineRig rig;
    rig.set (row::kb_mode, 1); // LAYER
    for (int part = 0; part < 2; ++part)
    {
        rig.setPart (part, local::engine, (float) kDrawbar);
        rig.setPart (part, local::db_leak, 0.0f);
    }
    rig.render (1000); // the wheels' clock has moved on
    rig.send (test::noteOn (60), 37);

    const Voice* layer[2] {};
    for (int i = 0; i < Engine::kNumVoices; ++i)
        if (const Voice& v = rig.engine->voice (i); v.active)
            layer[v.part] = &v;
    ASSERT_TRUE (layer[0] != nullptr && layer[1] != nullptr);
    for (int k = 0; k < 9; ++k)
    {
        const auto& a = layer[0]->bank.partials[(size_t) k];
        const auto& b = layer[1]->bank.partials[(size_t) k];
        EXPECT_NEAR (a.re, b.re, 1e-6) << "wheel " << k;
        EXPECT_NEAR (a.im, b.im, 1e-6) << "wheel " << k;
    }
    // And not merely both at zero phase: the shared clock had advanced.
    EXPECT_GT (std::abs (layer[0]->bank.partials[2].im), 1e-3);
}

//==============================================================================
struct PercussionCase
{
    int perc;       // 1 2ND, 2 3RD
    int decay;      // 0 FAST, 1 SLOW
    int volume;     // 0 SOFT, 1 NORMAL
    double ratio;
    double seconds; // 60 dB decay time
    double level;
};

TEST (DrawbarPercussion, HarmonicPitchLevelAndDecayFollowTheSwitches)
{
    const PercussionCase cases[] = {
        { 1, 0, 1, 2.0, 0.28, 0.9 },
        { 2, 0, 1, 2.9966142, 0.28, 0.9 },
        { 1, 1, 1, 2.0, 1.1, 0.9 },
        { 2, 1, 0, 2.9966142, 1.1, 0.45 },
    };
    for (const auto& c : cases)
    {
        const std::string what = "perc " + std::to_string (c.perc) + " decay " + std::to_string (c.decay)
                                 + " volume " + std::to_string (c.volume);
        Organ organ;
        organ.set (local::db_perc, (float) c.perc);
        organ.set (local::db_percdecay, (float) c.decay);
        organ.set (local::db_percvol, (float) c.volume);
        organ.play (60); // all drawbars down: only the percussion sounds
        const auto x = organ.renderSeconds (0.3);
        const double rate = organ.rate();
        const double hz = midiToHz (60) * c.ratio;

        EXPECT_NEAR (zeroCrossingHz (x, rate, 0, 4800), hz, hz * 1e-4) << what;

        const int len = 480;
        const int t1 = 960, t2 = 9600;
        const double a1 = fitAmplitude (x, t1, len, hz, rate);
        const double a2 = fitAmplitude (x, t2, len, hz, rate);
        const double perSample = std::exp (-6.9077554 / (rate * c.seconds));
        const double atT1 = kOrganGain * c.level * std::pow (perSample, t1 + len / 2.0);
        EXPECT_NEAR (a1, atT1, atT1 * 0.01) << what;
        EXPECT_NEAR (dB (a2 / a1), -60.0 * (t2 - t1) / (rate * c.seconds), 0.05) << what;
    }
}

TEST (DrawbarPercussion, VolumeSwitchReachesASoundingNoteAtTheNextRun)
{
    Organ organ;
    organ.set (local::db_perc, 1.0f);
    organ.set (local::db_percdecay, 1.0f);
    organ.set (local::db_percvol, 1.0f);
    organ.play (60);
    const double hz = midiToHz (60) * 2.0;
    const auto before = organ.render (3200);
    organ.set (local::db_percvol, 0.0f); // NORMAL -> SOFT
    const auto after = organ.render (3200);
    const double a0 = fitAmplitude (before, 3200 - 256, 256, hz, organ.rate());
    const double a1 = fitAmplitude (after, 0, 256, hz, organ.rate());
    const double slowDecay = -60.0 * 256 / (organ.rate() * 1.1); // the windows lie 256 samples apart
    EXPECT_NEAR (dB (a1 / a0), dB (0.45 / 0.9) + slowDecay, 0.05);
}

/** The voice that the engine started for a key on a part, or nullptr. */
const Voice* voiceFor (const test::EngineRig& rig, int key, int part = 0)
{
    for (int i = 0; i < Engine::kNumVoices; ++i)
    {
        const auto& v = rig.engine->voice (i);
        if (v.active && ! v.killed && v.part == part && rig.engine->keyOfVoice (i) == key)
            return &v;
    }
    return nullptr;
}

TEST (DrawbarPercussion, SingleTriggerOnlyTheFirstKeyOfALegatoPhraseStrikes)
{
    test::EngineRig rig;
    rig.setPart (0, local::engine, (float) kDrawbar);
    rig.setPart (0, local::db_8, 0.0f);  // every drawbar down: a voice sounds only by its percussion
    rig.setPart (0, local::db_16, 0.0f);
    rig.setPart (0, local::db_513, 0.0f);
    rig.setPart (0, local::db_leak, 0.0f);
    rig.setPart (0, local::db_click, 0.0f);
    rig.setPart (0, local::db_perc, 1.0f);

    auto percussionOf = [&] (int key)
    {
        const Voice* v = voiceFor (rig, key);
        return v != nullptr ? v->level : -1.0f;
    };
    const float struck = kOrganGain * 0.9f * 0.5f; // the percussion 10 ms after its strike is above this

    rig.send (test::noteOn (60), 480);
    EXPECT_GT (percussionOf (60), struck) << "first key";

    rig.send (test::noteOn (64), 480);
    EXPECT_EQ (percussionOf (64), 0.0f) << "second key while the first is held";

    rig.send (test::noteOff (60), 480);
    rig.send (test::noteOn (67), 480);
    EXPECT_EQ (percussionOf (67), 0.0f) << "a key is still held (64)";

    rig.send (test::noteOff (64), 480);
    rig.send (test::noteOff (67), 4800);
    rig.send (test::noteOn (72), 480);
    EXPECT_GT (percussionOf (72), struck) << "after every key was up";

    // Keys of the other part do not hold the percussion back.
    rig.send (test::noteOff (72), 4800);
    rig.set (row::kb_mode, 2); // SPLIT at the default split point
    const int split = (int) rig.snapshot[row::kb_split];
    rig.send (test::noteOn (split - 5), 480);
    rig.send (test::noteOn (split + 7), 480);
    EXPECT_GT (percussionOf (split + 7), struck) << "a lower-part key is held";
}

//==============================================================================
TEST (DrawbarOneFoot, SilentWhilePercussionIsOnAndBackOnTheNextRunWhenOff)
{
    Organ organ;
    organ.registration ({ 0, 0, 0, 0, 0, 0, 0, 0, 8 }); // the 1' alone
    organ.set (local::db_perc, 2.0f);
    const double rate = organ.rate();
    const double oneFoot = midiToHz (55) * 8.0;

    // A struck note: the percussion (3rd harmonic) sounds, and the 1' adds nothing to it.
    Organ withoutOneFoot;
    withoutOneFoot.set (local::db_perc, 2.0f);
    organ.play (55, true);
    withoutOneFoot.play (55, true);
    const auto struck = organ.render (4800);
    EXPECT_GT (fitAmplitude (struck, 0, 480, midiToHz (55) * 2.9966142, rate), 0.05);
    EXPECT_EQ (struck, withoutOneFoot.render (4800));

    // A legato note: no percussion, and still no 1'.
    Organ legato;
    legato.registration ({ 0, 0, 0, 0, 0, 0, 0, 0, 8 });
    legato.set (local::db_perc, 2.0f);
    legato.play (55, false);
    EXPECT_EQ (test::peakOf (legato.render (4800)), 0.0f);

    legato.set (local::db_perc, 0.0f);
    const auto off = legato.render (kMaxRunLength * 40);

    // Back on the very next run, at the first smoothing step, then the full level.
    double previous = 0.0;
    for (int run = 0; run < 40; ++run)
    {
        const double a = fitAmplitude (off, run * kMaxRunLength, kMaxRunLength, oneFoot, rate);
        const double expected = kOrganGain * (1.0 - std::pow (0.8, run + 1));
        ASSERT_NEAR (a, expected, 2e-4) << "run " << run;
        ASSERT_GT (a, previous);
        previous = a;
    }
}

//==============================================================================
TEST (DrawbarSmoothing, ADrawbarMovedDuringAChordGlidesByOneFifthPerRun)
{
    // Three renders of the same chord on the same clock: the drawbar at 8, at 2,
    // and moved from 8 to 2 while the chord is held. The organ is linear in its
    // levels, so each run of the moved render is B + alpha (A - B).
    auto chord = [] (int from, int to)
    {
        Organ organ;
        organ.registration ({ 6, 0, from, 0, 0, 0, 0, 0, 0 });
        for (int note : { 60, 64, 67 })
            organ.play (note, false);
        auto x = organ.renderSeconds (0.05);
        organ.set (local::db_8, (float) to);
        const auto tail = organ.render (kMaxRunLength * 40);
        x.insert (x.end(), tail.begin(), tail.end());
        return x;
    };
    const auto a = chord (8, 8);
    const auto b = chord (2, 2);
    const auto m = chord (8, 2);
    const size_t change = (size_t) std::lround (0.05 * 48000.0);

    ASSERT_EQ (m.size(), a.size());
    for (size_t n = 0; n < change; ++n)
        ASSERT_EQ (m[n], a[n]) << "before the move";

    double previous = 1.0;
    for (int run = 0; run < 40; ++run)
    {
        double num = 0.0, den = 0.0;
        for (size_t n = change + (size_t) (run * kMaxRunLength); n < change + (size_t) ((run + 1) * kMaxRunLength); ++n)
        {
            num += (double) (m[n] - b[n]) * (a[n] - b[n]);
            den += (double) (a[n] - b[n]) * (a[n] - b[n]);
        }
        const double alpha = num / den;
        ASSERT_NEAR (alpha, std::pow (0.8, run + 1), 2e-3) << "run " << run;
        ASSERT_GE (alpha, previous - 0.2 * previous - 2e-3) << "no step larger than a fifth of the way, run " << run;
        previous = alpha;
    }
    EXPECT_LT (previous, 0.01);
}

//==============================================================================
struct ReleaseCase
{
    float release;
    double seconds; // length of the linear fade
};

TEST (DrawbarRelease, LinearFadeOfFiveMillisecondsScaledByReleaseAtLeastTwo)
{
    const ReleaseCase cases[] = { { 0.0f, 0.005 }, { 1.0f, 0.040 }, { -1.0f / 3.0f, 0.0025 }, { -1.0f, 0.002 } };
    for (const auto& c : cases)
    {
        // The same held note twice on the same clock; one of them is released.
        auto play = [&c] (bool release, bool& activeAfter)
        {
            Organ organ;
            organ.registration ({ 0, 0, 8, 0, 0, 0, 0, 0, 0 });
            organ.set (local::release, c.release);
            Voice& v = organ.play (69);

            // A held organ note never ends by itself, even with every drawbar down.
            organ.renderSeconds (0.1);
            organ.set (local::db_8, 0.0f);
            organ.renderSeconds (0.5);
            EXPECT_TRUE (v.active) << "held note, release " << c.release;
            organ.set (local::db_8, 8.0f);
            organ.renderSeconds (0.1);

            if (release)
                v.release (organ.snapshot);
            auto x = organ.renderSeconds (0.1);
            activeAfter = v.active;
            return x;
        };
        bool held = false, released = true;
        const auto ref = play (false, held);
        const auto x = play (true, released);
        EXPECT_TRUE (held);
        EXPECT_FALSE (released) << "release " << c.release;

        const double fade = c.seconds * 48000.0;
        int last = -1;
        for (int n = 0; n < (int) x.size(); ++n)
        {
            if (x[(size_t) n] != 0.0f)
                last = n;
            if (n < fade - 2 && std::abs (ref[(size_t) n]) > 0.02f)
            {
                ASSERT_NEAR (x[(size_t) n] / ref[(size_t) n], 1.0 - (n + 1) / fade, 2e-3)
                    << "linear fade, release " << c.release << " sample " << n;
            }
        }
        EXPECT_NEAR (last, fade, 2.0) << "release " << c.release;
    }
}

TEST (DrawbarRelease, KeyOffClickFollowsTheClickSetting)
{
    for (const float click : { 0.0f, 1.0f })
    {
        Organ organ;
        organ.set (local::db_click, click);
        organ.set (local::release, 1.0f); // 40 ms fade: the click sits at its start
        Voice& v = organ.play (60);       // every drawbar down
        organ.renderSeconds (0.05);
        v.release (organ.snapshot);
        const auto x = organ.render ((int) (0.002 * organ.rate()));
        const float peak = test::peakOf (x);
        if (click == 0.0f)
            EXPECT_EQ (peak, 0.0f);
        else
            EXPECT_GT (peak, 0.002f);
    }
}

//==============================================================================
TEST (DrawbarExtremes, EverythingAtItsEndsStaysFiniteAndBounded)
{
    for (const float rate : { 44100.0f, 192000.0f })
    {
        for (const int note : { 0, 24, 127 })
        {
            for (const float bend : { -12.0f, 12.0f })
            {
                Organ organ (rate);
                organ.registration ({ 8, 8, 8, 8, 8, 8, 8, 8, 8 });
                organ.set (local::db_leak, 1.0f);
                organ.set (local::db_click, 1.0f);
                organ.set (local::db_perc, 2.0f);
                organ.set (local::db_percvol, 1.0f);
                organ.set (local::db_percdecay, 1.0f);
                organ.set (local::release, 1.0f);
                organ.context.bendSemitones[0] = bend;
                organ.context.clock = 1.0e12;
                Voice& v = organ.play (note);
                auto x = organ.renderSeconds (0.05);
                organ.context.bendSemitones[0] = -bend;
                organ.registration ({ 0, 8, 0, 8, 0, 8, 0, 8, 0 });
                const auto held = organ.renderSeconds (0.05);
                v.release (organ.snapshot);
                const auto tail = organ.renderSeconds (0.06);
                x.insert (x.end(), held.begin(), held.end());
                x.insert (x.end(), tail.begin(), tail.end());

                // Nine wheels at full level, two leakage wheels, percussion and the clicks.
                for (size_t n = 0; n < x.size(); ++n)
                    ASSERT_TRUE (std::isfinite (x[n]) && std::abs (x[n]) < 1.0f)
                        << "rate " << rate << " note " << note << " bend " << bend << " sample " << n;
                EXPECT_FALSE (v.active);
            }
        }
    }
}

TEST (DrawbarAllocation, PlayingAndRegisteringTheOrganNeverAllocates)
{
    test::EngineRig rig (48000.0, 256, true);
    rig.set (row::kb_mode, 1.0f); // LAYER: two organ voices per key
    for (int part = 0; part < 2; ++part)
        rig.setPart (part, local::engine, (float) kDrawbar);
    Engine& engine = *rig.engine;
    Snapshot& snapshot = rig.snapshot;

    std::vector<float> left (256), right (256);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    const HostInfo host;
    engine.process (left.data(), right.data(), 256, midi, snapshot, host);

    test::AllocationScope scope;
    for (int b = 0; b < 300; ++b)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b * 5) % 60, (juce::uint8) 100), b % 256);
        if (b > 20)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + ((b - 20) * 5) % 60), (b * 7) % 256);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 311) % 16384), 17);
        snapshot.values[(size_t) local::db_4] = (float) (b % 9);
        snapshot.values[(size_t) local::db_perc] = (float) ((b / 10) % 3);
        snapshot.values[(size_t) local::db_percvol] = (float) ((b / 7) % 2);
        engine.process (left.data(), right.data(), 256, midi, snapshot, host);
    }
    EXPECT_EQ (scope.count(), 0u);
}

} // namespace
} // namespace sv::dsp
