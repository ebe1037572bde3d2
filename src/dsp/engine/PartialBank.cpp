#include "dsp/engine/PartialBank.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Decay.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

void PartialBank::setup (float frequency, float sampleRate) noexcept
{
    const float nyquistGuard = 0.49f * sampleRate;
    for (int k = 0; k < count; ++k)
    {
        Partial& p = partials[(size_t) k];
        const float f = std::clamp (frequency * ratio[k], 0.0f, nyquistGuard);
        p.step = f * kTwoPi / sampleRate;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
        p.decay = decayMultiplier (sampleRate, decayTime[k]);
        p.re = amplitude[k];
        p.im = 0.0f;
        p.updatePowers();
    }
}

void Partial::updatePowers() noexcept
{
    static_assert (kLanes == kWideLanes, "one lane of the vector per sample");
    static_assert (kMaxRunLength % kLanes == 0, "a run is whole groups of lanes");
    const double wr = (double) decay * cos, wi = (double) decay * sin;
    lanePowRe[0] = wr;
    lanePowIm[0] = wi;
    for (int j = 1; j < kLanes; ++j)
    {
        lanePowRe[j] = lanePowRe[j - 1] * wr - lanePowIm[j - 1] * wi;
        lanePowIm[j] = lanePowRe[j - 1] * wi + lanePowIm[j - 1] * wr;
    }
    endPower (kMaxRunLength, runPowRe, runPowIm);
    for (int j = 0; j < kLanes; ++j)
    {
        laneRe[j] = (float) lanePowRe[j];
        laneIm[j] = (float) lanePowIm[j];
    }
}

void Partial::endPower (int n, double& endRe, double& endIm) const noexcept
{
    // w^n = w^(last + 1) (w^4)^(quarters - 1), steps of four samples, in the
    // order the phasor's state has always been carried from run to run.
    constexpr int kStep = 4;
    const int quarters = (n + kStep - 1) / kStep;
    const int last = (n - 1) % kStep;
    endRe = lanePowRe[last];
    endIm = lanePowIm[last];
    for (int g = 0; g < quarters - 1; ++g)
    {
        const double r = endRe * lanePowRe[kStep - 1] - endIm * lanePowIm[kStep - 1];
        endIm = endRe * lanePowIm[kStep - 1] + endIm * lanePowRe[kStep - 1];
        endRe = r;
    }
}

// The kernel's 32-byte vectors never cross a call boundary of their own.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    /** A partial's eight lanes at the start of a run: its phasor z times w^1 .. w^8. */
    inline void startLanes (const Partial& p, WideLanes& re, WideLanes& im) noexcept
    {
        const WideLanes powRe = loadWide (p.laneRe), powIm = loadWide (p.laneIm);
        re = p.re * powRe - p.im * powIm;
        im = p.re * powIm + p.im * powRe;
    }

    /** The lanes of every partial, added into displacement and speed over
        groups of eight samples. Partials go two at a time: each one's lanes
        are a chain of rotations, and two chains side by side keep the
        multipliers busy while each waits on its own last step. */
    SV_WIDE_KERNEL
    void addPartials (const Partial* partials, int count, float* __restrict displacement, float* __restrict speed, int groups) noexcept
    {
        constexpr int kLast = kWideLanes - 1;
        int k = 0;
        for (; k + 2 <= count; k += 2)
        {
            const Partial& p = partials[k];
            const Partial& q = partials[k + 1];
            WideLanes pRe, pIm, qRe, qIm;
            startLanes (p, pRe, pIm);
            startLanes (q, qRe, qIm);
            const float pStepRe = p.laneRe[kLast], pStepIm = p.laneIm[kLast], pAngular = p.step;
            const float qStepRe = q.laneRe[kLast], qStepIm = q.laneIm[kLast], qAngular = q.step;
            for (int g = 0; g < groups; ++g)
            {
                float* d = displacement + g * kWideLanes;
                float* v = speed + g * kWideLanes;
                storeWide (d, loadWide (d) + (pIm + qIm));
                storeWide (v, loadWide (v) + (pAngular * pRe + qAngular * qRe));
                const WideLanes pNextRe = pRe * pStepRe - pIm * pStepIm;
                pIm = pRe * pStepIm + pIm * pStepRe;
                pRe = pNextRe;
                const WideLanes qNextRe = qRe * qStepRe - qIm * qStepIm;
                qIm = qRe * qStepIm + qIm * qStepRe;
                qRe = qNextRe;
            }
        }

        if (k < count)
        {
            const Partial& p = partials[k];
            WideLanes re, im;
            startLanes (p, re, im);
            const float stepRe = p.laneRe[kLast], stepIm = p.laneIm[kLast], angularStep = p.step;
            for (int g = 0; g < groups; ++g)
            {
                float* d = displacement + g * kWideLanes;
                float* v = speed + g * kWideLanes;
                storeWide (d, loadWide (d) + im);
                storeWide (v, loadWide (v) + angularStep * re);
                const WideLanes nextRe = re * stepRe - im * stepIm;
                im = re * stepIm + im * stepRe;
                re = nextRe;
            }
        }
    }
} // namespace

void PartialBank::render (float* __restrict displacement, float* __restrict speed, int n) noexcept
{
    // Sample by sample, each partial is one long dependency chain (rotate, then
    // scale), so the processor mostly waits on its own results. With
    // w = decay (cos + i sin), eight consecutive samples z w .. z w^8 are
    // independent of each other: keeping them in eight lanes and multiplying
    // every lane by w^8 per step gives short chains that run as vector
    // operations. The powers are formed in double when the partial is tuned,
    // so the pitch and decay of the lanes agree to float precision.
    n = std::clamp (n, 0, kMaxRunLength);
    const int groups = (n + kWideLanes - 1) / kWideLanes; // groups * 8 stays <= kMaxRunLength
    std::fill (displacement, displacement + groups * kWideLanes, 0.0f);
    std::fill (speed, speed + groups * kWideLanes, 0.0f);
    if (n == 0)
        return;

    addPartials (partials.data(), count, displacement, speed, groups);

    // The lanes picked up the rounding of the float w^8 on every step; the
    // state handed to the next run is z w^n formed in double instead, so
    // that rounding never accumulates over a long note.
    for (int k = 0; k < count; ++k)
    {
        Partial& p = partials[(size_t) k];
        double endRe = p.runPowRe, endIm = p.runPowIm;
        if (n != kMaxRunLength)
            p.endPower (n, endRe, endIm);
        const double startRe = p.re, startIm = p.im;
        p.re = (float) (startRe * endRe - startIm * endIm);
        p.im = (float) (startRe * endIm + startIm * endRe);
    }
}

void PartialBank::retune (float frequency, float scale, float sampleRate) noexcept
{
    const float nyquistGuard = 0.49f * sampleRate;
    for (int k = 0; k < count; ++k)
    {
        Partial& p = partials[(size_t) k];
        const float f = std::clamp (frequency * ratio[k] * scale, 0.0f, nyquistGuard);
        p.step = f * kTwoPi / sampleRate;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
        p.updatePowers();
    }
}

void PartialBank::limitDecay (float multiplier) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Partial& p = partials[(size_t) k];
        if (multiplier < p.decay)
        {
            p.decay = multiplier;
            p.updatePowers();
        }
    }
}

} // namespace sv::dsp
