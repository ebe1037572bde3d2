// Level matching of the factory set: one fixed phrase through every factory
// patch, headless through the engine, its RMS printed as a table; every patch
// voiced freely must lie within 3 dB of the median, so stepping through the
// set does not jump in loudness. The thirteen patches whose settings are
// fixed by the design are printed but not held to the window.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "EngineRig.h"
#include "model/PatchLibrary.h"

namespace
{
using sv::Patch;

/** Engines whose voice model is still a silent placeholder. Patches that play
    one are printed but not checked; the guard test below fails as soon as such
    an engine makes sound, so this list cannot outlive the placeholders. */
const std::set<int> kEnginesStillSilent = { 4 /* CLAV */, 5 /* STRINGS */ };

const std::set<juce::String> kFixedBySpecification = { "Key Largo",  "Suitcase 73", "Islamorada", "Marathon",
                                                       "Gospel Full", "Seven Mile Bridge", "Piano Bass & Organ",
                                                       "Twin Tines", "Big Pine", "Clav Bass", "Key West",
                                                       "Dry Tortugas", "Star Field" };

constexpr double kRate = 48000.0;
constexpr double kWindowSeconds = 4.5;

struct PhraseNote
{
    double start, length;
    int key, velocity;
};

// Two bars at 120 bpm: a left hand low enough for every split (36..53), chords
// and a short melody for the right hand (60..76), at mixed velocities.
const PhraseNote kPhrase[] = {
    { 0.00, 1.90, 36, 96 }, { 0.00, 1.90, 48, 84 }, { 0.00, 0.90, 60, 90 }, { 0.00, 0.90, 64, 86 }, { 0.00, 0.90, 67, 88 },
    { 1.00, 0.23, 72, 100 }, { 1.25, 0.23, 74, 84 }, { 1.50, 0.45, 76, 104 },
    { 2.00, 1.90, 41, 96 }, { 2.00, 1.90, 53, 84 }, { 2.00, 0.90, 60, 88 }, { 2.00, 0.90, 65, 86 }, { 2.00, 0.90, 69, 90 },
    { 3.00, 0.23, 72, 96 }, { 3.25, 0.23, 71, 80 }, { 3.50, 0.45, 67, 100 },
};

struct Loudness
{
    double rms = -240.0, peak = -240.0; // dB full scale
};

double toDecibels (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

/** RMS and peak of both output channels over the phrase window. */
Loudness phraseLevel (const Patch& patch)
{
    sv::test::EngineRig rig (kRate, 256, false);
    rig.snapshot.values = patch.values;
    rig.render ((int) (0.5 * kRate)); // smoothed settings settle before the first note

    std::vector<sv::test::TimedMessage> events;
    for (const auto& note : kPhrase)
    {
        events.push_back ({ (int) std::lround (note.start * kRate), sv::test::noteOn (note.key, note.velocity) });
        events.push_back ({ (int) std::lround ((note.start + note.length) * kRate), sv::test::noteOff (note.key) });
    }
    const auto left = rig.render ((int) (kWindowSeconds * kRate), events);
    const auto& right = rig.right;

    double sum = 0.0, peak = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        peak = std::max ({ peak, (double) std::abs (left[i]), (double) std::abs (right[i]) });
    }
    return { toDecibels (std::sqrt (sum / (2.0 * (double) left.size()))), toDecibels (peak) };
}

/** The engines a patch plays: the upper part's, and the lower part's when the keyboard reaches it. */
std::set<int> enginesPlayed (const Patch& patch)
{
    std::set<int> engines;
    if (patch.values[(size_t) sv::row::u_on] > 0.5f)
        engines.insert ((int) patch.values[(size_t) sv::local::engine]);
    if (patch.values[(size_t) sv::row::kb_mode] > 0.5f && patch.values[(size_t) sv::row::l_on] > 0.5f)
        engines.insert ((int) patch.values[(size_t) (sv::kPartParams + sv::local::engine)]);
    return engines;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}
} // namespace

TEST (FactoryLoudness, EveryVoicedPatchWithinThreeDecibelsOfTheMedian)
{
    const auto& factory = sv::PatchLibrary::get().factory;
    ASSERT_EQ (factory.size(), 112u);

    struct Row
    {
        double level = 0.0, peak = 0.0;
        bool measured = true;
        juce::String note;
    };
    std::vector<Row> table (factory.size());
    std::vector<double> measuredLevels;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& patch = factory[i];
        for (int engine : enginesPlayed (patch))
            if (kEnginesStillSilent.count (engine) != 0)
            {
                table[i].measured = false;
                table[i].note = "not checked: the " + juce::String (sv::choice::kEngines[(size_t) engine])
                              + " engine is not built yet";
            }
        const auto loudness = phraseLevel (patch);
        table[i].level = loudness.rms;
        table[i].peak = loudness.peak;
        if (table[i].measured)
            measuredLevels.push_back (table[i].level);
    }
    ASSERT_FALSE (measuredLevels.empty());
    const double centre = median (measuredLevels);

    std::printf ("\nFactory patch loudness: RMS over the %.1f s phrase, median %.2f dB of %d measured patches\n",
                 kWindowSeconds, centre, (int) measuredLevels.size());
    std::printf ("%-4s %-11s %-20s %9s %8s %8s\n", "prog", "category", "name", "RMS dB", "vs med", "peak dB");
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& patch = factory[i];
        const bool fixed = kFixedBySpecification.count (patch.name) != 0;
        juce::String note = table[i].note;
        if (fixed)
            note = note.isEmpty() ? juce::String ("fixed settings, not held to the window") : "fixed settings; " + note;
        std::printf ("%-4d %-11s %-20s %9.2f %+8.2f %8.2f  %s\n", (int) i, sv::kCategoryShort[(size_t) patch.category],
                     patch.name.toRawUTF8(), table[i].level, table[i].level - centre, table[i].peak, note.toRawUTF8());
    }

    int skipped = 0;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& patch = factory[i];
        if (! table[i].measured)
        {
            ++skipped;
            continue;
        }
        if (kFixedBySpecification.count (patch.name) != 0)
            continue;
        EXPECT_NEAR (table[i].level, centre, 3.0) << patch.name << " (program " << i << ")";
    }
    if (skipped > 0)
        std::printf ("%d patches not checked because their engine is not built yet\n", skipped);
}

TEST (FactoryLoudness, EnginesListedAsSilentAreStillSilent)
{
    // Once an engine sounds, its patches must be level-checked: take it off the list and tune them.
    for (int engine : kEnginesStillSilent)
    {
        sv::test::EngineRig rig (kRate, 256, false);
        rig.setPart (0, sv::local::engine, (float) engine);
        const auto out = rig.render ((int) (0.5 * kRate), { { 0, sv::test::noteOn (60, 100) } });
        EXPECT_LT (sv::test::peakOf (out), 1.0e-6f)
            << "the " << sv::choice::kEngines[(size_t) engine]
            << " engine now sounds: remove it from kEnginesStillSilent and tune its factory patches";
    }
}
