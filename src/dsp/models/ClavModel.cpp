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

    /** The allpass y[k] = c x[k] + x[k-1] - c y[k-1] over a chunk: u[k] = c x[k] + x[k-1]
        is worked out four at a time, and the recurrence y[k] = u[k] + a y[k-1]
        (a = -c) in two shifted adds within each four (a prefix sum weighted by
        powers of a) plus the carry of the previous four's last output, so only
        one multiply-add per four samples waits on the one before. x holds the
        previous input at x[0] and the chunk from x[1]; y gets the chunk from
        y[1]. Both have room for the chunk rounded up to four, plus one. */
    void allpassChunk (ClavState& c, const float* x, float* y, int n) noexcept
    {
        const float a = -c.allpassCoef;
        const float a2 = a * a;
        const Lanes carryPowers { a, a2, a2 * a, a2 * a2 };
        const Lanes zero {};
        float carry = c.allpassY1;
        for (int k = 0; k < n; k += kLanes)
        {
            const Lanes u = c.allpassCoef * loadLanes (x + 1 + k) + loadLanes (x + k);
            Lanes sum = u + a * __builtin_shufflevector (zero, u, 0, 4, 5, 6);
            sum += a2 * __builtin_shufflevector (zero, sum, 0, 1, 4, 5);
            sum += carryPowers * carry;
            storeLanes (y + 1 + k, sum);
            carry = sum[3];
        }
    }

    /** One chunk of the string (n <= loopBack samples): the loop's inputs read
        from the line in one go, allpass, loss filter, loop gain and release
        thump, the chunk written back, then both pickups read against it.
        signal gets the pickups' mix. */
    void stringChunk (ClavState& c, DelayLine& line, const StringRead& read, float* signal, int n) noexcept
    {
        constexpr int kRoom = kMaxRunLength + kLanes + 1;
        float x[kRoom], y[kRoom], s[kMaxRunLength];
        // The allpass works in whole fours: the lanes past the chunk read zeros.
        storeLanes (x + 1 + n, Lanes {});

        // Sample k reads what was pushed loopBack - 1 pushes before the newest
        // at its time, which is loopBack - 1 - k behind the newest now.
        x[0] = c.allpassX1;
        line.readRun (read.loopBack - 1, x + 1, n);
        allpassChunk (c, x, y, n);
        c.allpassX1 = x[n];
        c.allpassY1 = y[n];

        // Loss filter: y[0] is the loss filter's own previous input.
        y[0] = c.lossState;
        const float keep = 1.0f - c.lossBlend;
        for (int k = 0; k < n; ++k)
            s[k] = (keep * y[k + 1] + c.lossBlend * y[k]) * c.loopGain;
        c.lossState = y[n];

        for (int k = 0; k < n && c.thumpLeft > 0; ++k)
        {
            s[k] += c.thumpAmp * c.thumpWindow.next();
            --c.thumpLeft;
        }

        line.pushRun (s, n);

        // Each pickup takes its sample minus one neckBack (bridgeBack) samples
        // older; sample k of the chunk is now n - 1 - k behind the newest.
        float neck[kMaxRunLength], bridge[kMaxRunLength];
        line.readRun (n - 1 + read.neckBack, neck, n);
        line.readRun (n - 1 + read.bridgeBack, bridge, n);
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
    const int pickup = std::clamp ((int) std::lround (v.param (snapshot, local::cl_pickup)), 0, 3);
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
