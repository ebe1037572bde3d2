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
    gainRunL.assign (blockSize, 0.0f);
    gainRunR.assign (blockSize, 0.0f);

    dcPole = 1.0f - kDcCornerRadians / sampleRate;

    reedBody.prepare (sampleRate);
    organScanner.prepare (sampleRate);
    vibesMotor.prepare (sampleRate);
    clavWah.prepare (sampleRate);
    stringEnsemble.prepare (sampleRate);
    const double smoothing = timeConstantOfStep (kSmoothingStepAt48k);
    for (auto* gain : { &tremDepth, &gainL, &gainR })
        gain->prepare (sampleRate, smoothing);

    clearTail();

    tremPhase = 0.0f;
    tremDepth.value = 0.0f;
    gainL.value = gainR.value = 0.0f;

    lastEngine = -1;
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
    reedBody.clear();
    organScanner.clear();
    clavWah.clear();
    stringEnsemble.clear();
}

void PartFx::process (float* mono, int n, int part, const Snapshot& snapshot, const Buses& buses) noexcept
{
    n = std::min (n, (int) left.size());
    if (n <= 0 || sineTable == nullptr)
        return;

    // The pickup models' asymmetric nonlinearities leave an offset.
    dcBlock (mono, n);
    colour (mono, n, part, snapshot);
    toneFilter (n, snapshot.part (part, local::tone));

    const Mix mix = mixFrom (snapshot, part);
    // The first block after prepare starts at its targets instead of fading in.
    if (first)
    {
        first = false;
        tremDepth.value = mix.tremDepth;
        gainL.value = mix.gainL;
        gainR.value = mix.gainR;
    }
    addToBuses (n, mix, buses);
}

void PartFx::advance (int n, int part, const Snapshot& snapshot) noexcept
{
    auto param = [&snapshot, part] (int localRow) { return snapshot.part (part, localRow); };
    tremPhase = wrapPhase (tremPhase + (float) n * std::max (param (local::trem_rate), 0.0f) / sampleRate);
    switch (std::clamp ((int) std::lround (param (local::engine)), 0, kNumEngineTypes - 1))
    {
        case kDrawbar: organScanner.advance (n, std::clamp ((int) std::lround (param (local::db_vib)), 0, 6)); break;
        case kMallet:  vibesMotor.advance (n, param (local::ml_motordepth), param (local::ml_motorrate)); break;
        case kStrings: stringEnsemble.advance (n); break;
        default: break;
    }
}

void PartFx::colour (float* mono, int n, int part, const Snapshot& snapshot) noexcept
{
    auto param = [&snapshot, part] (int localRow) { return snapshot.part (part, localRow); };

    // A new engine starts from empty colour stages: no stale delay content or
    // filter ringing of the previous engine is heard.
    const int engine = std::clamp ((int) std::lround (param (local::engine)), 0, kNumEngineTypes - 1);
    if (engine != lastEngine)
    {
        lastEngine = engine;
        clearColour();
    }

    switch (engine)
    {
        case kReed:    reedBody.process (mono, n, param (local::rd_body)); break;
        case kDrawbar: organScanner.process (mono, n, std::clamp ((int) std::lround (param (local::db_vib)), 0, 6)); break;
        case kMallet:  vibesMotor.process (mono, n, param (local::ml_motordepth), param (local::ml_motorrate)); break;
        case kClav:    clavWah.process (mono, n, param (local::cl_wah), param (local::cl_wahspeed)); break;
        case kStrings:
            // The ensemble is the one stage that makes stereo of the mono mix.
            stringEnsemble.process (mono, left.data(), right.data(), n, param (local::st_ensemble));
            return;
        default: break;
    }

    std::memcpy (left.data(), mono, sizeof (float) * (size_t) n);
    std::memcpy (right.data(), mono, sizeof (float) * (size_t) n);
}

PartFx::Mix PartFx::mixFrom (const Snapshot& snapshot, int part) const noexcept
{
    auto param = [&snapshot, part] (int localRow) { return snapshot.part (part, localRow); };
    Mix mix;

    // Level and equal-power pan (unity on both sides at the centre).
    float g = 0.0f;
    if (param (local::on) > 0.5f)
    {
        const float levelDb = param (local::level);
        g = levelDb <= kLevelOffDb ? 0.0f : decibelsToGain (levelDb);
    }
    const double theta = ((double) std::clamp (param (local::pan), -1.0f, 1.0f) + 1.0) * 0.7853981633974483;
    mix.gainL = (float) ((double) g * std::cos (theta) * 1.4142135623730951);
    mix.gainR = (float) ((double) g * std::sin (theta) * 1.4142135623730951);

    mix.tremDepth = param (local::trem_on) > 0.5f ? param (local::trem_depth) : 0.0f;
    mix.tremStep = std::max (param (local::trem_rate), 0.0f) / sampleRate;
    mix.tremShape = std::clamp ((int) std::lround (param (local::trem_shape)), 0, 2);
    mix.tremStereo = param (local::trem_stereo);

    mix.toEffects = param (local::fxbus) > 0.5f;
    mix.echo = param (local::echo);
    mix.reverb = param (local::reverb);
    return mix;
}

float PartFx::tremoloWave (int shape, float phase) const noexcept
{
    if (shape == kSineShape)
        return sineAt (sineTable, phase);
    if (shape == kTriangleShape)
        return 1.0f - 4.0f * std::abs (phase - 0.5f);
    // A sine driven hard into the soft clipper: a square with rounded edges,
    // so the gain steps do not click. Held to +-1 so the gain never turns
    // negative.
    return std::clamp (softClip (5.0f * sineAt (sineTable, phase)) / 0.9999f, -1.0f, 1.0f);
}

void PartFx::gainsRun (int n, const Mix& mix, float* gl, float* gr) noexcept
{
    const bool settled = tremDepth.isSettled (mix.tremDepth) && gainL.isSettled (mix.gainL) && gainR.isSettled (mix.gainR);
    if (settled && tremDepth.value <= kDepthAudible)
    {
        // No tremolo and nothing gliding: constant gains; the tremolo's
        // phase runs on in one step.
        std::fill (gl, gl + n, gainL.value);
        std::fill (gr, gr + n, gainR.value);
        tremPhase = wrapPhase (tremPhase + (float) n * mix.tremStep);
        return;
    }

    if (settled)
    {
        // The tremolo alone moves the gains.
        const float depth = tremDepth.value, gainNowL = gainL.value, gainNowR = gainR.value;
        for (int i = 0; i < n; ++i)
        {
            tremPhase = wrapPhase (tremPhase + mix.tremStep);
            const float m = tremoloWave (mix.tremShape, tremPhase);
            const float hL = 1.0f - depth * (0.5f + 0.5f * m);
            const float hR = hL + mix.tremStereo * ((1.0f - depth * (0.5f - 0.5f * m)) - hL);
            gl[i] = hL * gainNowL;
            gr[i] = hR * gainNowR;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float depth = tremDepth.next (mix.tremDepth);
        const float gainNowL = gainL.next (mix.gainL);
        const float gainNowR = gainR.next (mix.gainR);
        tremPhase = wrapPhase (tremPhase + mix.tremStep);

        float hL = 1.0f, hR = 1.0f;
        if (depth > kDepthAudible)
        {
            const float m = tremoloWave (mix.tremShape, tremPhase);
            hL = 1.0f - depth * (0.5f + 0.5f * m);
            // The right channel moves towards the opposite phase as stereo rises.
            hR = hL + mix.tremStereo * ((1.0f - depth * (0.5f - 0.5f * m)) - hL);
        }
        gl[i] = hL * gainNowL;
        gr[i] = hR * gainNowR;
    }
}

void PartFx::addToBuses (int n, const Mix& mix, const Buses& buses) noexcept
{
    // The gains sample by sample first (level, pan and tremolo), then one
    // pass that the compiler turns into vector operations puts the part into
    // the buses.
    float* __restrict gl = gainRunL.data();
    float* __restrict gr = gainRunR.data();
    gainsRun (n, mix, gl, gr);

    const float* __restrict inL = left.data();
    const float* __restrict inR = right.data();
    float* __restrict outL = mix.toEffects ? buses.fxL : buses.dryL;
    float* __restrict outR = mix.toEffects ? buses.fxR : buses.dryR;
    float* __restrict echoSend = buses.echoSend;
    float* __restrict reverbSend = buses.reverbSend;
    const float echo = mix.echo, reverb = mix.reverb;
    for (int i = 0; i < n; ++i)
    {
        const float l = inL[i] * gl[i];
        const float r = inR[i] * gr[i];
        outL[i] += l;
        outR[i] += r;
        const float mid = 0.5f * (l + r);
        echoSend[i] += mid * echo;
        reverbSend[i] += mid * reverb;
    }

    // Gains this close take their target exactly, so a part panned or turned
    // off gives true zeros.
    tremDepth.snapWhenClose (mix.tremDepth);
    gainL.snapWhenClose (mix.gainL);
    gainR.snapWhenClose (mix.gainR);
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

    lowPassStereo (toneState[0], toneState[1], tone, left.data(), right.data(), n);
}

} // namespace sv::dsp
