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
    static_assert (kLanes == sv::dsp::kLanes, "one lane of the vector per sample");
    const double wr = (double) decay * cos, wi = (double) decay * sin;
    lanePowRe[0] = wr;
    lanePowIm[0] = wi;
    for (int j = 1; j < kLanes; ++j)
    {
        lanePowRe[j] = lanePowRe[j - 1] * wr - lanePowIm[j - 1] * wi;
        lanePowIm[j] = lanePowRe[j - 1] * wi + lanePowIm[j - 1] * wr;
    }
    endPower (kMaxRunLength, runPowRe, runPowIm);
}

void Partial::endPower (int n, double& endRe, double& endIm) const noexcept
{
    // w^n = w^(lastLane + 1) (w^4)^(groups - 1), in the order render() has
    // always formed it.
    const int groups = (n + kLanes - 1) / kLanes;
    const int lastLane = (n - 1) % kLanes;
    endRe = lanePowRe[lastLane];
    endIm = lanePowIm[lastLane];
    for (int g = 0; g < groups - 1; ++g)
    {
        const double r = endRe * lanePowRe[kLanes - 1] - endIm * lanePowIm[kLanes - 1];
        endIm = endRe * lanePowIm[kLanes - 1] + endIm * lanePowRe[kLanes - 1];
        endRe = r;
    }
}

void PartialBank::render (float* __restrict displacement, float* __restrict speed, int n) noexcept
{
    // Sample by sample, each partial is one long dependency chain (rotate, then
    // scale), so the processor mostly waits on its own results. With
    // w = decay (cos + i sin), four consecutive samples z w, z w^2, z w^3, z w^4
    // are independent of each other: keeping them in four lanes and multiplying
    // every lane by w^4 per step gives four short chains that run as one vector
    // operation. The powers are formed in double when the partial is tuned,
    // so the pitch and decay of the four lanes agree to float precision.
    n = std::clamp (n, 0, kMaxRunLength);
    const int groups = (n + kLanes - 1) / kLanes; // groups * kLanes stays <= kMaxRunLength
    std::fill (displacement, displacement + groups * kLanes, 0.0f);
    std::fill (speed, speed + groups * kLanes, 0.0f);
    if (n == 0)
        return;

    for (int k = 0; k < count; ++k)
    {
        Partial& p = partials[(size_t) k];
        const double* powRe = p.lanePowRe;
        const double* powIm = p.lanePowIm;

        Lanes re, im;
        for (int j = 0; j < kLanes; ++j)
        {
            re[j] = (float) (p.re * powRe[j] - p.im * powIm[j]);
            im[j] = (float) (p.re * powIm[j] + p.im * powRe[j]);
        }

        const float stepRe = (float) powRe[kLanes - 1], stepIm = (float) powIm[kLanes - 1];
        const float angularStep = p.step;
        for (int g = 0; g < groups; ++g)
        {
            float* d = displacement + g * kLanes;
            float* v = speed + g * kLanes;
            storeLanes (d, loadLanes (d) + im);
            storeLanes (v, loadLanes (v) + angularStep * re);
            const Lanes nextRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = nextRe;
        }

        // The lanes picked up the rounding of the float w^4 on every step; the
        // state handed to the next run is z w^n formed in double instead, so
        // that rounding never accumulates over a long note.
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
