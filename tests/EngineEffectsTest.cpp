// The global effects inside the engine: the rotor keeps turning while the
// engine idles, the modulation wheel drives the real rotor until the speed
// setting changes or a reset is requested, the echo's repeats reach the
// reverb, panic empties every tail, and everything switched on at its
// extremes stays within full scale without allocating.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Rigs.h"
#include "SignalAnalysis.h"

namespace sv::test
{
namespace
{

constexpr double kRate = 48000.0;

/** The horn's speed under the ramp: after n samples heading for `target`,
    with the time constant of that direction (ramp setting 0.5: x 1.25). */
double hornSpeedAfter (double speed, double target, int n)
{
    const double tau = 1.25 * (target > speed ? 0.7 : 1.6);
    return target + (speed - target) * std::exp (-(double) n / (kRate * tau));
}

double wrappedDifference (double later, double earlier)
{
    double d = std::fmod (later - earlier, kTwoPi);
    return d < 0.0 ? d + kTwoPi : d;
}

TEST (EngineEffects, RotorKeepsTurningWhileTheEngineIsIdle)
{
    EngineRig rig;
    rig.set (row::ro_on, 1.0f);
    rig.render ((int) (10.0 * kRate)); // no note: idle after 1.5 s, the rotor at SLOW by now
    ASSERT_TRUE (rig.engine->isIdle());
    const double slow = rig.engine->rotary.hornSpeed();
    EXPECT_NEAR (slow, 0.83, 1e-3);

    // A quarter second of idling turns the horn by 2 pi x 0.83 x 0.25.
    const double before = rig.engine->hornAngle.load();
    const auto quiet = rig.render ((int) (0.25 * kRate));
    EXPECT_EQ (peakOf (quiet), 0.0f);
    EXPECT_TRUE (rig.engine->isIdle());
    EXPECT_NEAR (wrappedDifference (rig.engine->hornAngle.load(), before), kTwoPi * slow * 0.25, 2e-3);

    // The wheel speeds it up while idle, along the ramp.
    const int n = (int) (2.0 * kRate);
    rig.render (n, { { 0, cc (1, 127) } });
    EXPECT_TRUE (rig.engine->isIdle());
    EXPECT_EQ (rig.engine->effectiveRotarySpeed.load(), (int) dsp::Rotary::fast);
    EXPECT_NEAR (rig.engine->rotary.hornSpeed(), hornSpeedAfter (slow, 6.7, n), 1e-3);
}

TEST (EngineEffects, ModWheelDrivesTheRotorUntilTheSpeedSettingChangesOrAResetComes)
{
    struct Step
    {
        enum { Wheel, Speed, Reset } kind;
        int value;
        double targetHz; // the horn's target speed after this step
    };
    const Step steps[] {
        { Step::Wheel, 127, 6.7 }, // up: FAST
        { Step::Speed, 2, 0.0 },   // the speed setting moves to BRAKE: the wheel's choice is gone
        { Step::Wheel, 0, 0.83 },  // down: SLOW
        { Step::Reset, 0, 0.0 },   // a patch load or host restore: back to the setting
        { Step::Wheel, 100, 6.7 },
        { Step::Speed, 0, 0.83 },
    };

    EngineRig rig;
    rig.set (row::ro_on, 1.0f);
    rig.render ((int) (12.0 * kRate));
    double expected = hornSpeedAfter (0.0, 0.83, (int) (12.0 * kRate));
    const int n = (int) (1.5 * kRate);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << "kind " << (int) step.kind << " value " << step.value);
        std::vector<TimedMessage> events;
        if (step.kind == Step::Wheel)
            events.push_back ({ 0, cc (1, step.value) });
        else if (step.kind == Step::Speed)
            rig.set (row::ro_speed, (float) step.value);
        else
            rig.engine->rotaryOverrideReset = true;
        rig.render (n, events);
        expected = hornSpeedAfter (expected, step.targetHz, n);
        EXPECT_NEAR (rig.engine->rotary.hornSpeed(), expected, 1e-3);
    }
}

TEST (EngineEffects, EchoRepeatsReachTheReverb)
{
    // Upper part sends to the echo only. Without the echo the reverb hears
    // nothing, so switching it changes nothing; with the echo, the reverb
    // takes 0.35 of the repeats and adds its tail.
    auto play = [] (bool echoOn, bool reverbOn) {
        EngineRig rig;
        rig.setPart (0, local::reverb, 0.0f);
        rig.setPart (0, local::echo, 1.0f);
        rig.set (row::ec_on, echoOn ? 1.0f : 0.0f);
        rig.set (row::ec_time, 0.1f);
        rig.set (row::rv_on, reverbOn ? 1.0f : 0.0f);
        rig.set (row::rv_mix, 0.5f);
        auto left = rig.render ((int) (1.0 * kRate), { { 0, noteOn (60, 110) }, { 2400, noteOff (60) } });
        left.insert (left.end(), rig.right.begin(), rig.right.end());
        return left;
    };
    EXPECT_EQ (play (false, true), play (false, false));

    const auto withReverb = play (true, true), without = play (true, false);
    double difference = 0.0, total = 0.0;
    for (size_t i = 0; i < withReverb.size(); ++i)
    {
        difference += std::pow ((double) withReverb[i] - without[i], 2.0);
        total += std::pow ((double) without[i], 2.0);
    }
    EXPECT_GT (difference, 1e-3 * total) << "the reverb did not hear the echo";
}

TEST (EngineEffects, PanicEmptiesEveryEffectTail)
{
    EngineRig rig;
    rig.set (row::ec_on, 1.0f);
    rig.set (row::ec_feedback, 0.9f);
    rig.set (row::ch_on, 1.0f);
    rig.set (row::ph_on, 1.0f);
    rig.set (row::ro_on, 1.0f);
    rig.set (row::dr_on, 1.0f);
    rig.set (row::rv_decay, 12.0f);
    rig.render ((int) (0.5 * kRate), { { 0, noteOn (60, 120) }, { 4800, noteOff (60) } });
    ASSERT_TRUE (rig.renderUntilNoVoices());
    EXPECT_GT (peakOf (rig.render (4800)), 1e-3f) << "the tails should still sound";

    rig.engine->panic();
    const auto after = rig.render ((int) (0.5 * kRate));
    EXPECT_EQ (peakOf (after), 0.0f);
    EXPECT_EQ (peakOf (rig.right), 0.0f);
}

TEST (EngineEffects, EveryEffectAtItsExtremesStaysWithinFullScaleWithoutAllocating)
{
    for (const bool highQuality : { false, true })
    {
        SCOPED_TRACE (highQuality ? "high quality" : "normal");
        EngineRig rig (kRate, 256, highQuality);
        for (const int on : { row::dr_on, row::ph_on, row::ch_on, row::ro_on, row::ec_on, row::rv_on })
            rig.set (on, 1.0f);
        rig.set (row::dr_type, 3.0f);
        rig.set (row::dr_drive, 1.0f);
        rig.set (row::dr_bass, 12.0f);
        rig.set (row::dr_treble, 12.0f);
        rig.set (row::dr_level, 12.0f);
        rig.set (row::ph_stages, 3.0f);
        rig.set (row::ph_feedback, 0.95f);
        rig.set (row::ph_mix, 1.0f);
        rig.set (row::ch_type, 2.0f);
        rig.set (row::ch_mix, 1.0f);
        rig.set (row::ro_speed, 1.0f);
        rig.set (row::ro_drive, 1.0f);
        rig.set (row::ro_balance, 1.0f);
        rig.set (row::ec_feedback, 0.95f);
        rig.set (row::ec_wow, 1.0f);
        rig.set (row::ec_mix, 1.0f);
        rig.set (row::ec_mode, 2.0f);
        rig.set (row::ec_time, 0.03f);
        rig.set (row::rv_decay, 12.0f);
        rig.set (row::rv_mix, 1.0f);
        rig.set (row::rv_type, 0.0f);
        rig.set (row::mst_volume, 6.0f);
        rig.set (row::eq_bass, 12.0f);

        juce::MidiBuffer chord;
        for (const int key : { 24, 36, 48, 55, 60, 64, 67, 72, 79, 84, 96 })
            chord.addEvent (noteOn (key, 127), key % 7);
        const juce::MidiBuffer none;
        std::vector<float> left (256), right (256);
        rig.engine->process (left.data(), right.data(), 256, chord, rig.snapshot, rig.host);

        bool finite = true;
        float top = 0.0f;
        {
            AllocationScope allocations;
            for (int b = 0; b < (int) (3.0 * kRate / 256); ++b)
            {
                rig.engine->process (left.data(), right.data(), 256, none, rig.snapshot, rig.host);
                for (int i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
                    top = std::max ({ top, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
                }
            }
            EXPECT_EQ (allocations.count(), 0u);
        }
        EXPECT_TRUE (finite);
        EXPECT_LE (top, 1.0f);
        EXPECT_GT (top, 0.1f);
    }
}

} // namespace
} // namespace sv::test
