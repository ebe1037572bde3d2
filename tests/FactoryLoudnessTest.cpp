// Level matching of the factory set: one fixed phrase through every factory
// patch, headless through the engine, its RMS printed as a table; every patch
// voiced freely must lie within 3 dB of the median, so stepping through the
// set does not jump in loudness. The thirteen patches whose settings are
// given in full are printed but not held to the window.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "Rigs.h"
#include "SignalAnalysis.h"
#include "model/PatchLibrary.h"

namespace
{
using sv::Patch;

// The thirteen patches whose every setting is given in full; their levels are not ours to move.
const std::set<juce::String> kFixedSettings = { "Key Largo",  "Suitcase 73", "Islamorada", "Marathon",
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

// Two bars at 120 bpm: a left hand low enough for every split (36..53), a chord
// held through each bar and a short melody over it (60..76), at mixed
// velocities. Held chords let slow swells speak as they would when played.
const PhraseNote kPhrase[] = {
    { 0.00, 1.90, 36, 96 }, { 0.00, 1.90, 48, 84 }, { 0.00, 1.90, 60, 90 }, { 0.00, 1.90, 64, 86 }, { 0.00, 1.90, 67, 88 },
    { 1.00, 0.23, 72, 100 }, { 1.25, 0.23, 74, 84 }, { 1.50, 0.45, 76, 104 },
    { 2.00, 1.90, 41, 96 }, { 2.00, 1.90, 53, 84 }, { 2.00, 1.90, 60, 88 }, { 2.00, 1.90, 65, 86 }, { 2.00, 1.90, 69, 90 },
    { 3.00, 0.23, 72, 96 }, { 3.25, 0.23, 71, 80 }, { 3.50, 0.45, 67, 100 },
};

struct Loudness
{
    double rms = -240.0, peak = -240.0; // dB full scale
    double limiting = 0.0;              // deepest gain reduction of the output limiter, dB (<= 0)
};

/** Plays the phrase through a patch; RMS and peak of both output channels over the window. */
Loudness phraseLevel (const Patch& patch)
{
    constexpr int kBlock = 256;
    sv::test::EngineRig rig (kRate, kBlock, false);
    rig.snapshot.values = patch.values;
    rig.render ((int) (0.5 * kRate)); // smoothed settings settle before the first note

    std::vector<sv::test::TimedMessage> events;
    for (const auto& note : kPhrase)
    {
        events.push_back ({ (int) std::lround (note.start * kRate), sv::test::noteOn (note.key, note.velocity) });
        events.push_back ({ (int) std::lround ((note.start + note.length) * kRate), sv::test::noteOff (note.key) });
    }

    // Block by block, to read the limiter after each one.
    const int total = (int) (kWindowSeconds * kRate);
    double sum = 0.0, peak = 0.0, lowestGain = 1.0;
    for (int start = 0; start < total; start += kBlock)
    {
        const int n = std::min (kBlock, total - start);
        std::vector<sv::test::TimedMessage> blockEvents;
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                blockEvents.push_back ({ e.sample - start, e.message });
        const auto left = rig.render (n, blockEvents);
        const auto& right = rig.right;
        for (int i = 0; i < n; ++i)
        {
            sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
            peak = std::max ({ peak, (double) std::abs (left[(size_t) i]), (double) std::abs (right[(size_t) i]) });
        }
        lowestGain = std::min (lowestGain, 1.0 - (double) rig.engine->limiterReduction.load());
    }
    // Floored: a silent patch still gets a number for the table and the median.
    constexpr double kFloor = 1.0e-12;
    return { sv::test::dB (std::sqrt (sum / (2.0 * total)), kFloor), sv::test::dB (peak, kFloor),
             sv::test::dB (lowestGain, kFloor) };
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

    std::vector<Loudness> table;
    std::vector<double> levels;
    for (const auto& patch : factory)
    {
        table.push_back (phraseLevel (patch));
        levels.push_back (table.back().rms);
    }
    const double centre = median (levels);

    std::printf ("\nFactory patch loudness: RMS over the %.1f s phrase, median %.2f dB\n", kWindowSeconds, centre);
    std::printf ("%-4s %-11s %-20s %9s %8s %8s %8s\n", "prog", "category", "name", "RMS dB", "vs med", "peak dB",
                 "limit dB");
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& patch = factory[i];
        std::printf ("%-4d %-11s %-20s %9.2f %+8.2f %8.2f %8.2f  %s\n", (int) i,
                     sv::kCategoryShort[(size_t) patch.category], patch.name.toRawUTF8(), table[i].rms,
                     table[i].rms - centre, table[i].peak, table[i].limiting,
                     kFixedSettings.count (patch.name) != 0 ? "fixed settings, not held to the window" : "");
    }

    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& patch = factory[i];
        // Every patch sounds, whoever fixed its settings.
        EXPECT_GT (table[i].rms, -60.0) << patch.name << " (program " << i << ") is silent";
        if (kFixedSettings.count (patch.name) == 0)
        {
            EXPECT_NEAR (table[i].rms, centre, 3.0) << patch.name << " (program " << i << ")";
        }
    }
}
