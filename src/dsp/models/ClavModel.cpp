// CLAV: a plucked string with two pickups, mute and a release thump.
//
// The string is a Karplus-Strong / digital-waveguide loop (Jaffe and Smith,
// "Extensions of the Karplus-Strong plucked-string algorithm", 1983): a delay
// line of one period, a first-order allpass for the fractional part of the
// period, a one-pole averaging low-pass for the frequency-dependent losses and
// a loop gain for the decay time. The excitation is the string's shape at the
// moment of release: a triangle peaking at the pluck point, softened by two
// one-pole low-passes (harder notes and a harder pluck are brighter) and made
// mean-free so the loop carries no DC.
//
// A pickup reads the difference between the loop's newest sample and one a
// fixed fraction of the period earlier, which comb-filters the harmonics the
// way the pickup's place along the string does: the neck pickup
// (half a period) cancels the even harmonics, the bridge pickup (0.14 of a
// period) keeps the bright upper ones. The mute pad adds loss and shortens the
// decay; on release the key's pad lands on the string, damping it within
// 50 ms and pushing a short half-sine thump into it. The auto-wah lives in the
// part chain.

#include "dsp/models/ClavModel.h"

#include "dsp/engine/VoiceModels.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/OnePole.h"

namespace sv::dsp::clav
{

namespace
{

    /** Pluck point as a fraction of the string, where the triangle peaks. */
    constexpr float kPluckPoint = 0.13f;
    /** Neck and bridge pickups, as fractions of the period behind the newest sample. */
    constexpr float kNeckPlace = 0.5f;
    constexpr float kBridgePlace = 0.14f;
    /** The pad damps the released string by 60 dB in this time (times the release scale). */
    constexpr float kPadSeconds = 0.05f;
    constexpr float kThumpSeconds = 0.0015f;

    /** Neck and bridge weights of each pickup setting: NECK, BRIDGE, BOTH, OUT OF PHASE. */
    constexpr float kPickupWeights[4][2] = { { 1.0f, 0.0f }, { 0.0f, 1.6f }, { 0.6f, 0.6f }, { 0.9f, -0.9f } };

    /** Splits the period into the loop's parts: the loss filter delays by about
        lossBlend samples and the read-write step by one, the rest is whole
        samples of delay line plus a first-order allpass for the fraction, kept
        between 0.618 and 1.618 samples where the allpass delay is flattest. */
    void setLoop (Voice& v) noexcept
    {
        ClavState& c = v.clav;
        c.loopLength = std::clamp (v.sampleRate / std::max (v.frequency, 1.0f), 4.0f, (float) (v.delayLine.size() - 9));
        const float a = c.loopLength - 1.0f - c.lossBlend;
        c.delayInt = (int) std::floor (a - 0.618f);
        if (c.delayInt < 3)
            c.delayInt = 2;
        const float delta = a - (float) c.delayInt;
        c.allpassCoef = (1.0f - delta) / (1.0f + delta);
    }
    /** Where the loop and its pickups read the line, and the pickups' weights: constant over a run. */
    struct StringRead
    {
        int loopBack;    // the loop's input: written this many samples before
        int neckBack;    // the pickups' older samples, behind the one just written
        int bridgeBack;
        float neckGain;
        float bridgeGain;
    };

    /** Lane i of the result is sum over j <= i of r^(i - j) u[j]: the
        recurrence s[i] = u[i] + r s[i - 1] within four samples, from rest,
        in two shifted adds (r2 = r^2). */
    inline Lanes weightedPrefix (Lanes u, float r, float r2) noexcept
    {
        const Lanes zero {};
        const Lanes s = u + r * __builtin_shufflevector (zero, u, 0, 4, 5, 6);
        return s + r2 * __builtin_shufflevector (zero, s, 0, 1, 4, 5);
    }

    /** The loop over a chunk: the allpass y[k] = c x[k] + x[k-1] - c y[k-1],
        then the loss filter and the loop gain, s[k] = (keep y[k] + blend
        y[k-1]) gain. The allpass runs as the recurrence y[k] = u[k] + a y[k-1]
        with u[k] = c x[k] + x[k-1] and a = -c. Each four samples' own share
        comes from a weighted prefix sum and the output before them adds in
        times a, a^2, a^3, a^4, so only one multiply-add per four waits on the
        four before. A full run's eight fours go further: what each four hands
        on to the next follows the same recurrence four samples a step, with
        a^4, and is worked out as weighted prefix sums too, so no four waits
        on another. Each sample's predecessor comes from the lanes already in
        hand, not from memory. x holds the chunk's inputs and s gets the
        loop's outputs, both n rounded up to four long (whatever x's spare
        lanes hold only reaches s's spare lanes). */
    void loopChunk (ClavState& c, const float* x, float* s, int n) noexcept
    {
        const float a = -c.allpassCoef;
        const float a2 = a * a, a4 = a2 * a2;
        const Lanes samplePowers { a, a2, a2 * a, a4 };
        const Lanes coef = splat (c.allpassCoef);
        const float keep = 1.0f - c.lossBlend, blend = c.lossBlend, gain = c.loopGain;

        // Lane 3 of the previous four is each four's first predecessor.
        Lanes xBefore = splat (c.allpassX1);
        Lanes yBefore = splat (c.lossState);
        const auto ownShare = [&] (int k)
        {
            const Lanes xs = loadLanes (x + k);
            const Lanes u = coef * xs + __builtin_shufflevector (xBefore, xs, 3, 4, 5, 6);
            xBefore = xs;
            return weightedPrefix (u, a, a2);
        };
        const auto lossAndGain = [&] (int k, Lanes y)
        {
            storeLanes (s + k, (keep * y + blend * __builtin_shufflevector (yBefore, y, 3, 4, 5, 6)) * gain);
            yBefore = y;
        };

        float last = c.allpassY1; // the allpass's latest output
        constexpr int kFullFours = 8;
        if (n == kFullFours * kLanes)
        {
            Lanes own[kFullFours];
            for (int f = 0; f < kFullFours; ++f)
                own[f] = ownShare (f * kLanes);

            const float a8 = a4 * a4;
            const Lanes fourPowers { a4, a8, a8 * a4, a8 * a8 };
            const Lanes early = weightedPrefix (Lanes { own[0][3], own[1][3], own[2][3], own[3][3] }, a4, a8)
                                + fourPowers * last;
            const Lanes late = weightedPrefix (Lanes { own[4][3], own[5][3], own[6][3], own[7][3] }, a4, a8)
                               + fourPowers * early[3];
            const float carries[kFullFours] { last, early[0], early[1], early[2], early[3], late[0], late[1], late[2] };
            for (int f = 0; f < kFullFours; ++f)
                lossAndGain (f * kLanes, own[f] + samplePowers * carries[f]);
            last = late[3];
        }
        else
        {
            float y[kMaxRunLength + kLanes];
            for (int k = 0; k < n; k += kLanes)
            {
                const Lanes sum = ownShare (k) + samplePowers * last;
                storeLanes (y + k, sum);
                lossAndGain (k, sum);
                last = sum[3];
            }
            last = y[n - 1];
        }

        c.allpassX1 = x[n - 1];
        c.allpassY1 = last;
        c.lossState = last;
    }

    /** One chunk of the string (n <= loopBack samples): the loop's inputs read
        from the line in one go, allpass, loss filter, loop gain and release
        thump, the chunk written back, then both pickups read against it.
        signal gets the pickups' mix. */
    void stringChunk (ClavState& c, DelayLine& line, const StringRead& read, float* signal, int n) noexcept
    {
        // The runs are read in place where they lie in one piece in the line
        // (all but a few in a hundred), else copied out.
        const int fours = (n + kLanes - 1) / kLanes * kLanes;
        float xCopy[kMaxRunLength + kLanes], s[kMaxRunLength + kLanes];

        // Sample k reads what was pushed loopBack - 1 pushes before the newest
        // at its time, which is loopBack - 1 - k behind the newest now. The
        // loop works in whole fours; lanes past the chunk read whatever is
        // there and their results go unused.
        const float* x = line.runAt (read.loopBack - 1, fours);
        if (x == nullptr)
        {
            storeLanes (xCopy + n, Lanes {});
            line.readRun (read.loopBack - 1, xCopy, n);
            x = xCopy;
        }
        loopChunk (c, x, s, n);

        for (int k = 0; k < n && c.thumpLeft > 0; ++k)
        {
            s[k] += c.thumpAmp * c.thumpWindow.next();
            --c.thumpLeft;
        }

        line.pushRun (s, n);

        // Each pickup takes its sample minus one neckBack (bridgeBack) samples
        // older; sample k of the chunk is now n - 1 - k behind the newest.
        float neckCopy[kMaxRunLength], bridgeCopy[kMaxRunLength];
        const float* neck = line.runAt (n - 1 + read.neckBack, n);
        if (neck == nullptr)
        {
            line.readRun (n - 1 + read.neckBack, neckCopy, n);
            neck = neckCopy;
        }
        const float* bridge = line.runAt (n - 1 + read.bridgeBack, n);
        if (bridge == nullptr)
        {
            line.readRun (n - 1 + read.bridgeBack, bridgeCopy, n);
            bridge = bridgeCopy;
        }
        for (int k = 0; k < n; ++k)
            signal[k] = read.neckGain * (s[k] - neck[k]) + read.bridgeGain * (s[k] - bridge[k]);
    }

} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext&, bool)
{
    ClavState& c = v.clav;
    const float sr = v.sampleRate;
    const float mute = unit (v.param (snapshot, local::cl_mute));
    const float bright = unit (v.param (snapshot, local::cl_bright));
    const float decay = unit (v.param (snapshot, local::cl_decay));
    const float pluck = unit (v.param (snapshot, local::cl_pluck));
    const float vel = v.velGain;

    // Loss filter: the mute pad and a dull setting lose more of the highs; harder notes are brighter.
    c.lossBlend = 0.25f * mute + 0.08f + (1.0f - bright) * 0.35f * (1.2f - 0.4f * vel);
    setLoop (v);
    c.allpassX1 = c.allpassY1 = 0.0f;
    c.lossState = 0.0f;

    const float seconds = std::max ((1.0f - 0.8f * mute) * std::pow (0.78f, ((float) v.note - 48.0f) / 12.0f)
                                        * (0.6f + 5.0f * decay),
                                    0.02f);
    c.loopGain = std::pow (10.0f, -3.0f * c.loopLength / (sr * seconds));
    c.thumpLeft = 0;
    c.thumpLength = 1;
    c.thumpAmp = 0.0f;

    // Pluck: the string's shape at release, one period long, written into a silent line.
    DelayLine& line = v.delayLine;
    line.clear();
    const int n = c.delayInt + 1;
    const float cutoff = std::min (500.0f * std::exp2 (2.0f * pluck + 3.0f * vel), 0.4f * sr);
    const float smooth = onePoleCoefficient (cutoff, sr);
    OnePole low1, low2;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) i / (float) n;
        const float shape = x < kPluckPoint ? x / kPluckPoint : (1.0f - x) / (1.0f - kPluckPoint);
        const float grain = (2.0f * v.nextUniform() - 1.0f) * 0.12f; // the plectrum's roughness
        const float y = low2.lowPass (low1.lowPass (shape + grain * pluck, smooth), smooth);
        line.push (y);
        sum += y;
    }
    const float mean = sum / (float) n;
    const float scale = vel * 0.8f;
    for (int behind = 0; behind < n; ++behind)
        line.set (behind, (line.at (behind) - mean) * scale);
}

void release (Voice& v, const Snapshot& snapshot)
{
    ClavState& c = v.clav;
    const float sr = v.sampleRate;
    c.loopGain = std::min (c.loopGain, std::pow (10.0f, -3.0f * c.loopLength / (kPadSeconds * v.releaseScale (snapshot) * sr)));

    c.thumpLength = std::max ((int) (sr * kThumpSeconds), 1);
    c.thumpLeft = c.thumpLength;
    c.thumpAmp = unit (v.param (snapshot, local::cl_keyoff)) * -0.3f * v.velGain;
    c.thumpWindow.start (c.thumpLength);
}

void retune (Voice& v, const Snapshot&)
{
    setLoop (v); // the loss blend and the loop gain stay as they were
}

bool pending (const Voice& v)
{
    return v.clav.thumpLeft > 0;
}

float render (Voice& v, float* out, int n, const Snapshot& snapshot, const VoiceContext&)
{
    ClavState& c = v.clav;
    // The setting is a whole number: held to 0..3, adding a half and
    // truncating rounds it as lround would, without a library call per run.
    const int pickup = (int) (std::clamp (v.param (snapshot, local::cl_pickup), 0.0f, 3.0f) + 0.5f);
    const StringRead read {
        c.delayInt + 1,
        std::max ((int) (kNeckPlace * c.loopLength), 1),
        std::max ((int) (kBridgePlace * c.loopLength), 1),
        0.7f * kPickupWeights[pickup][0],
        0.7f * kPickupWeights[pickup][1],
    };

    // The loop reads what it wrote delayInt + 1 samples ago, so that many
    // samples at a time depend only on the line, never on each other through
    // it: the run goes round in chunks no longer than that (the whole run but
    // for the top notes' short loops).
    float signal[kMaxRunLength];
    n = std::clamp (n, 0, kMaxRunLength);
    for (int done = 0; done < n;)
    {
        const int chunk = std::min (n - done, read.loopBack);
        stringChunk (c, v.delayLine, read, signal + done, chunk);
        done += chunk;
    }
    return v.addRun (out, signal, n);
}

} // namespace sv::dsp::clav
