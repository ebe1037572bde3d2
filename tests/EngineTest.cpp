// Keyboard logic of the engine: routing to the parts, retrigger, stealing,
// pedal and latch, split learning, controller messages, pitch bend, the
// modulation wheel's rotary override and the per-block effect settings.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"

namespace sv::test
{
namespace
{

using dsp::Engine;

// ---------------------------------------------------------------------------
// A table of keyboard scripts: settings, a list of actions (each followed by a
// short render), and the voices that must be left sounding.

enum class Act { On, Off, Cc, Latch, Learn, Cap, Panic, Raw };

// One keyboard action from the script table. What a and b hold depends on act: the key for On and
// Off, controller and value for Cc, 1 or 0 for Latch, the voice count for Cap, and key and
// velocity for Raw.
struct Step
{
    Act act;
    int a = 0;
    int b = 0;
};

// Each helper fills only the fields its action reads; the rest stay zero, so learn() and
// panicRequest() carry no arguments.
Step on (int key) { return { Act::On, key }; }
Step off (int key) { return { Act::Off, key }; }
Step control (int controller, int value) { return { Act::Cc, controller, value }; }
Step latch (bool down) { return { Act::Latch, down ? 1 : 0 }; }
Step learn() { return { Act::Learn }; }
Step cap (int voices) { return { Act::Cap, voices }; }
Step panicRequest() { return { Act::Panic }; }
Step rawNoteOn (int key, int velocity) { return { Act::Raw, key, velocity }; }

// One scripted case. The settings pairs are snapshot rows and values applied before the steps run.
// The expected text must match voiceState() exactly: entries sorted by part then key, separated by
// single spaces, and an empty string when nothing sounds.
struct KeyboardCase
{
    const char* name;
    std::vector<std::pair<int, float>> settings;
    std::vector<Step> steps;
    const char* expected; // active, not killed voices: U/L, key, r when released
};

// Rows used by the table. uPedal is a local offset used directly as a snapshot row, so it
// addresses part 0, the upper part, whose rows start at 0. lEngine adds kPartParams to reach part
// 1, the lower part.
constexpr int lOn = row::l_on;
constexpr int uPedal = local::pedal;
constexpr int lEngine = kPartParams + local::engine;

// Built once on first call as a function-local static and returned by reference, so the parameter
// generator reads a vector that outlives the test registration.
const std::vector<KeyboardCase>& keyboardCases()
{
    static const std::vector<KeyboardCase> cases {
        // Routing
        { "SingleUpperOnly", { { row::kb_mode, kSingle } }, { on (59) }, "U59" },
        { "LayerBothParts", { { row::kb_mode, kLayer } }, { on (59) }, "U59 L59" },
        { "LayerWithUpperOff", { { row::kb_mode, kLayer }, { row::u_on, 0 } }, { on (64) }, "L64" },
        { "SplitBelowPointIsLower", { { row::kb_mode, kSplit }, { row::kb_split, 60 } }, { on (59) }, "L59" },
        { "SplitAtPointIsUpper", { { row::kb_mode, kSplit }, { row::kb_split, 60 } }, { on (60) }, "U60" },
        { "SplitLowerOffIsSilentBelow", { { row::kb_mode, kSplit }, { row::kb_split, 60 }, { lOn, 0 } }, { on (59) }, "" },
        { "SplitLowerOffStillPlaysAbove", { { row::kb_mode, kSplit }, { row::kb_split, 60 }, { lOn, 0 } }, { on (60) }, "U60" },
        { "SinglePartsOffSilent", { { row::u_on, 0 } }, { on (60) }, "" },
        { "KeyAbove127Ignored", {}, { rawNoteOn (200, 100) }, "" },

        // Note off and retrigger
        { "NoteOffReleases", {}, { on (60), off (60) }, "U60r" },
        { "ZeroVelocityNoteOnIsNoteOff", {}, { on (60), rawNoteOn (60, 0) }, "U60r" },
        { "RetriggerReplacesTheVoice", {}, { on (60), on (60) }, "U60" },
        { "RetriggerReplacesAReleasedVoice", {}, { on (60), off (60), on (60) }, "U60" },
        { "RetriggerInLayerReplacesBoth", { { row::kb_mode, kLayer } }, { on (60), on (60) }, "U60 L60" },

        // Cap and stealing
        { "CapStealsTheOldestHeld", {}, { cap (4), on (60), on (62), on (64), on (65), on (67) }, "U62 U64 U65 U67" },
        { "CapStealsReleasedFirst", {}, { cap (4), on (60), on (62), on (64), on (65), off (62), on (67) }, "U60 U64 U65 U67" },
        // 64 is released first, but 62 is the older note.
        { "CapStealsOldestReleased", {}, { cap (4), on (60), on (62), on (64), on (65), off (64), off (62), on (67) }, "U60 U64r U65 U67" },
        { "RetriggerDoesNotCountAgainstCap", {}, { cap (4), on (60), on (62), on (64), on (65), on (65) }, "U60 U62 U64 U65" },
        { "CapBelowFourActsAsFour", {}, { cap (1), on (60), on (62), on (64), on (65) }, "U60 U62 U64 U65" },
        { "LayerCountsBothParts", { { row::kb_mode, kLayer } }, { cap (4), on (60), on (62), on (64) }, "U62 U64 L62 L64" },

        // Sustain pedal and latch
        { "PedalHoldsAReleasedKey", {}, { control (64, 127), on (60), off (60) }, "U60" },
        { "PedalUpReleasesOnlyUnheldKeys", {}, { on (60), on (64), control (64, 127), off (60), control (64, 0) }, "U60r U64" },
        { "PedalUpLaterReleasesHeldKey", {}, { control (64, 127), on (60), control (64, 0), off (60) }, "U60r" },
        { "PartWithoutPedalIgnoresIt", { { uPedal, 0 } }, { control (64, 127), on (60), off (60) }, "U60r" },
        { "PedalPerPart", { { row::kb_mode, kLayer }, { uPedal, 0 } }, { control (64, 127), on (60), off (60) }, "U60r L60" },
        { "PedalHeldKeyStruckAgain", {}, { control (64, 127), on (60), off (60), on (60), off (60), control (64, 0) }, "U60r" },
        { "LatchSurvivesPedalLift", {}, { latch (true), on (60), off (60), control (64, 127), control (64, 0) }, "U60" },
        { "LatchOffReleases", {}, { latch (true), on (60), off (60), latch (false) }, "U60r" },

        // Learn split
        { "LearnSplitPlaysNothing", {}, { learn(), on (50) }, "" },
        { "LearnSplitTakesOneKey", {}, { learn(), on (50), on (52) }, "U52" },

        // Channel mode messages
        { "AllNotesOffReleases", {}, { on (60), on (64), control (123, 0) }, "U60r U64r" },
        { "AllNotesOffForgetsPedal", {}, { control (64, 127), on (60), off (60), control (123, 0) }, "U60r" },
        { "AllSoundOffKills", {}, { on (60), on (64), control (120, 0) }, "" },
        { "PanicRequestKills", {}, { latch (true), on (60), off (60), panicRequest() }, "" },
    };
    return cases;
}

// Found by gtest through argument-dependent lookup in this namespace, so a failing case prints its
// name instead of a byte dump of the struct.
void PrintTo (const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class EngineKeyboardTable : public testing::TestWithParam<KeyboardCase>
{
};

TEST_P (EngineKeyboardTable, LeavesTheExpectedVoices)
{
    const auto& c = GetParam();
    EngineRig rig;
    // Applied before the case's own settings, so a case that sets lEngine itself still wins.
    rig.snapshot.values[(size_t) lEngine] = sv::kReed; // lower part as a piano that rings after release
    for (const auto& [index, value] : c.settings)
        rig.set (index, value);

    // Most actions render 64 samples through send. Learn and Cap only set a flag, which the engine
    // reads in the render of the following step. Latch and Panic render 64 samples themselves so
    // the flag is seen within a block.
    for (const auto& step : c.steps)
    {
        switch (step.act)
        {
            case Act::On:    rig.send (noteOn (step.a)); break;
            case Act::Off:   rig.send (noteOff (step.a)); break;
            case Act::Cc:    rig.send (cc (step.a, step.b)); break;
            case Act::Latch: rig.engine->sustainLatch = step.a != 0; rig.render (64); break;
            case Act::Learn: rig.engine->learnSplit = true; break;
            case Act::Cap:   rig.engine->voiceCap = step.a; break;
            case Act::Panic: rig.engine->panicRequested = true; rig.render (64); break;
            case Act::Raw:
            {
                // The three bytes are built by hand so that a key of 200 and a velocity of 0 reach
                // the engine exactly as written. Status 0x90 is a note-on on channel 1.
                const juce::uint8 bytes[3] { 0x90, (juce::uint8) step.a, (juce::uint8) step.b };
                rig.send (juce::MidiMessage (bytes, 3));
                break;
            }
        }
    }

    EXPECT_EQ (rig.voiceState(), c.expected);

    // The published count is the same set: active voices that are not being killed.
    int expectedCount = 0;
    // Every voice entry begins with exactly one U or L, and digits and the release mark never
    // match. For example, "U60r L60" counts 2.
    for (const char* p = c.expected; *p != 0; ++p)
        expectedCount += (*p == 'U' || *p == 'L') ? 1 : 0;
    EXPECT_EQ (rig.engine->activeVoices.load(), expectedCount);
}

// gtest names each instance after the case name, so every name in the table must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (EngineScripts, EngineKeyboardTable, testing::ValuesIn (keyboardCases()),
                          [] (const testing::TestParamInfo<KeyboardCase>& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------

TEST (EngineVoices, RetriggerFadesTheOldVoiceOutWithinFourMilliseconds)
{
    // Blocks of 16 samples (0.33 ms at 48 kHz) let the fade be checked at fine steps. The first
    // render gives the note 480 samples (10 ms) before it is struck again.
    EngineRig rig (48000.0, 16);
    rig.render (480, { { 0, noteOn (60) } });
    // The retrigger is followed by only 16 samples, so the old voice has just begun to fade.
    rig.send (noteOn (60), 16);

    EXPECT_EQ (rig.activeSlots(), 2) << "the old voice fades beside the new one";
    EXPECT_EQ (rig.engine->activeVoices.load(), 1) << "a fading voice is not counted";

    // 16 + 128 = 144 samples, 3 ms at 48 kHz: still inside the fade.
    rig.render (128); // 3 ms after the retrigger
    EXPECT_EQ (rig.activeSlots(), 2) << "the old voice must fade, not stop at once";

    // 144 + 72 = 216 samples, 4.5 ms: past the 4 ms fade, so only the new voice is left.
    rig.render (72); // 4.5 ms after the retrigger
    EXPECT_EQ (rig.activeSlots(), 1);
    EXPECT_EQ (rig.voiceState(), "U60");
}

TEST (EngineVoices, LayerStartsOneVoicePerPartWithItsOwnEngineAndOctave)
{
    EngineRig rig;
    rig.set (row::kb_mode, kLayer);
    rig.setPart (0, local::engine, sv::kTine);
    rig.setPart (0, local::octave, 1);
    rig.setPart (1, local::engine, sv::kReed);
    rig.setPart (1, local::octave, -1);

    // Octave 1 moves the upper voice from key 60 to note 72, and octave −1 moves the lower voice
    // to 48.
    rig.render (2048, { { 0, noteOn (60) } });

    int seen = 0;
    for (int i = 0; i < Engine::kNumVoices; ++i)
    {
        const auto& voice = rig.engine->voice (i);
        if (! voice.active)
            continue;
        ++seen;
        EXPECT_EQ (voice.engine, voice.part == 0 ? sv::kTine : sv::kReed);
        EXPECT_EQ (voice.note, voice.part == 0 ? 72 : 48);
    }
    EXPECT_EQ (seen, 2);

    // Both parts sound, and the published sets carry the played key, not the transposed note.
    EXPECT_GT (rig.engine->partMeter[0].load(), 0.01f);
    EXPECT_GT (rig.engine->partMeter[1].load(), 0.01f);
    // soundingKeys is indexed by part. heldKeys is one set for the whole keyboard and follows the
    // physical key.
    EXPECT_TRUE (rig.engine->soundingKeys[0].contains (60));
    EXPECT_TRUE (rig.engine->soundingKeys[1].contains (60));
    EXPECT_FALSE (rig.engine->soundingKeys[0].contains (72));
    EXPECT_TRUE (rig.engine->heldKeys.contains (60));

    rig.send (noteOff (60));
    EXPECT_FALSE (rig.engine->heldKeys.contains (60));
}

TEST (EngineVoices, FullSlotsReuseAFadingVoiceFirst)
{
    // 49 notes in the same sample: 40 are counted, every further note steals
    // the oldest, and the 49th finds no free slot and takes a fading one.
    EngineRig rig;
    std::vector<TimedMessage> notes;
    // Keys 30 to 78 give 49 notes. The first nine, 30 to 38, are stolen and keep fading in their
    // slots, so every slot is active while the count stays at the cap.
    for (int key = 30; key < 79; ++key)
        notes.push_back ({ 0, noteOn (key) });
    rig.render (32, notes);

    EXPECT_EQ (rig.activeSlots(), Engine::kNumVoices);
    EXPECT_EQ (rig.engine->activeVoices.load(), Engine::kMaxVoiceCap);

    std::string expected;
    // Builds "U39 U40 … U78", the 40 keys left counted after stealing.
    for (int key = 39; key < 79; ++key)
        expected += (expected.empty() ? "U" : " U") + std::to_string (key);
    EXPECT_EQ (rig.voiceState(), expected);
}

TEST (EngineVoices, LearnSplitTakesTheNextKeyClampedAndDoesNotPlayIt)
{
    struct Case { int key; int learned; };
    // The learned split is clamped: the cases show 30 becoming 36 and 100 becoming 96, while 50 is
    // kept as played.
    for (const auto c : { Case { 30, 36 }, Case { 50, 50 }, Case { 100, 96 } })
    {
        SCOPED_TRACE (c.key);
        EngineRig rig;
        rig.engine->learnSplit = true;
        // 512 samples are rendered so that any sound from the learning key would show in the peak.
        const auto out = rig.send (noteOn (c.key), 512);

        EXPECT_EQ (rig.engine->learnedSplit.load(), c.learned);
        EXPECT_FALSE (rig.engine->learnSplit.load());
        EXPECT_EQ (peakOf (out), 0.0f);
        EXPECT_FALSE (rig.engine->heldKeys.contains (c.key));
    }
}

TEST (EngineVoices, PanicClearsTheLatchAndThePedal)
{
    EngineRig rig;
    rig.engine->sustainLatch = true;
    rig.render (64, { { 0, noteOn (60) } });
    // The latch alone holds the pedal down, as seen after one block.
    EXPECT_EQ (rig.engine->pedalDown.load(), 1);

    rig.send (cc (120, 0));
    EXPECT_FALSE (rig.engine->sustainLatch.load());
    EXPECT_EQ (rig.engine->pedalDown.load(), 0);
    EXPECT_FALSE (rig.engine->heldKeys.contains (60));

    // 256 samples is 5.3 ms at 48 kHz, longer than the 4 ms kill fade.
    rig.render (256); // beyond the 4 ms fade
    EXPECT_EQ (rig.activeSlots(), 0);
}

// ---------------------------------------------------------------------------

/** Frequency of the strongest component between lo and hi Hz (Hann-windowed DFT scan). */
double dominantFrequency (const std::vector<float>& x, size_t from, size_t length, double rate, double lo, double hi)
{
    // Brute-force scan in 0.05 Hz steps, comparing squared magnitudes, so no square root is
    // needed. Strict > keeps the first of equal peaks. The window divides by length − 1, so length
    // must be above 1, and from + length must not exceed x.size(). A ±20 Hz span tests 801
    // frequencies.
    double bestFreq = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 0.05)
    {
        double re = 0.0, im = 0.0;
        const double w = kTwoPi * f / rate;
        for (size_t i = 0; i < length; ++i)
        {
            // The Hann window lowers leakage from strong partials outside the band.
            const double hann = 0.5 - 0.5 * std::cos (kTwoPi * (double) i / (double) (length - 1));
            re += hann * x[from + i] * std::cos (w * (double) i);
            im += hann * x[from + i] * std::sin (w * (double) i);
        }
        const double mag = re * re + im * im;
        if (mag > bestMag)
        {
            bestMag = mag;
            bestFreq = f;
        }
    }
    return bestFreq;
}

TEST (EngineKeyboard, PitchBendReachesTheRangeExtremes)
{
    struct Case { int wheel; int range; float semitones; };
    // Full up is 16383: (16383 − 8192) / 8192 = 0.99988, which is 1.99976 semitones at range 2 and
    // 11.99854 at range 12. Wheel 0 reaches exactly −range, 8192 is centre, and range 0 never
    // bends.
    for (const auto c : { Case { 0x3FFF, 2, 1.99976f }, Case { 0, 2, -2.0f }, Case { 8192, 2, 0.0f },
                          Case { 0x3FFF, 12, 11.99854f }, Case { 0, 0, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "wheel " << c.wheel << " range " << c.range);
        EngineRig rig;
        rig.setPart (0, local::bend, (float) c.range);
        // The lower part keeps a range of 7, so the second check shows each part scales the same
        // wheel by its own range.
        rig.setPart (1, local::bend, 7.0f);
        rig.render (4800, { { 0, bend (c.wheel) } }); // 100 ms: the 6 ms smoothing has settled

        EXPECT_NEAR (rig.engine->voiceContext().bendSemitones[0], c.semitones, 1e-4);
        EXPECT_NEAR (rig.engine->voiceContext().bendSemitones[1], 7.0f * ((float) c.wheel - 8192.0f) / 8192.0f, 1e-4);
    }
}

TEST (EngineKeyboard, PitchBendIsSmoothedOverSixMilliseconds)
{
    EngineRig rig (48000.0, 288);
    // 288 samples at 48 kHz is one 6 ms time constant. A one-pole smoother reaches 1 − e⁻¹ ≈ 63.2%
    // of its target there: 1.99976 × 0.632 ≈ 1.264 semitones.
    rig.render (288, { { 0, bend (0x3FFF) } }); // exactly 6 ms
    EXPECT_NEAR (rig.engine->voiceContext().bendSemitones[0], 1.99976 * (1.0 - std::exp (-1.0)), 2e-3);
}

TEST (EngineKeyboard, PitchBendMovesASoundingNote)
{
    // A held A4 without its bell partial, bent to both ends of a 2-semitone range.
    struct Case { int wheel; double hz; };
    // The targets are 440 × 2^(1.99976/12) ≈ 493.9 Hz and 440 × 2^(−2/12) ≈ 392.0 Hz.
    for (const auto c : { Case { 8192, 440.0 }, Case { 0x3FFF, 440.0 * std::pow (2.0, 1.99976 / 12.0) },
                          Case { 0, 440.0 * std::pow (2.0, -2.0 / 12.0) } })
    {
        SCOPED_TRACE (c.wheel);
        EngineRig rig;
        rig.setPart (0, local::tn_bell, 0.0f);
        rig.setPart (0, local::tn_beat, 0.0f);
        const auto out = rig.render (24000, { { 0, noteOn (69, 100) }, { 0, bend (c.wheel) } });
        // Analysis starts at sample 4800, 100 ms in, past the attack and the bend smoothing. It
        // ends at sample 21184, inside the 24000 rendered. The 0.2% tolerance is about 0.88 Hz at
        // 440 Hz.
        EXPECT_NEAR (dominantFrequency (out, 4800, 16384, 48000.0, c.hz - 20.0, c.hz + 20.0), c.hz, c.hz * 0.002);
    }
}

TEST (EngineKeyboard, ModWheelSwitchesTheRotorWithHysteresis)
{
    // expected is the rotary speed setting the engine must end up using after the step. The wheel
    // steps show 70 switching to 1 and 57 back to 0, with values in between leaving the speed as
    // it was.
    struct Step { enum { Wheel, Speed, Reset } kind; int value; int expected; };
    const Step steps[] {
        { Step::Wheel, 70, 1 },  // at once, even in the first block
        { Step::Wheel, 60, 1 },  // inside the gap: no change
        { Step::Wheel, 57, 0 },
        { Step::Wheel, 69, 0 },
        { Step::Wheel, 70, 1 },
        { Step::Speed, 2, 2 },   // moving the speed setting cancels the wheel's choice
        { Step::Wheel, 90, 2 },  // the wheel is still high: no new switch
        { Step::Wheel, 57, 0 },
        { Step::Reset, 0, 2 },   // a patch load or host restore drops the override
        { Step::Wheel, 127, 1 },
        { Step::Speed, 0, 0 },
    };

    EngineRig rig;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "kind " << (int) step.kind << " value " << step.value);
        if (step.kind == Step::Wheel)
            rig.send (cc (1, step.value));
        else if (step.kind == Step::Speed)
            rig.set (row::ro_speed, (float) step.value);
        else
            rig.engine->rotaryOverrideReset = true;
        // The extra 64 samples give Speed and Reset steps a block in which the engine reads the
        // change. Wheel steps get this block after send's own 64.
        rig.render (64);

        // Both the block's settings and the published atomic are checked, so the two must agree.
        EXPECT_EQ (rig.engine->effectSettings().rotary.speed, step.expected);
        EXPECT_EQ (rig.engine->effectiveRotarySpeed.load(), step.expected);
    }
}

TEST (EngineKeyboard, ExpressionIsTheSquareOfController11)
{
    EngineRig rig;
    rig.render (64);
    EXPECT_FLOAT_EQ (rig.engine->effectSettings().master.expression, 1.0f);
    rig.send (cc (11, 64));
    // (64/127)² = 0.253953.
    EXPECT_NEAR (rig.engine->effectSettings().master.expression, 0.253953f, 1e-5);
    rig.send (cc (11, 0));
    EXPECT_EQ (rig.engine->effectSettings().master.expression, 0.0f);
    // A new prepare puts expression back at full, whatever controller 11 last sent.
    rig.engine->prepare (48000.0, 256, false);
    rig.render (64);
    EXPECT_FLOAT_EQ (rig.engine->effectSettings().master.expression, 1.0f);
}

TEST (EngineFx, EchoTimeFollowsSyncAndTempo)
{
    struct Case { float sync; float division; double bpm; float seconds; };
    // Synced time is beats × 60 / bpm. A quarter note at 100 bpm is 0.6 s, a dotted eighth at 120
    // is 0.75 × 0.5 = 0.375 s, and a whole note at the fallback 120 bpm is 2 s. Free time keeps
    // ec_time at 0.5 s whatever the tempo.
    for (const auto c : { Case { 0, 8, 90.0, 0.5f },     // free time
                          Case { 1, 8, 100.0, 0.6f },    // a quarter note at 100 bpm
                          Case { 1, 6, 120.0, 0.375f },  // dotted eighth at 120
                          Case { 1, 8, 0.0, 0.5f },      // no tempo from the host: 120
                          Case { 1, 11, 1.0, 2.0f } })   // a whole note; 1 bpm is no tempo either
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " division " << c.division << " bpm " << c.bpm);
        EngineRig rig;
        rig.set (row::ec_time, 0.5f);
        rig.set (row::ec_sync, c.sync);
        rig.set (row::ec_div, c.division);
        rig.host.bpm = c.bpm;
        rig.render (64);
        EXPECT_NEAR (rig.engine->effectSettings().echo.time, c.seconds, 1e-5);
    }
}

TEST (EngineFx, SettingsAreReadFromTheSnapshotEachBlock)
{
    EngineRig rig;
    // Stage options 0 to 3 map to 4, 6, 8 and 12 stages.
    const int stageCounts[] { 4, 6, 8, 12 };
    for (int option = 0; option < 4; ++option)
    {
        rig.set (row::ph_stages, (float) option);
        rig.render (32);
        EXPECT_EQ (rig.engine->effectSettings().phaser.stages, stageCounts[option]);
    }

    // The switch rows turn on only above 0.5: 0.51 is on and 0.5 is off.
    rig.set (row::dr_on, 0.51f);
    rig.set (row::rv_on, 0.5f);
    rig.set (row::dr_type, 2.5f); // rounded half away from zero
    rig.set (row::mst_volume, -12.0f);
    rig.set (row::eq_midfreq, 2500.0f);
    rig.render (32);
    EXPECT_TRUE (rig.engine->effectSettings().amp.on);
    EXPECT_FALSE (rig.engine->effectSettings().reverb.on);
    EXPECT_EQ (rig.engine->effectSettings().amp.type, 3);
    EXPECT_EQ (rig.engine->effectSettings().master.volume, -12.0f);
    EXPECT_EQ (rig.engine->effectSettings().master.eqMidFreq, 2500.0f);
}

} // namespace
} // namespace sv::test
