#include "dsp/effects/PartFx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/engine/Tables.h"
#include "dsp/engine/Voice.h"
#include "dsp/blocks/Maths.h"
#include "dsp/blocks/Shapers.h"

namespace sv::dsp
{

namespace
{
    // The DC blocker is a one-pole high-pass at 8 Hz: pole 1 - 2 pi 8 / sr.
    constexpr float kDcCornerRadians = 50.265484f;

    // The tone control is a gentle (Q 0.62) low-pass from 700 Hz (0) to 22.4 kHz
    // (1); from 0.995 on it is out of the path altogether.
    constexpr float kToneBypass = 0.995f;
    constexpr float kToneDamping = 1.6129032f;
    constexpr float kCoefficientThreshold = 1.0e-4f;

    // "OFF" at the bottom of the level range.
    constexpr float kLevelOffDb = -39.95f;

    // The level, pan and tremolo depth glide with a time constant of 10.4 ms
    // (a share of 0.002 of the distance per sample at 48 kHz).
    constexpr double kSmoothingStepAt48k = 0.002;
    constexpr float kDepthAudible = 1.0e-4f;

    enum TremShape : int { kSineShape = 0, kTriangleShape, kSquareShape };
} // namespace

void PartFx::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = (float) (newSampleRate > 0.0 ? newSampleRate : 48000.0);
    sineTable = sine();

    const size_t blockSize = (size_t) std::max (maxBlock, 1);
    left.assign (blockSize, 0.0f);
    right.assign (blockSize, 0.0f);

    dcPole = 1.0f - kDcCornerRadians / sampleRate;

    scanLine.prepare ((int) (sampleRate * 0.006f) + 4);
    ensembleLine.prepare ((int) (sampleRate * 0.03f) + 4);
    const double smoothing = timeConstantOfStep (kSmoothingStepAt48k);
    for (auto* gain : { &tremDepth, &gainL, &gainR })
        gain->prepare (sampleRate, smoothing);

    clearTail();

    scanPhase = 0.0f;
    motorPhase = 0.0f;
    ensembleSlow = ensembleFast = 0.0f;
    tremPhase = 0.0f;
    tremDepth.value = 0.0f;
    gainL.value = gainR.value = 0.0f;

    lastEngine = -1;
    lastBody = -1.0f;
    lastTone = -1.0f;
    first = true;
}

void PartFx::clearTail() noexcept
{
    x1 = y1 = 0.0f;
    clearColour();
    toneState[0].reset();
    toneState[1].reset();
}

void PartFx::clearColour() noexcept
{
    scanLine.clear();
    ensembleLine.clear();
    bodyState.reset();
    wahState.reset();
    wahEnvelope.reset();
}

void PartFx::process (float* mono, int n, int part, const Snapshot& snapshot, const Buses& buses) noexcept
{
    n = std::min (n, (int) left.size());
    if (n <= 0 || sineTable == nullptr)
        return;

    auto param = [&snapshot, part] (int localRow) { return snapshot.part (part, localRow); };

    // 1. A new engine starts from empty colour stages: no stale delay content
    //    or filter ringing of the previous engine is heard.
    const int engine = std::clamp ((int) std::lround (param (local::engine)), 0, kNumEngineTypes - 1);
    if (engine != lastEngine)
    {
        lastEngine = engine;
        clearColour();
        lastBody = -1.0f; // recompute the body filter on its next use
    }

    // 2. DC blocker: the pickup models' asymmetric nonlinearities leave an offset.
    dcBlock (mono, n);

    // 3. Colour stage of the engine (in place on mono), then mono -> left/right.
    switch (engine)
    {
        case kReed:    reedBody (mono, n, param (local::rd_body)); break;
        case kDrawbar: scanner (mono, n, std::clamp ((int) std::lround (param (local::db_vib)), 0, 6)); break;
        case kMallet:  motor (mono, n, param (local::ml_motordepth), param (local::ml_motorrate)); break;
        case kClav:    autoWah (mono, n, param (local::cl_wah), param (local::cl_wahspeed)); break;
        default: break;
    }

    if (engine == kStrings)
    {
        ensemble (mono, n, param (local::st_ensemble));
    }
    else
    {
        std::memcpy (left.data(), mono, sizeof (float) * (size_t) n);
        std::memcpy (right.data(), mono, sizeof (float) * (size_t) n);
    }

    // 4. Tone.
    toneFilter (n, param (local::tone));

    // 5. Level and equal-power pan (unity on both sides at the centre).
    float g = 0.0f;
    if (param (local::on) > 0.5f)
    {
        const float levelDb = param (local::level);
        g = levelDb <= kLevelOffDb ? 0.0f : decibelsToGain (levelDb);
    }
    const double theta = ((double) std::clamp (param (local::pan), -1.0f, 1.0f) + 1.0) * 0.7853981633974483;
    const float targetL = (float) ((double) g * std::cos (theta) * 1.4142135623730951);
    const float targetR = (float) ((double) g * std::sin (theta) * 1.4142135623730951);

    // 6. Tremolo settings.
    const float targetDepth = param (local::trem_on) > 0.5f ? param (local::trem_depth) : 0.0f;
    const float tremStep = std::max (param (local::trem_rate), 0.0f) / sampleRate;
    const int shape = std::clamp ((int) std::lround (param (local::trem_shape)), 0, 2);
    const float stereo = param (local::trem_stereo);

    // 7. The first block after prepare starts at its targets instead of fading in.
    if (first)
    {
        first = false;
        tremDepth.value = targetDepth;
        gainL.value = targetL;
        gainR.value = targetR;
    }

    // 8 and 9. Tremolo, gains, and the adds into the buses.
    float* outL = param (local::fxbus) > 0.5f ? buses.fxL : buses.dryL;
    float* outR = param (local::fxbus) > 0.5f ? buses.fxR : buses.dryR;
    const float echoAmount = param (local::echo);
    const float reverbAmount = param (local::reverb);
    const float* table = sineTable;

    for (int i = 0; i < n; ++i)
    {
        const float depth = tremDepth.next (targetDepth);
        const float gainNowL = gainL.next (targetL);
        const float gainNowR = gainR.next (targetR);

        tremPhase += tremStep;
        if (tremPhase >= 1.0f)
            tremPhase -= (float) (int) tremPhase;

        float hL = 1.0f, hR = 1.0f;
        if (depth > kDepthAudible)
        {
            float m;
            if (shape == kSineShape)
                m = sineAt (table, tremPhase);
            else if (shape == kTriangleShape)
                m = 1.0f - 4.0f * std::abs (tremPhase - 0.5f);
            else
                // A sine driven hard into the soft clipper: a square with rounded
                // edges, so the gain steps do not click. Held to +-1 so the gain
                // never turns negative.
                m = std::clamp (softClip (5.0f * sineAt (table, tremPhase)) / 0.9999f, -1.0f, 1.0f);

            hL = 1.0f - depth * (0.5f + 0.5f * m);
            // The right channel moves towards the opposite phase as stereo rises.
            hR = hL + stereo * ((1.0f - depth * (0.5f - 0.5f * m)) - hL);
        }

        const float l = hL * left[(size_t) i] * gainNowL;
        const float r = hR * right[(size_t) i] * gainNowR;
        outL[i] += l;
        outR[i] += r;
        const float mid = 0.5f * (l + r);
        buses.echoSend[i] += mid * echoAmount;
        buses.reverbSend[i] += mid * reverbAmount;
    }

    // Gains this close take their target exactly, so a part panned or turned
    // off gives true zeros.
    tremDepth.snapWhenClose (targetDepth);
    gainL.snapWhenClose (targetL);
    gainR.snapWhenClose (targetR);
}

void PartFx::dcBlock (float* x, int n) noexcept
{
    float xPrev = x1, yPrev = y1;
    const float pole = dcPole;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float out = (in - xPrev) + pole * yPrev;
        xPrev = in;
        yPrev = out;
        x[i] = out;
    }
    x1 = xPrev;
    y1 = yPrev;
}

void PartFx::toneFilter (int n, float setting) noexcept
{
    if (setting >= kToneBypass)
    {
        // Out of the path: start clean when the filter comes back.
        toneState[0].reset();
        toneState[1].reset();
        lastTone = -1.0f;
        return;
    }

    if (std::abs (setting - lastTone) > kCoefficientThreshold)
    {
        lastTone = setting;
        tone.set (700.0f * std::exp2 (5.0f * setting), kToneDamping, sampleRate);
    }

    SvfState l = toneState[0], r = toneState[1];
    const SvfCoefficients c = tone;
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = l.lowPass (left[(size_t) i], c);
        right[(size_t) i] = r.lowPass (right[(size_t) i], c);
    }
    toneState[0] = l;
    toneState[1] = r;
}

} // namespace sv::dsp
