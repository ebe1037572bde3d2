#include "dsp/models/StringEnsemble.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Maths.h"
#include "dsp/engine/Tables.h"

namespace sv::dsp
{

namespace
{
    constexpr float kSlowHz = 0.63f;
    constexpr float kFastHz = 5.3f;
    constexpr float kCentreMs = 10.0f;
    constexpr float kSlowMs = 2.8f;
    constexpr float kFastMs = 0.35f;
    constexpr float kLongestSeconds = 0.03f;
    constexpr float kThird = 1.0f / 3.0f;

    // The dry signal gives way as the wet taps come in; the middle tap is
    // shared by both sides at a lower level.
    constexpr float kDryDip = 0.7f;
    constexpr float kWetGain = 0.62f;
    constexpr float kMiddleTap = 0.6f;
} // namespace

void StringEnsemble::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    sineTable = sine();
    // Room for the longest sweep plus the run written ahead of the reads.
    line.prepare ((int) (sampleRate * kLongestSeconds) + 4 + kControlInterval);
    slowPhase = fastPhase = 0.0f;
}

StringEnsemble::Taps StringEnsemble::tapsAt (float slow, float fast, const Sweep& sweep) const noexcept
{
    Taps taps;
    for (size_t j = 0; j < kTaps; ++j)
    {
        const float offset = (float) j * kThird;
        const float slowMs = kSlowMs * sineAt (sineTable, slow + offset);
        const float fastMs = kFastMs * sineAt (sineTable, fast + offset);
        taps.value[j] = (kCentreMs + slowMs + fastMs) * sweep.msToSamples;
        // A sine's second derivative is -(2 pi f / sr)^2 times itself.
        taps.bend[j] = -(sweep.slowBend * slowMs + sweep.fastBend * fastMs) * sweep.msToSamples;
    }
    return taps;
}

void StringEnsemble::process (const float* x, float* left, float* right, int n, float amount) noexcept
{
    // The phases are carried in double: a float phase advanced run by run
    // would drift from the sweeps' rates by rounding.
    const double slowStep = (double) kSlowHz / sampleRate;
    const double fastStep = (double) kFastHz / sampleRate;
    const float slowTurn = (float) (kTwoPiD * slowStep), fastTurn = (float) (kTwoPiD * fastStep);
    const Sweep sweep { sampleRate * 0.001f, slowTurn * slowTurn, fastTurn * fastTurn };
    const float dryGain = 1.0f - kDryDip * amount;
    const float wetGain = kWetGain * amount;

    // Sample i of a run hears the sweeps one step past the phase before it.
    Taps now = tapsAt ((float) (slowPhase + slowStep), (float) (fastPhase + fastStep), sweep);
    for (int done = 0; done < n; done += kControlInterval)
    {
        const int length = std::min (kControlInterval, n - done);
        line.write (x + done, length);
        slowPhase += slowStep * length;
        slowPhase -= std::floor (slowPhase);
        fastPhase += fastStep * length;
        fastPhase -= std::floor (fastPhase);
        const Taps next = tapsAt ((float) (slowPhase + slowStep), (float) (fastPhase + fastStep), sweep);

        // Room for the last group of four to run past the run's end.
        float tap0[kControlInterval + kLanes], tap1[kControlInterval + kLanes], tap2[kControlInterval + kLanes];
        const ControlRamp<kTaps> ramp (now, next, length);
        const Lanes laneOffsets { 0.0f, 1.0f, 2.0f, 3.0f };
        for (int i = 0; i < length; i += kLanes)
        {
            const Lanes at = (float) i + laneOffsets;
            const Lanes bow = ramp.bowAt (at);
            storeLanes (tap0 + i, line.read (i, ramp.valueAt (0, at, bow)));
            storeLanes (tap1 + i, line.read (i, ramp.valueAt (1, at, bow)));
            storeLanes (tap2 + i, line.read (i, ramp.valueAt (2, at, bow)));
        }
        now = next;

        for (int i = 0; i < length; ++i)
        {
            const float dry = x[done + i];
            left[done + i] = dry * dryGain + wetGain * (tap0[i] + kMiddleTap * tap1[i]);
            right[done + i] = dry * dryGain + wetGain * (tap2[i] + kMiddleTap * tap1[i]);
        }
    }
}

void StringEnsemble::advance (int n) noexcept
{
    slowPhase += (double) kSlowHz / sampleRate * n;
    slowPhase -= std::floor (slowPhase);
    fastPhase += (double) kFastHz / sampleRate * n;
    fastPhase -= std::floor (fastPhase);
}

} // namespace sv::dsp
