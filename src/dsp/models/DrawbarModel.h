#pragma once

// DRAWBAR: a tonewheel organ inside Voice. Nine drawbar wheels, two faint
// leakage wheels and the percussion wheel live in the voice's partial bank as
// undamped phasors; this header holds the organ's own per-voice state and the
// model's entry points (registered in the model table in Voice.cpp).

#include <cstdint>

#include "dsp/blocks/Lanes.h"
#include "dsp/engine/EngineTypes.h"

namespace sv
{
struct Snapshot;
}

namespace sv::dsp
{

class Voice;

/** Drawbars (16' ... 1'), the drawbar and leakage wheels (0..10) and all wheels (0..11). */
constexpr int kDrawbars = 9;
constexpr int kOrganMixWheels = 11;
constexpr int kOrganWheels = 12;
constexpr int kPercussionWheel = 11;
/** The part's organ rows read every run: db_16 .. db_leak, consecutive. */
constexpr int kOrganSettingRows = 15;

/** The organ's part of a Voice: levels, key contacts and percussion. Plain data. */
struct DrawbarState
{
    float drawbarTarget[kOrganMixWheels] {};  // linear level each wheel heads for
    float drawbarLevel[kOrganMixWheels] {};   // smoothed level used for the samples
    int contactDelay[kOrganWheels] {};        // samples until each wheel's key contact closes
    float contactFade[kOrganWheels] {};       // fade-in of each wheel after its contact closed
    float contactStep = 1.0f;                 // per-sample fade-in increment
    bool contactsSettled = false;             // every contact closed and faded in: fast path

    // The wheels' unit phasors, kept in double for the whole note (the bank's
    // partials hold the same in float for whoever reads them), and each
    // wheel's rotations, worked out in double whenever it is tuned: one
    // sample, a full run and, in float, to every sample of a run, w^(i+1).
    double wheelRe[kOrganWheels] {}, wheelIm[kOrganWheels] {};
    double stepRe[kOrganWheels] {}, stepIm[kOrganWheels] {}; // w, one sample
    double runRe[kOrganWheels] {}, runIm[kOrganWheels] {};   // w^kMaxRunLength
    alignas (32) float turnRe[kOrganWheels][kMaxRunLength] {};
    alignas (32) float turnIm[kOrganWheels][kMaxRunLength] {};

    float settingsRead[kOrganSettingRows] {}; // the rows the targets were last worked out from
    bool settingsValid = false;

    bool percActive = false;   // this note sounds the percussion
    bool percEnabled = false;  // percussion switched on for the part (re-read every run)
    float percLevel = 0.0f;    // current percussion amplitude
    float percDecay = 1.0f;    // its per-sample multiplier
    float percVolume = 0.9f;   // the volume setting percLevel was scaled for
    float percFall[kMaxRunLength] {}; // percDecay^i at sample i of a run
    float percRun = 1.0f;             // percDecay^kMaxRunLength: a full run

    float organGain = 0.08f;
};

namespace drawbar
{
    void start (Voice&, const Snapshot&, const VoiceContext&, bool firstKey);
    void release (Voice&, const Snapshot&);
    void retune (Voice&, const Snapshot&);
    float render (Voice&, float* out, int n, const Snapshot&, const VoiceContext&);
} // namespace drawbar

} // namespace sv::dsp
