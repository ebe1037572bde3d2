#pragma once

// A stage's sound in four octave-band spectra, for pinning a modulation
// effect while its inner workings change: the impulse response (left and
// right) and a sustained chord through it (left and right). The spectra of
// the current version are kept as reference tables in the stages' tests.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "FxTestSupport.h"
#include "OctaveBands.h"

namespace sv::test::fx
{

struct SoundPrint
{
    OctaveLevels impulseL, impulseR, chordL, chordR;
};

/** Samples rendered before the impulse, and before the chord's analysis window (0.25 s). */
constexpr int kSoundPreRoll = 12000;
/** The impulse response's window (171 ms) and the chord's (683 ms). */
constexpr int kImpulseWindow = 8192, kChordWindow = 32768;
/** A spread A-major chord, one note well inside each band from 125 Hz to 4 kHz, 0.08 each. */
constexpr double kChordHz[] { 110.0, 277.18, 440.0, 659.26, 1318.51, 2217.46, 3520.0 };
constexpr double kChordAmplitude = 0.08;
/** Empty bands read this (a chord's Blackman-Harris leakage lies further down). */
constexpr double kSoundFloorDb = -90.0;

/** The print of fresh stages from makeStage(), rendered in blocks of kBlock with fx:
    an impulse of 0.5 on both channels after kSoundPreRoll samples of silence, and
    the chord from the first sample, analysed after kSoundPreRoll samples. */
template <class MakeStage, class Settings>
SoundPrint soundPrint (MakeStage makeStage, const Settings& fx)
{
    SoundPrint print;
    {
        auto stage = makeStage();
        Stereo io (kSoundPreRoll + kImpulseWindow);
        io.l[(size_t) kSoundPreRoll] = io.r[(size_t) kSoundPreRoll] = 0.5f;
        render (*stage, io, fx);
        print.impulseL = octaveBandLevels (io.l, kSoundPreRoll, kImpulseWindow, kRate, Window::rectangular, kSoundFloorDb);
        print.impulseR = octaveBandLevels (io.r, kSoundPreRoll, kImpulseWindow, kRate, Window::rectangular, kSoundFloorDb);
    }
    {
        auto stage = makeStage();
        Stereo io (kSoundPreRoll + kChordWindow);
        for (int i = 0; i < io.size(); ++i)
        {
            double x = 0.0;
            for (const double hz : kChordHz)
                x += kChordAmplitude * std::sin (2.0 * kPi * hz * i / kRate);
            io.l[(size_t) i] = io.r[(size_t) i] = (float) x;
        }
        render (*stage, io, fx);
        print.chordL = octaveBandLevels (io.l, kSoundPreRoll, kChordWindow, kRate, Window::blackmanHarris, kSoundFloorDb);
        print.chordR = octaveBandLevels (io.r, kSoundPreRoll, kChordWindow, kRate, Window::blackmanHarris, kSoundFloorDb);
    }
    return print;
}

/** The largest difference, over both channels, between two fresh stages from
    makeStage() given the same input and settings, one in blocks of kBlock, the
    other in blocks of uneven sizes from 1 to 509 samples, as a host splitting
    its blocks at events would. */
template <class MakeStage, class Settings>
double blockSizeDifference (MakeStage makeStage, const Settings& fx, const Stereo& input)
{
    auto even = makeStage();
    auto uneven = makeStage();
    Stereo a = input, b = input;
    render (*even, a, fx);
    constexpr int sizes[] { 1, 7, 509, 3, 30, 250, 13, 2, 66 };
    for (int done = 0, k = 0; done < b.size(); ++k)
    {
        const int n = std::min (sizes[k % std::size (sizes)], b.size() - done);
        render (*uneven, b, fx, done, n, n);
        done += n;
    }
    double worst = 0.0;
    for (int i = 0; i < a.size(); ++i)
        worst = std::max ({ worst, (double) std::abs (a.l[(size_t) i] - b.l[(size_t) i]),
                            (double) std::abs (a.r[(size_t) i] - b.r[(size_t) i]) });
    return worst;
}

/** Expects every band of every spectrum within toleranceDb of the reference;
    returns the largest deviation found, in dB. */
inline double expectSoundPrint (const SoundPrint& measured, const SoundPrint& reference, double toleranceDb)
{
    double worst = 0.0;
    auto compare = [&] (const OctaveLevels& m, const OctaveLevels& r, const char* what) {
        for (size_t band = 0; band < m.size(); ++band)
        {
            EXPECT_NEAR (m[band], r[band], toleranceDb) << what << ", " << kOctaveCentres[band] << " Hz band";
            worst = std::max (worst, std::abs (m[band] - r[band]));
        }
    };
    compare (measured.impulseL, reference.impulseL, "impulse left");
    compare (measured.impulseR, reference.impulseR, "impulse right");
    compare (measured.chordL, reference.chordL, "chord left");
    compare (measured.chordR, reference.chordR, "chord right");
    return worst;
}

/** The print as C++ initialisers, for writing a reference table. */
inline std::string toTableRows (const SoundPrint& p)
{
    std::string text;
    for (const auto* levels : { &p.impulseL, &p.impulseR, &p.chordL, &p.chordR })
    {
        text += "{ ";
        for (size_t band = 0; band < levels->size(); ++band)
        {
            char number[32];
            std::snprintf (number, sizeof (number), "%.2f%s", (*levels)[band], band + 1 < levels->size() ? ", " : " ");
            text += number;
        }
        text += "},\n";
    }
    return text;
}

} // namespace sv::test::fx
