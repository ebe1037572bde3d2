// MALLET: each material's modes in the rendered spectrum, the strike's
// weighting of the modes, the pitch glide of the steel pan and kalimba, and
// the dampers, measured on rendered signals against the model's formulas.

#include "ModelTestSupport.h"

namespace sv::test::model
{
namespace
{

using sv::kMallet;

/** The material table written out independently (the test's oracle). */
struct MaterialCase
{
    const char* name;
    int index;
    std::vector<double> ratio, amps, decay;
    bool resonator;
    double gain, glide;
};

const std::vector<MaterialCase>& materials()
{
    static const std::vector<MaterialCase> table {
        { "VIBES", 0, { 1, 3.98, 9.92, 15.1 }, { 1, 0.3, 0.1, 0.03 }, { 7, 1.8, 0.5, 0.25 }, true, 1.0, 0 },
        { "MARIMBA", 1, { 1, 3.99, 9.95, 17.4 }, { 1, 0.24, 0.06, 0.02 }, { 1.4, 0.32, 0.1, 0.05 }, true, 1.35, 0 },
        { "STEEL PAN", 2, { 1, 2.003, 2.996, 4.01, 5.03 }, { 1, 0.55, 0.32, 0.14, 0.07 }, { 2.4, 1.3, 0.8, 0.45, 0.3 }, false, 1.0, 14 },
        { "KALIMBA", 3, { 1, 5.4, 11.9 }, { 1, 0.22, 0.08 }, { 2.6, 0.3, 0.12 }, false, 1.1, 3 },
        { "GLOCK", 4, { 1, 2.71, 5.15, 8.43 }, { 1, 0.35, 0.18, 0.08 }, { 4.5, 1.5, 0.6, 0.3 }, false, 1.0, 0 },
        { "WOOD", 5, { 1, 2.57, 4.21, 6.5 }, { 1, 0.4, 0.2, 0.08 }, { 0.35, 0.12, 0.06, 0.03 }, false, 2.4, 0 },
    };
    return table;
}

/** A mallet voice at full strength (velocity amount 0), hard mallet, long decay. */
VoiceRig& fullStrength (VoiceRig& rig, int material)
{
    rig.set (local::velocity, 0.0f);
    rig.set (local::ml_material, (float) material);
    rig.set (local::ml_hardness, 1.0f);
    rig.set (local::ml_decay, 1.0f);
    return rig;
}

//==============================================================================
TEST (MalletSpectrum, EachMaterialSoundsItsModesAtTheirRatiosAndLevels)
{
    const double rate = 48000.0, f0 = midiToHz (60);
    const double position = 0.15 + 0.7 * 0.3;         // default strike position
    const double decayScale = std::pow (2.0, 1.25);    // ml_decay 1
    for (const auto& m : materials())
    {
        VoiceRig rig ((float) rate);
        fullStrength (rig, m.index).start (kMallet, 60);
        const auto x = rig.render (0.45);

        // The gliding materials are measured once their glide has settled.
        const double from = m.glide > 0 ? 0.3 : 0.004, to = from + 0.06;
        for (size_t k = 0; k < m.ratio.size(); ++k)
        {
            const double fk = f0 * m.ratio[k];
            const double measured = peakFrequency (x, rate, from, to, fk * 0.97, fk * 1.03);
            EXPECT_NEAR (cents (measured, fk), 0.0, 1.0) << m.name << " partial " << k;

            // Level: 0.5 x the mode's amplitude, times its decay averaged over the window.
            const bool tube = m.resonator && k == 0;
            const double amplitude = 0.5 * 0.6 * m.gain * m.amps[k] * (tube ? 0.8 + 0.4 * 0.5 : 1.0)
                                     * (0.35 + 0.65 * std::abs (std::sin ((double) (k + 1) * M_PI * position)));
            const double seconds = std::min (decayScale * m.decay[k] * (tube ? 0.6 + 0.8 * 0.5 : 1.0), 20.0);
            const double d = std::exp (-6.9077554 / (rate * seconds));
            const size_t begin = (size_t) (from * rate), n = (size_t) (to * rate) - begin;
            double weighted = 0.0, weights = 0.0;
            for (size_t j = 0; j < n; ++j)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) j / (double) n);
                weighted += w * std::pow (d, (double) (begin + j + 1));
                weights += w;
            }
            const double expected = amplitude * weighted / weights;
            EXPECT_NEAR (toneMagnitude (x, rate, measured, from, to) / expected, 1.0, 0.03) << m.name << " partial " << k;
        }
    }
}

TEST (MalletSpectrum, ModesPastTheAliasLimitAreSilent)
{
    // VIBES at MIDI 100 (2637 Hz): the 9.92 and 15.1 modes would pass 0.42 x 48 kHz
    // and are muted, not clamped to the top of the band; the 3.98 mode stays.
    VoiceRig rig;
    fullStrength (rig, 0).start (kMallet, 100);
    const auto x = rig.render (0.2);
    const double f0 = midiToHz (100);
    EXPECT_GT (toneMagnitude (x, 48000, 3.98 * f0, 0.01, 0.1), 0.01);
    EXPECT_LT (toneMagnitude (x, 48000, 0.49 * 48000, 0.01, 0.1), 1e-6);
    EXPECT_LT (rmsIn (x, 48000, 0.01, 0.2), 0.5);
}

//==============================================================================
struct StrikeCase
{
    const char* what;
    float positionA, hardnessA, velocityA;
    float positionB, hardnessB, velocityB;
};

TEST (MalletStrike, PositionHardnessAndVelocityWeightTheModes)
{
    // Two strikes of the same VIBES bar that differ in one setting: mode k's level
    // changes by the ratio of the excitation weights
    //   (0.35 + 0.65 |sin((k + 1) pi P)|) x vel^(0.9 + 0.3k) x (h + (1 - h) e^(-1.6k)).
    const StrikeCase cases[] = {
        { "position", 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f },      // P 0.15 against the centre of the bar, 0.5
        { "position", 1.0f, 1.0f, 1.0f, 0.1428571f, 1.0f, 1.0f },
        { "hardness", 0.3f, 0.0f, 1.0f, 0.3f, 1.0f, 1.0f },      // soft mallets lose the upper modes
        { "hardness", 0.3f, 0.5f, 1.0f, 0.3f, 0.8f, 1.0f },
        { "velocity", 0.3f, 1.0f, 0.4f, 0.3f, 1.0f, 1.0f },      // soft notes too
    };
    const double f0 = midiToHz (60);
    const double ratios[] = { 1.0, 3.98, 9.92, 15.1 };
    auto weight = [] (double u, double h, double vel, int k)
    {
        const double p = 0.15 + 0.7 * u;
        return (0.35 + 0.65 * std::abs (std::sin ((k + 1) * M_PI * p))) * std::pow (vel, 0.9 + 0.3 * k)
               * (h + (1.0 - h) * std::exp (-1.6 * k));
    };
    for (const auto& c : cases)
    {
        VoiceRig a, b;
        for (auto* rig : { &a, &b })
        {
            rig->set (local::ml_material, 0.0f);
            rig->set (local::ml_decay, 1.0f);
            rig->set (local::velocity, 1.0f); // velGain = velocity
        }
        a.set (local::ml_position, c.positionA);
        a.set (local::ml_hardness, c.hardnessA);
        b.set (local::ml_position, c.positionB);
        b.set (local::ml_hardness, c.hardnessB);
        a.start (kMallet, 60, c.velocityA);
        b.start (kMallet, 60, c.velocityB);
        const auto xa = a.render (0.1), xb = b.render (0.1);
        for (int k = 0; k < 4; ++k)
        {
            const double measured = toneMagnitude (xa, 48000, f0 * ratios[k], 0.01, 0.1)
                                    / toneMagnitude (xb, 48000, f0 * ratios[k], 0.01, 0.1);
            const double expected = weight (c.positionA, c.hardnessA, c.velocityA, k)
                                    / weight (c.positionB, c.hardnessB, c.velocityB, k);
            EXPECT_NEAR (measured / expected, 1.0, 0.01) << c.what << " mode " << k;
        }
    }
}

//==============================================================================
TEST (MalletGlide, SteelPanAndKalimbaStartSharpAndSettle)
{
    // The glide adds phase to the fundamental while it lasts: with c(t) = g e^(-t / 35 ms)
    // cents, the lead is 2 pi f (ln 2 / 1200) x integral of c, about 2 pi f (ln 2 / 1200) g x 35 ms.
    // Measured as the fundamental's phase against the in-tune note once the glide is over.
    const double rate = 48000.0, f0 = midiToHz (72);
    for (const auto& m : materials())
    {
        VoiceRig rig ((float) rate);
        fullStrength (rig, m.index);
        rig.set (local::ml_hardness, 0.0f);
        rig.start (kMallet, 72);
        const auto x = rig.render (0.5);

        // The model moves the glide once per 32-sample run, by e^(-32 / (sr x 35 ms)),
        // until it is at most 0.05 cents (where it stays).
        const double perRun = std::exp (-32.0 / (rate * 0.035));
        double c = m.glide, integral = 0.0;
        int runs = 0;
        const double windowCentre = 0.4;
        const int centreRuns = (int) (windowCentre * rate / 32.0);
        for (; runs < centreRuns; ++runs)
        {
            integral += c * 32.0 / rate;
            if (c > 0.05)
                c *= perRun;
        }
        const double expectedLead = 2.0 * M_PI * f0 * std::log (2.0) / 1200.0 * integral;

        // x ~ sin(w (n + 1) + lead) = cos(w n + w - pi/2 + lead).
        const auto tone = toneAt (x, rate, f0, windowCentre - 0.05, windowCentre + 0.05);
        const double w = 2.0 * M_PI * f0 / rate;
        const double lead = std::remainder (std::arg (tone) - w + M_PI / 2.0, 2.0 * M_PI);
        EXPECT_NEAR (lead, expectedLead, 0.03 * expectedLead + 0.01) << m.name;
        if (m.glide > 0)
        {
            EXPECT_GT (lead, 0.5 * 2.0 * M_PI * f0 * std::log (2.0) / 1200.0 * m.glide * 0.035) << m.name;
        }

        // Settled: the late pitch is the note's within a tenth of a cent.
        EXPECT_NEAR (cents (peakFrequency (x, rate, 0.3, 0.5, f0 * 0.99, f0 * 1.01), f0), 0.0, 0.1) << m.name;
        // Early: sharp by about the glide averaged over the first 20 ms.
        const double early = cents (peakFrequency (x, rate, 0.004, 0.024, f0 * 0.97, f0 * 1.03), f0);
        const double averageEarly = m.glide * 0.035 / 0.02 * (std::exp (-0.004 / 0.035) - std::exp (-0.024 / 0.035));
        EXPECT_NEAR (early, averageEarly, 1.5) << m.name;
    }
}

//==============================================================================
TEST (MalletDamping, HighDampSettingsLetTheBarRingOn)
{
    for (float damp : { 0.97f, 1.0f })
    {
        VoiceRig held, released;
        for (auto* rig : { &held, &released })
        {
            rig->set (local::ml_damp, damp);
            rig->set (local::release, -1.0f);
            rig->start (kMallet, 60);
            rig->render (0.2);
        }
        released.voice.release (released.snapshot);
        const auto a = held.render (1.0), b = released.render (1.0);
        EXPECT_EQ (a, b) << "damp " << damp;
        EXPECT_TRUE (released.voice.active);
        EXPECT_GT (peakIn (b, 48000, 0.9, 1.0), 0.05f);
    }
}

struct DamperCase
{
    float damp, release, seconds;
};

TEST (MalletDamping, LowerSettingsStopTheBarWithinTheDamperTime)
{
    // Damper time (0.06 + 3 damp^2) x 2^(3 release): 60 dB.
    const DamperCase cases[] = {
        { 0.0f, 0.0f, 0.06f },
        { 0.0f, 1.0f, 0.48f },
        { 0.3f, -1.0f, 0.04125f },
        { 0.4f, 0.0f, 0.54f },
        { 0.9f, -1.0f, 0.31125f },
    };
    for (const auto& c : cases)
    {
        VoiceRig rig;
        rig.set (local::ml_material, 0.0f);
        rig.set (local::ml_hardness, 0.0f); // the fundamental dominates
        rig.set (local::ml_damp, c.damp);
        rig.set (local::release, c.release);
        rig.start (kMallet, 72);
        const auto before = rig.render (0.2);
        rig.voice.release (rig.snapshot);
        const auto x = rig.render (1.2 * c.seconds);

        // Peaks over 1.5 periods, 0.4 x the damper time apart: 24 dB.
        const double window = 1.5 / midiToHz (72), first = 0.1 * c.seconds, gap = 0.4 * c.seconds;
        const double drop = dB (peakIn (x, 48000, first, first + window) / peakIn (x, 48000, first + gap, first + gap + window));
        EXPECT_NEAR (drop, 24.0, 1.5) << "damp " << c.damp << " release " << c.release;

        // 60 dB down at the damper time, and the voice is freed soon after.
        EXPECT_LT (peakIn (x, 48000, c.seconds, 1.2 * c.seconds), 1.2e-3f * peakIn (before, 48000, 0.19, 0.2))
            << "damp " << c.damp << " release " << c.release;
        const double more = rig.renderUntilInactive (10.0);
        EXPECT_FALSE (rig.voice.active);
        EXPECT_LT (1.2 * c.seconds + more, 1.5 * c.seconds + 0.06) << "damp " << c.damp << " release " << c.release;
    }
}

//==============================================================================
TEST (MalletEngine, PlaysWithoutAllocating)
{
    expectNoAllocationWhilePlaying (kMallet, false);
    expectNoAllocationWhilePlaying (kMallet, true);
}

TEST (MalletEngine, EveryMaterialSoundsAndEndsBySilence)
{
    for (const auto& m : materials())
    {
        EngineRig rig;
        rig.setPart (0, local::engine, (float) kMallet);
        rig.setPart (0, local::ml_material, (float) m.index);
        rig.setPart (0, local::ml_decay, 0.0f);
        const auto x = rig.render (4800, { { 0, noteOn (60) } });
        EXPECT_GT (peakOf (x), 0.01f) << m.name;
        rig.render (48000 * 6); // a held note dies away by itself and frees its slot
        EXPECT_EQ (rig.activeSlots(), 0) << m.name;
    }
}

} // namespace
} // namespace sv::test::model
