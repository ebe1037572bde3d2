#include "dsp/effects/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/blocks/Filters.h"
#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

#if defined (__SSE2__)
 #include <xmmintrin.h>
#endif

namespace sv::dsp
{

namespace
{
    // By type SPRING, PLATE, HALL: scale of the network's line lengths, gain
    // of the input diffusers, depth of the line modulation.
    constexpr float kSizes[3] { 0.32f, 0.62f, 1.15f };
    constexpr float kDiffusion[3] { 0.55f, 0.7f, 0.68f };
    constexpr float kModAmount[3] { 0.25f, 0.35f, 0.45f };

    // Diffuser delays in ms: left side the first four, right side the last four.
    // Mutually prime-ish so that the two sides decorrelate.
    constexpr double kDiffMs[Reverb::kLines] { 4.77, 3.59, 12.73, 9.31, 4.37, 3.13, 11.93, 8.89 };
    // Line modulation rates in Hz, all different so no common beat appears.
    constexpr double kLfoRate[Reverb::kLines] { 0.11, 0.17, 0.23, 0.29, 0.37, 0.43, 0.53, 0.61 };
    // Network line lengths in ms at size 1.
    constexpr double kBaseMs[Reverb::kLines] { 31.3, 37.9, 43.1, 47.9, 53.3, 59.9, 67.7, 71.9 };

    constexpr float kSpringAllpass = 0.68f;
    constexpr float kInjection = 0.5f;     // of the diffused input into each line
    constexpr double kHadamardScale = 0.35355339059327373; // 1 / sqrt 8: keeps the mixing orthogonal
    constexpr float kOutputGain = 0.9f;
    constexpr double kModulationSeconds = 0.0016;
    constexpr double kMaxPredelay = 0.25;  // seconds the predelay line holds
    constexpr double kMixStepAt48k = 0.002; // time constant 10.4 ms

    /** In-place 8-point fast Walsh-Hadamard transform (24 additions), four
        samples at once; the 1 / sqrt 8 that makes it orthogonal is folded
        into the line gains. */
    inline void hadamard8 (Lanes (&v)[Reverb::kLines]) noexcept
    {
        // Butterflies between neighbours, then pairs two apart, then four apart.
        const Lanes a0 = v[0] + v[1], a1 = v[0] - v[1], a2 = v[2] + v[3], a3 = v[2] - v[3];
        const Lanes a4 = v[4] + v[5], a5 = v[4] - v[5], a6 = v[6] + v[7], a7 = v[6] - v[7];
        const Lanes b0 = a0 + a2, b1 = a1 + a3, b2 = a0 - a2, b3 = a1 - a3;
        const Lanes b4 = a4 + a6, b5 = a5 + a7, b6 = a4 - a6, b7 = a5 - a7;
        v[0] = b0 + b4, v[1] = b1 + b5, v[2] = b2 + b6, v[3] = b3 + b7;
        v[4] = b0 - b4, v[5] = b1 - b5, v[6] = b2 - b6, v[7] = b3 - b7;
    }

    /** saturate() of Shapers.h on four values: x / sqrt(1 + x^2), odd, slope 1
        at zero, bounded by 1. The vector square root rounds exactly like the
        scalar one, so the values are the same. */
    inline Lanes saturate (Lanes x) noexcept
    {
        const Lanes a = 1.0f + x * x;
#if defined (__SSE2__)
        return x / (Lanes) _mm_sqrt_ps ((__m128) a);
#else
        Lanes root;
        for (int i = 0; i < kLanes; ++i)
            root[i] = std::sqrt (a[i]);
        return x / root;
#endif
    }

    /** catmullRom() of DelayLine.h on four reads at once. */
    inline Lanes catmullRom (Lanes a, Lanes b, Lanes c, Lanes d, Lanes f) noexcept
    {
        const Lanes m = 0.5f * (d - a) + 1.5f * (b - c);
        const Lanes n = a - 2.5f * b + 2.0f * c - 0.5f * d;
        return ((m * f + n) * f + 0.5f * (c - a)) * f + b;
    }

    /** The whole part of t > -1 (a cast alone would round -0.5 up to 0). */
    inline int floorAboveMinusOne (float t) noexcept
    {
        return (int) (t + 1.0f) - 1;
    }

    /** First-order recurrences y[i] = v[i] + p y[i-1] four samples at a
        time: the running sum of v weighted by powers of p, plus the last
        output `y` (its lane 3) decayed by those powers ({p, p^2, p^3, p^4}). */
    inline Lanes recurrence (Lanes v, float p, Lanes powers, Lanes y) noexcept
    {
        const Lanes zero {};
        v += p * __builtin_shufflevector (zero, v, 0, 4, 5, 6);       // + p v[i-1]
        v += (p * p) * __builtin_shufflevector (zero, v, 0, 1, 4, 5); // + p^2 (v[i-2] + p v[i-3])
        return v + powers * __builtin_shufflevector (y, y, 3, 3, 3, 3);
    }

    /** {p, p^2, p^3, p^4}: how a recurrence's last output carries into the next four. */
    inline Lanes powersOf (float p) noexcept
    {
        return Lanes { p, p * p, p * p * p, p * p * p * p };
    }

    /** One Schroeder allpass over n samples: w = v - g d goes into the line,
        d + g w comes out (d: what the line delayed). */
    inline void allpassRun (const float* __restrict input, const float* __restrict delayed,
                            float* __restrict line, float* __restrict output, int n, float g) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = input[i] - g * delayed[i];
            line[i] = w;
            output[i] = delayed[i] + g * w;
        }
    }
}

Reverb::Settings Reverb::settingsFrom (const Snapshot& s) noexcept
{
    Settings r;
    r.on = isOn (s, row::rv_on);
    r.type = choiceOf (s, row::rv_type, 2);
    r.decay = s[row::rv_decay];
    r.predelay = s[row::rv_predelay];
    r.tone = s[row::rv_tone];
    r.width = s[row::rv_width];
    r.mix = s[row::rv_mix];
    return r;
}

// ---- Rings ----

void Reverb::Ring::prepare (int minimumLength)
{
    // A power of two at least two guards long: a period divides it.
    const int size = nextPowerOfTwo (std::max (minimumLength, 2 * kGuard));
    samples.assign ((size_t) (size + kGuard), 0.0f);
    mask = size - 1;
}

void Reverb::Ring::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
}

void Reverb::Ring::repeatStart (int position) noexcept
{
    const int start = position & mask;
    for (int i = start; i < std::min (start + kPeriod, kGuard); ++i)
        samples[(size_t) (mask + 1 + i)] = samples[(size_t) i];
}

void Reverb::Ring::readModulated (int start, double delay, float slope, float* out) const noexcept
{
    // Sample j of the period (written at start + j) reads delay + j slope
    // samples behind the newest sample before it, start + j - 1: at
    // t_j = 1 - (delay - whole) - j slope past the sample start + j - 2 - whole.
    // The slope (under 0.003 samples per sample) moves t by less than 0.1 in a
    // period, so t stays above -1 and its whole part changes at most once.
    const int whole = (int) delay;
    const float t0 = (float) (1.0 - (delay - (double) whole));
    const int c0 = floorAboveMinusOne (t0); // 0, or 1 for a whole delay
    // One sample before the first point of sample 0's read, so that a read
    // whose whole part fell by one stays inside the ring.
    const float* base = at (start - 4 - whole + c0);
    const Lanes lane { 0.0f, 1.0f, 2.0f, 3.0f };
    auto read = [base] (int offset, Lanes f) {
        const float* p = base + 1 + offset;
        return catmullRom (loadLanes (p), loadLanes (p + 1), loadLanes (p + 2), loadLanes (p + 3), f);
    };

    if (floorAboveMinusOne (t0 - (float) (kPeriod - 1) * slope) == c0)
    {
        // Most periods: every read lies the same way between its samples, so
        // four neighbouring reads use four neighbouring windows.
        const float f0 = t0 - (float) c0;
        for (int j = 0; j < kPeriod; j += kLanes)
            storeLanes (out + j, read (j, f0 - ((float) j + lane) * slope));
        return;
    }

    const Lanes zero {}, one = splat (1.0f);
    for (int j = 0; j < kPeriod; j += kLanes)
    {
        const Lanes t = t0 - ((float) j + lane) * slope;
        const int first = floorAboveMinusOne (t[0]), last = floorAboveMinusOne (t[kLanes - 1]);
        Lanes y = read (j + first - c0, t - (float) first);
        if (last != first)
        {
            // The whole part changes inside these four: the later lanes read
            // from the window one sample on (or back).
            const Lanes f = t - (float) last;
            y = (f >= zero) & (f < one) ? read (j + last - c0, f) : y;
        }
        storeLanes (out + j, y);
    }
}

// ---- The reverb ----

void Reverb::prepare (double rate, int)
{
    sampleRate = rate;

    // The predelay line holds a period more than the longest predelay: the
    // period goes in before it is read.
    predelay.prepare ((int) (rate * kMaxPredelay) + 4 + kPeriod);
    int positions = predelay.mask;
    for (int k = 0; k < kLines; ++k)
    {
        diffusers[k].prepare ((int) (rate * 0.02) + 4 + kPeriod);
        diffuserDelay[k] = std::clamp ((int) std::lround (kDiffMs[k] * 0.001 * rate), 1, diffusers[k].mask - kPeriod);
        network[k].prepare ((int) (rate * 0.2) + 4);
        positions = std::max ({ positions, diffusers[k].mask, network[k].mask });
        const double turn = kTwoPiD * kLfoRate[k] * kPeriod / rate;
        turnCos[k] = std::cos (turn);
        turnSin[k] = std::sin (turn);
        lfoStep[k] = kTwoPiD * kLfoRate[k] / rate;
    }
    positionMask = positions;
    mix.prepare (rate, timeConstantOfStep (kMixStepAt48k));

    lastDecay = lastTone = -1.0f;
    reset();
}

void Reverb::clearTail() noexcept
{
    predelay.clear();
    for (int k = 0; k < kLines; ++k)
    {
        diffusers[k].clear();
        network[k].clear();
        damping[k] = 0.0f;
    }
    for (auto& z : springState)
        z = 0.0f;
    for (auto& channel : tank)
        for (auto& stage : channel)
            stage.reset();
    // A new period starts with the next sample, at the rings' start.
    writePosition = periodPosition = 0;
}

void Reverb::reset() noexcept
{
    clearTail();
    for (int k = 0; k < kLines; ++k)
    {
        // Spread over the cycle; the first sample is one step on.
        const double phase = kTwoPiD * k / kLines + lfoStep[k];
        lfoCos[k] = std::cos (phase);
        lfoSin[k] = std::sin (phase);
    }
    mix.value = 0.0f;
    lastType = -1;
}

void Reverb::updateSettings (const Settings& fx) noexcept
{
    const int type = std::clamp (fx.type, 0, 2);
    const float decay = std::max (fx.decay, 0.1f);
    const double limit = 0.45 * sampleRate;

    if (type != lastType)
    {
        // SPRING's own stages start from rest: what they hold is from the last
        // time SPRING was chosen.
        for (auto& z : springState)
            z = 0.0f;
        for (auto& channel : tank)
            for (auto& stage : channel)
                stage.reset();
        // The tank filters colour SPRING only; computed on every type change
        // so that they are ready when SPRING is chosen.
        tankCoefficients[0] = BiquadCoefficients::highPass (sampleRate, std::min (180.0, limit), 0.7);      // alpha = sin w / 1.4
        tankCoefficients[1] = BiquadCoefficients::lowPass (sampleRate, std::min (4600.0, limit), 0.8);      // alpha = sin w / 1.6
        tankCoefficients[2] = BiquadCoefficients::peaking (sampleRate, std::min (2600.0, limit), 1.4, 1.2589254); // +4 dB
        diffusion = kDiffusion[type];
        modulationDepth = (float) (sampleRate * kModulationSeconds * kModAmount[type]);
    }
    if (type != lastType || decay != lastDecay)
    {
        // Each line loses 60 dB per decay time whatever its length:
        // g = 10^(-3 len / (sr T)).
        for (int k = 0; k < kLines; ++k)
        {
            const double length = kBaseMs[k] * kSizes[type] * 0.001 * sampleRate;
            // A period's reads must all lie before the period (at 4 kHz and more they do).
            readLength[k] = (float) std::max (length - 1.0, (double) kPeriod + 4.0);
            feedbackGain[k] = (float) (kHadamardScale * std::pow (10.0, -3.0 * length / (sampleRate * decay)));
        }
        lastDecay = decay;
    }
    lastType = type;

    if (fx.tone != lastTone)
    {
        lastTone = fx.tone;
        const double hz = std::min (1200.0 + 17000.0 * (double) fx.tone * (double) fx.tone, limit);
        dampingCoefficient = onePoleCoefficient (hz, sampleRate);
    }

    // The predelay is fixed for the period: its read is one Catmull-Rom
    // filter. A period goes in before it is read back, so the predelay can be
    // as short as one sample, and it leaves a period of its line free.
    const float samples = std::clamp ((float) (fx.predelay * sampleRate), 1.0f, (float) (predelay.mask - 3 - kPeriod));
    const int whole = (int) samples;
    const float fraction = samples - (float) whole;
    // The read lies predelayFraction past the sample predelayBehind before the newest.
    predelayBehind = fraction > 0.0f ? whole + 1 : whole;
    predelayFraction = fraction > 0.0f ? 1.0f - fraction : 0.0f;
}

double Reverb::turnModulation (int k) noexcept
{
    const double re = lfoCos[k], im = lfoSin[k];
    // The turn, and a step back onto the unit circle so rounding never
    // makes the phasor grow or shrink: 1.5 - |z|^2 / 2 is 1 / |z| to first order.
    const double nextRe = re * turnCos[k] - im * turnSin[k];
    const double nextIm = im * turnCos[k] + re * turnSin[k];
    const double toUnit = 1.5 - 0.5 * (nextRe * nextRe + nextIm * nextIm);
    lfoCos[k] = nextRe * toUnit;
    lfoSin[k] = nextIm * toUnit;
    return im;
}

void Reverb::startPeriod() noexcept
{
    // Control rate: each line's delay is computed for the period's first
    // sample and for the next period's, and moves on a straight line between
    // (the modulations are below 1 Hz: the line is off by 1e-4 samples).
    const double depth = modulationDepth;
    for (int k = 0; k < kLines; ++k)
    {
        const double im = turnModulation (k);
        const double first = readLength[k] + depth * (1.0 + im);
        const double next = readLength[k] + depth * (1.0 + lfoSin[k]);
        network[k].readModulated (writePosition, first, (float) ((next - first) / kPeriod), lineOut[k]);
    }

    // Each line's one-pole damping y += c (x - y), the lines side by side.
    const float c = dampingCoefficient;
    const Lanes decay = powersOf (1.0f - c);
    Lanes state[kLines];
    for (int k = 0; k < kLines; ++k)
        state[k] = splat (damping[k]);
    for (int j = 0; j < kPeriod; j += kLanes)
        for (int k = 0; k < kLines; ++k)
        {
            state[k] = recurrence (c * loadLanes (lineOut[k] + j), 1.0f - c, decay, state[k]);
            storeLanes (lineOut[k] + j, state[k]);
        }
    for (int k = 0; k < kLines; ++k)
        damping[k] = state[k][kLanes - 1];

    // The outputs: four lines each, with signs that keep the two sides apart.
    for (int j = 0; j < kPeriod; ++j)
    {
        periodOut[0][j] = 0.5f * (lineOut[0][j] + lineOut[2][j] - lineOut[4][j] + lineOut[6][j]);
        periodOut[1][j] = 0.5f * (lineOut[1][j] + lineOut[3][j] - lineOut[5][j] + lineOut[7][j]);
    }
}

void Reverb::finishPeriod() noexcept
{
    const int position = writePosition; // where the period's first sample goes

    // 1. Predelay: the period goes in, then comes back through one Catmull-Rom filter.
    std::copy (periodSend, periodSend + kPeriod, predelay.slot (position));
    predelay.repeatStart (position);
    float x[kPeriod];
    {
        const float* p = predelay.at (position - predelayBehind - 1);
        const Lanes f = splat (predelayFraction);
        for (int j = 0; j < kPeriod; j += kLanes)
            storeLanes (x + j, catmullRom (loadLanes (p + j), loadLanes (p + j + 1), loadLanes (p + j + 2), loadLanes (p + j + 3), f));
    }

    // 2. SPRING: the dispersion of a spring delays high frequencies less
    //    than low ones, which first-order allpasses in series imitate:
    //    y[i] = a x[i] + x[i-1] - a y[i-1], a stage at a time over the
    //    period. springState[s] holds the last sample into stage s.
    if (lastType == spring)
    {
        constexpr float a = kSpringAllpass;
        const Lanes decay = powersOf (-a);
        for (int s = 0; s < kSpringStages; ++s)
        {
            Lanes previous = splat (springState[s]), y = splat (springState[s + 1]);
            springState[s] = x[kPeriod - 1];
            for (int j = 0; j < kPeriod; j += kLanes)
            {
                const Lanes in = loadLanes (x + j);
                const Lanes feedForward = a * in + __builtin_shufflevector (previous, in, 3, 4, 5, 6);
                y = recurrence (feedForward, -a, decay, y);
                storeLanes (x + j, y);
                previous = in;
            }
        }
        springState[kSpringStages] = x[kPeriod - 1];
    }

    // 3. Four Schroeder allpasses per side, each over the period in runs no
    //    longer than its delay (the whole period above 10 kHz).
    float diffused[2][kPeriod];
    for (int side = 0; side < 2; ++side)
    {
        float between[2][kPeriod];
        const float* v = x;
        for (int j = 0; j < 4; ++j)
        {
            const int k = side * 4 + j;
            float* out = j < 3 ? between[j & 1] : diffused[side];
            const int delay = diffuserDelay[k];
            for (int from = 0; from < kPeriod; from += delay)
                allpassRun (v + from, diffusers[k].at (position + from - delay), diffusers[k].slot (position) + from,
                            out + from, std::min (delay, kPeriod - from), diffusion);
            diffusers[k].repeatStart (position);
            v = out;
        }
    }

    // 4. Mixing and feedback, four samples at a time: the Hadamard matrix,
    //    each line's gain, the diffused input, saturated so nothing can run away.
    for (int j = 0; j < kPeriod; j += kLanes)
    {
        Lanes y[kLines];
        for (int k = 0; k < kLines; ++k)
            y[k] = loadLanes (lineOut[k] + j);
        hadamard8 (y);
        const Lanes input[2] { kInjection * loadLanes (diffused[0] + j), kInjection * loadLanes (diffused[1] + j) };
        for (int k = 0; k < kLines; ++k)
            storeLanes (network[k].slot (position) + j, saturate (feedbackGain[k] * y[k] + input[k & 1]));
    }
    for (auto& line : network)
        line.repeatStart (position);
}

void Reverb::addOutputs (float* left, float* right, int from, int n, float target, float width) noexcept
{
    const float* outL = periodOut[0] + from;
    const float* outR = periodOut[1] + from;

    // SPRING's tank: left and right side by side in two lanes of one vector.
    float tankL[kPeriod], tankR[kPeriod];
    if (lastType == spring)
    {
        const BiquadCoefficients* c = tankCoefficients;
        Lanes s1[3], s2[3];
        for (int f = 0; f < 3; ++f)
        {
            s1[f] = Lanes { tank[0][f].s1, tank[1][f].s1, 0.0f, 0.0f };
            s2[f] = Lanes { tank[0][f].s2, tank[1][f].s2, 0.0f, 0.0f };
        }
        for (int i = 0; i < n; ++i)
        {
            Lanes v { outL[i], outR[i], 0.0f, 0.0f };
            for (int f = 0; f < 3; ++f)
            {
                const Lanes y = c[f].b0 * v + s1[f];
                s1[f] = c[f].b1 * v - c[f].a1 * y + s2[f];
                s2[f] = c[f].b2 * v - c[f].a2 * y;
                v = y;
            }
            tankL[i] = v[0];
            tankR[i] = v[1];
        }
        for (int f = 0; f < 3; ++f)
        {
            tank[0][f] = { s1[f][0], s2[f][0] };
            tank[1][f] = { s1[f][1], s2[f][1] };
        }
        outL = tankL;
        outR = tankR;
    }

    // The mix glides as a one-pole; four samples at a time, each lane takes
    // its closed form from the group's start, target + (value - target) r^k
    // with r = 1 - c, so no sample waits on the one before.
    float gains[kPeriod + kLanes];
    {
        const Lanes powers = powersOf (1.0f - mix.coefficient);
        float value = mix.value;
        for (int i = 0; i < n; i += kLanes)
        {
            const Lanes g = target + (value - target) * powers;
            storeLanes (gains + i, g);
            value = g[std::min (n - 1 - i, kLanes - 1)];
        }
        mix.value = value;
    }

    // Width, then the mix.
    for (int i = 0; i < n; ++i)
    {
        const float mid = 0.5f * (outL[i] + outR[i]);
        const float sideSignal = 0.5f * (outL[i] - outR[i]) * width;
        const float gain = gains[i] * kOutputGain;
        left[i] += (mid + sideSignal) * gain;
        right[i] += (mid - sideSignal) * gain;
    }
}

void Reverb::process (const float* send, float* left, float* right, int n, const Settings& fx) noexcept
{
    if (n <= 0 || network[0].samples.empty())
        return;

    const float target = fx.on ? fx.mix : 0.0f;
    // Faded out: the network is emptied once, then the reverb costs nothing.
    if (mix.restsAtSilence (target, [this] { reset(); }))
        return;

    updateSettings (fx);

    // Period by period, however the block cuts them.
    for (int done = 0; done < n;)
    {
        if (periodPosition == 0)
            startPeriod();
        const int run = std::min (n - done, kPeriod - periodPosition);
        std::copy (send + done, send + done + run, periodSend + periodPosition);
        addOutputs (left + done, right + done, periodPosition, run, target, fx.width);
        done += run;
        periodPosition += run;
        if (periodPosition == kPeriod)
        {
            finishPeriod();
            writePosition = (writePosition + kPeriod) & positionMask;
            periodPosition = 0;
        }
    }
}

void Reverb::settle (const Settings& fx) noexcept
{
    mix.value = fx.on ? fx.mix : 0.0f;
}

void Reverb::advance (int n, const Settings&) noexcept
{
    // Period by period as process() would go, with nothing in the lines: the
    // modulations turn at each period's start and the lines' common position
    // moves on a period at its end.
    while (n > 0)
    {
        if (periodPosition == 0)
            for (int k = 0; k < kLines; ++k)
                turnModulation (k);
        const int run = std::min (n, kPeriod - periodPosition);
        n -= run;
        periodPosition += run;
        if (periodPosition == kPeriod)
        {
            writePosition = (writePosition + kPeriod) & positionMask;
            periodPosition = 0;
        }
    }
}

} // namespace sv::dsp
