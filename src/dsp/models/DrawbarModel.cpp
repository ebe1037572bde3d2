// DRAWBAR: a tonewheel organ.
//
// A tonewheel generator spins one wheel per pitch on a common shaft, so every
// wheel runs all the time and a key only connects wheels to the drawbar
// busbars. The model keeps that: each wheel is an undamped phasor whose phase
// is taken from the engine's sample clock when the key goes down, so two notes
// that share a wheel frequency are phase-locked as on the real generator.
//
// Nine drawbars mix the footages (16' sub-octave up to the 1' fifth octave,
// with the equal-tempered fifth and third harmonics). The generator's top
// octave ends near 5.9 kHz: higher footages "fold back" and repeat an octave
// lower. Two faint wheels of random pitch stand for crosstalk between wheels
// in the generator. The percussion is the classic single-trigger harmonic
// percussion: a decaying 2nd or 3rd harmonic that sounds only when no other
// key of the manual is held, and that borrows the 1' drawbar's busbar, so the
// 1' is silent while percussion is switched on. Key click is modelled as the
// nine key contacts closing at slightly different moments (contact bounce),
// each fading in quickly, plus a short band-passed noise burst; releasing the
// key gives a smaller click.

#include "dsp/models/DrawbarModel.h"

#include "dsp/engine/VoiceModels.h"

namespace sv::dsp::drawbar
{

namespace
{
    /** Footage ratios of drawbars 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'. */
    constexpr float kFootageRatio[kDrawbars] { 0.5f, 1.4983071f, 1.0f, 2.0f, 2.9966142f,
                                               4.0f, 5.0396843f, 5.9932284f, 8.0f };

    /** Linear level of drawbar setting 0..8: silent at 0, then 3 dB per step, 0 dB at 8
        (10^((d - 8) * 0.15)). A table, so reading the drawbars every run costs no pow(). */
    constexpr float kDrawbarGain[9] { 0.0f,         0.089125094f, 0.125892541f, 0.177827941f, 0.251188643f,
                                      0.354813389f, 0.501187234f, 0.707945784f, 1.0f };

    /** Highest wheel frequency of the generator; footages above it repeat an octave lower. */
    constexpr float kFoldbackHz = 5900.0f;
    /** The 16' wheel never folds below two octaves under the note. */
    constexpr float kSubOctaveFloor = 0.25f;
    /** Below this note the 16' plays at the note's own pitch (the generator has no lower wheels). */
    constexpr int kSubOctaveLowestNote = 36;

    constexpr float kLeakageGain = 0.02f;
    constexpr float kPercussionRatio[2] { 2.0f, 2.9966142f };  // 2ND, 3RD
    constexpr float kPercussionVolume[2] { 0.45f, 0.9f };      // SOFT, NORMAL
    constexpr float kPercussionSeconds[2] { 0.28f, 1.1f };     // FAST, SLOW
    /** Below this the percussion is inaudible (-120 dB) and stops being computed. */
    constexpr float kPercussionFloor = 1.0e-6f;

    constexpr float kLevelSmoothing = 0.2f;   // fraction of the way to the target per run
    constexpr float kContactSpread = 0.0035f; // contacts close within 3.5 ms x click
    constexpr float kOrganGain = 0.08f;

    /** Nearest whole number, halves away from zero as std::lround, without
        the library call: the drawbars are read every run. */
    int rounded (float x) noexcept
    {
        if (! (std::abs (x) < 1.0e6f))
            return (int) std::lround (x);
        const int whole = (int) x;           // towards zero
        const float rest = x - (float) whole; // exact below 2^23
        return whole + (rest >= 0.5f ? 1 : 0) - (rest <= -0.5f ? 1 : 0);
    }

    /** Folds a wheel down by octaves until it is at most 5900 Hz; the 16' wheel stops at 0.25. */
    float foldedRatio (int wheel, float ratio, float frequency) noexcept
    {
        for (int guard = 0; guard < 40 && ratio * frequency > kFoldbackHz; ++guard)
        {
            if (wheel == 0 && ratio <= kSubOctaveFloor)
                break;
            ratio *= 0.5f;
        }
        return ratio;
    }

    int percussionMode (const Voice& v, const Snapshot& snapshot) noexcept
    {
        return std::clamp (rounded (v.param (snapshot, local::db_perc)), 0, 2); // OFF, 2ND, 3RD
    }

    float percussionVolume (const Voice& v, const Snapshot& snapshot) noexcept
    {
        return kPercussionVolume[rounded (v.param (snapshot, local::db_percvol)) >= 1 ? 1 : 0];
    }

    /** Drawbar and leakage targets from the current settings; the 1' gives way to the percussion. */
    void readTargets (Voice& v, const Snapshot& snapshot) noexcept
    {
        DrawbarState& o = v.organ;
        o.percEnabled = percussionMode (v, snapshot) >= 1;
        for (int k = 0; k < kDrawbars; ++k)
        {
            const int d = std::clamp (rounded (v.param (snapshot, local::db_16 + k)), 0, 8);
            o.drawbarTarget[k] = kDrawbarGain[d];
        }
        if (o.percEnabled)
            o.drawbarTarget[kDrawbars - 1] = 0.0f;

        const float leak = unit (v.param (snapshot, local::db_leak)) * kLeakageGain;
        o.drawbarTarget[9] = o.drawbarTarget[10] = leak;
    }

    /** readTargets, only when one of the organ's rows moved since the last
        run: while the registration stands, nothing is rounded or looked up. */
    void followSettings (Voice& v, const Snapshot& snapshot) noexcept
    {
        static_assert (local::db_leak - local::db_16 + 1 == kOrganSettingRows, "the organ's rows are consecutive");
        DrawbarState& o = v.organ;
        bool same = o.settingsValid;
        float now[kOrganSettingRows];
        for (int r = 0; r < kOrganSettingRows; ++r)
        {
            now[r] = v.param (snapshot, local::db_16 + r);
            same = same && now[r] == o.settingsRead[r];
        }
        if (same)
            return;
        std::copy (now, now + kOrganSettingRows, o.settingsRead);
        o.settingsValid = true;
        readTargets (v, snapshot);
    }

    /** A wheel's frequency (Hz) as its partial is tuned, below the Nyquist guard. */
    float wheelHz (const Voice& v, int wheel) noexcept
    {
        return std::clamp (v.frequency * v.bank.ratio[wheel], 0.0f, 0.49f * v.sampleRate);
    }

    /** The wheels' rotations to each sample of a run, w^1 .. w^kMaxRunLength,
        whenever they are tuned. w is formed in double from the wheel's
        frequency rather than from the partial's float cos and sin, whose
        angle is a few 1e-8 radians off: over a long note that would move
        the wheel away from where the shared clock puts it. */
    void takeRunPowers (Voice& v) noexcept
    {
        DrawbarState& o = v.organ;
        for (int k = 0; k < kOrganWheels; ++k)
        {
            const double angle = 6.283185307179586 * (double) wheelHz (v, k) / (double) v.sampleRate;
            const double wr = std::cos (angle), wi = std::sin (angle);
            o.stepRe[k] = wr;
            o.stepIm[k] = wi;
            double re = 1.0, im = 0.0;
            for (int i = 0; i < kMaxRunLength; ++i)
            {
                const double r = re * wr - im * wi;
                im = re * wi + im * wr;
                re = r;
                o.turnRe[k][i] = (float) re;
                o.turnIm[k][i] = (float) im;
            }
            o.runRe[k] = re;
            o.runIm[k] = im;
        }
    }

    /** Brings the wheels' phasors back to unit length. They are never more
        than a few float roundings away from it (1e-5 at most), where one
        Newton step of 1 / sqrt is exact to double precision; done every run,
        the undamped rotation cannot drift in amplitude. */
    void renormalise (DrawbarState& o) noexcept
    {
        for (int k = 0; k < kOrganWheels; ++k)
        {
            const double factor = 1.5 - 0.5 * (o.wheelRe[k] * o.wheelRe[k] + o.wheelIm[k] * o.wheelIm[k]);
            o.wheelRe[k] *= factor;
            o.wheelIm[k] *= factor;
        }
    }

    /** The float copy of the wheels in the bank's partials, for whoever reads them. */
    void publishWheels (Voice& v) noexcept
    {
        for (int k = 0; k < kOrganWheels; ++k)
        {
            v.bank.partials[(size_t) k].re = (float) v.organ.wheelRe[k];
            v.bank.partials[(size_t) k].im = (float) v.organ.wheelIm[k];
        }
    }

    /** Four wheels side by side: the twelve wheels are three of these, so one
        sample of the whole generator is three vector rotations. */
#if defined(__GNUC__) || defined(__clang__)
    typedef float Wheels4 __attribute__ ((vector_size (16)));
#else
    struct Wheels4
    {
        float v[4];
        float& operator[] (int i) noexcept { return v[i]; }
        float operator[] (int i) const noexcept { return v[i]; }
        friend Wheels4 operator* (Wheels4 a, Wheels4 b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] *= b.v[i]; return a; }
        friend Wheels4 operator+ (Wheels4 a, Wheels4 b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] += b.v[i]; return a; }
        friend Wheels4 operator- (Wheels4 a, Wheels4 b) noexcept { for (int i = 0; i < 4; ++i) a.v[i] -= b.v[i]; return a; }
    };
#endif
    constexpr int kGroups = kOrganWheels / 4;
    static_assert (kOrganWheels % 4 == 0, "the wheels are processed in groups of four");

    /** The generator's state for one run: phasors and their rotations in groups of four. */
    struct Generator
    {
        Wheels4 re[kGroups], im[kGroups], c[kGroups], s[kGroups];

        void rotate() noexcept
        {
            for (int j = 0; j < kGroups; ++j)
            {
                const Wheels4 r = re[j] * c[j] - im[j] * s[j];
                im[j] = re[j] * s[j] + im[j] * c[j];
                re[j] = r;
            }
        }

        float im1 (int wheel) const noexcept { return im[wheel >> 2][wheel & 3]; }
    };

    /** Groups of eight samples in a full run. */
    constexpr int kRunGroups = kMaxRunLength / kWideLanes;
    static_assert (kMaxRunLength % kWideLanes == 0, "a run is whole groups of lanes");

// The kernel's 32-byte vectors never cross a call boundary of their own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    /** One full run of the settled generator into signal (kMaxRunLength
        samples, whatever the run's length): wheel k at sample i is
        gain[k] x Im (z w^(i+1)), with z its phasor at the run's start and
        w^(i+1) from the table made when it was tuned, the percussion wheel's
        gain falling by percDecay per sample on top. Rotated sample by sample
        each wheel is one long chain of roundings and waits; here every sample
        is two products of its own, eight samples to a vector. */
    SV_WIDE_KERNEL
    void mixSettledRun (const DrawbarState& o, const float* gain, float* __restrict signal) noexcept
    {
        WideLanes sum[kRunGroups] {};
        for (int k = 0; k < kOrganWheels; ++k)
        {
            if (gain[k] == 0.0f)
                continue;
            const float re = (float) o.wheelRe[k] * gain[k], im = (float) o.wheelIm[k] * gain[k];
            for (int g = 0; g < kRunGroups; ++g)
            {
                const int i = g * kWideLanes;
                WideLanes x = re * loadWide (o.turnIm[k] + i) + im * loadWide (o.turnRe[k] + i);
                if (k == kPercussionWheel)
                    x *= loadWide (o.percFall + i);
                sum[g] += x;
            }
        }
        for (int g = 0; g < kRunGroups; ++g)
            storeWide (signal + g * kWideLanes, sum[g]);
    }
#pragma GCC diagnostic pop
} // namespace

void start (Voice& v, const Snapshot& snapshot, const VoiceContext& context, bool firstKey)
{
    DrawbarState& o = v.organ;
    const float sr = v.sampleRate;
    const float f = v.frequency;

    // 1. Wheel ratios: footages, two leakage wheels of random pitch, the percussion wheel.
    v.bank.count = kOrganWheels;
    for (int k = 0; k < kDrawbars; ++k)
        v.bank.ratio[k] = kFootageRatio[k];
    if (v.note < kSubOctaveLowestNote)
        v.bank.ratio[0] = 1.0f;
    for (int k = 9; k <= 10; ++k)
        v.bank.ratio[k] = std::exp2 ((float) (rounded (36.0f * v.nextUniform()) - 5) / 12.0f);

    // 2. Percussion: single trigger, so only the first key of a legato phrase gets it.
    const int perc = percussionMode (v, snapshot);
    v.bank.ratio[kPercussionWheel] = kPercussionRatio[perc == 2 ? 1 : 0];
    o.percEnabled = perc >= 1;
    o.percActive = o.percEnabled && firstKey;
    o.percVolume = percussionVolume (v, snapshot);
    o.percLevel = o.percActive ? o.percVolume : 0.0f;
    o.percDecay = v.decayFor (kPercussionSeconds[rounded (v.param (snapshot, local::db_percdecay)) >= 1 ? 1 : 0]);
    double fall = 1.0;
    for (int i = 0; i < kMaxRunLength; ++i, fall *= o.percDecay)
        o.percFall[i] = (float) fall;
    o.percRun = (float) fall;

    for (int k = 0; k < kOrganWheels; ++k)
        v.bank.ratio[k] = foldedRatio (k, v.bank.ratio[k], f);

    // 3. Free-running wheels: the phase is where the wheel is now on the shared clock.
    for (int k = 0; k < kOrganWheels; ++k)
    {
        Partial& p = v.bank.partials[(size_t) k];
        const float fk = wheelHz (v, k);
        p.step = fk * kTwoPi / sr;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
        p.decay = 1.0f;
        p.updatePowers();

        const double cycles = (double) fk * context.clock / (double) sr;
        const double phase = 6.283185307179586 * (cycles - std::floor (cycles));
        o.wheelRe[k] = std::cos (phase);
        o.wheelIm[k] = std::sin (phase);
        v.bank.amplitude[k] = 1.0f;
        v.bank.decayTime[k] = 0.0f; // unused: the wheels never decay
    }
    takeRunPowers (v);
    publishWheels (v);

    // 4. Levels start at their targets: no smoothing at note start.
    readTargets (v, snapshot);
    for (int k = 0; k < kOrganMixWheels; ++k)
        o.drawbarLevel[k] = o.drawbarTarget[k];
    o.settingsValid = false;

    // 5. Key contacts close at random moments within 3.5 ms x click, then fade in.
    const float click = unit (v.param (snapshot, local::db_click));
    for (int k = 0; k < kOrganWheels; ++k)
    {
        o.contactDelay[k] = (int) (sr * click * v.nextUniform() * kContactSpread);
        o.contactFade[k] = 0.0f;
    }
    o.contactStep = 1.0f / (sr * (0.0002f + 0.0025f * (1.0f - click)));
    o.contactsSettled = false;

    // 6. The click itself: a short bright noise burst.
    v.fireHammer (std::max (1, (int) (sr * 0.0025f)), click * 0.1f, std::min (3800.0f, 0.47f * sr), 1.4285715f);

    o.organGain = kOrganGain;
}

void release (Voice& v, const Snapshot& snapshot)
{
    const float sr = v.sampleRate;
    const float releaseSetting = std::clamp (v.param (snapshot, local::release), -1.0f, 1.0f);

    // The contacts open: a short linear fade (5 ms scaled by the release setting, at least 2 ms).
    v.releaseStep = 1.0f / (sr * std::max (0.005f * std::exp2 (3.0f * releaseSetting), 0.002f));

    const float click = unit (v.param (snapshot, local::db_click));
    v.fireKeyOff (std::max (1, (int) (sr * 0.002f)), click * 0.05f, std::min (3200.0f, 0.47f * sr), 1.4285715f);
}

void retune (Voice& v, const Snapshot&)
{
    v.retunePartials();
    takeRunPowers (v);
}

float render (Voice& v, float* out, int n, const Snapshot& snapshot, const VoiceContext&)
{
    DrawbarState& o = v.organ;

    // Control work once per run: drawbar targets and smoothing, leakage, percussion volume.
    followSettings (v, snapshot);
    for (int k = 0; k < kDrawbars; ++k)
        o.drawbarLevel[k] += (o.drawbarTarget[k] - o.drawbarLevel[k]) * kLevelSmoothing;
    o.drawbarLevel[9] = o.drawbarTarget[9];
    o.drawbarLevel[10] = o.drawbarTarget[10];

    if (o.percActive)
    {
        const float volume = percussionVolume (v, snapshot);
        if (volume != o.percVolume)
        {
            o.percLevel *= volume / o.percVolume;
            o.percVolume = volume;
        }
    }

    const float gain = o.organGain;
    float perc = o.percActive ? o.percLevel : 0.0f;
    const float percDecay = o.percDecay;
    float peak = 0.0f;

    if (o.contactsSettled)
    {
        // Every contact closed: constant gains over the run, only the percussion moves.
        float wheelGain[kOrganWheels];
        for (int k = 0; k < kOrganMixWheels; ++k)
            wheelGain[k] = gain * o.drawbarLevel[k];
        wheelGain[kPercussionWheel] = gain * perc;

        alignas (32) float signal[kMaxRunLength];
        mixSettledRun (o, wheelGain, signal);
        peak = v.addRun (out, signal, n);

        // The samples came from the float table; the wheels themselves move on
        // by w^n in double, so no rounding builds up over a long note.
        double partRe[kOrganWheels], partIm[kOrganWheels];
        const double* endRe = o.runRe;
        const double* endIm = o.runIm;
        if (n != kMaxRunLength)
        {
            for (int k = 0; k < kOrganWheels; ++k)
            {
                partRe[k] = o.stepRe[k];
                partIm[k] = o.stepIm[k];
                for (int i = 1; i < n; ++i)
                {
                    const double re = partRe[k] * o.stepRe[k] - partIm[k] * o.stepIm[k];
                    partIm[k] = partRe[k] * o.stepIm[k] + partIm[k] * o.stepRe[k];
                    partRe[k] = re;
                }
            }
            endRe = partRe;
            endIm = partIm;
        }
        for (int k = 0; k < kOrganWheels; ++k)
        {
            const double re = o.wheelRe[k] * endRe[k] - o.wheelIm[k] * endIm[k];
            o.wheelIm[k] = o.wheelRe[k] * endIm[k] + o.wheelIm[k] * endRe[k];
            o.wheelRe[k] = re;
        }
        if (n == kMaxRunLength)
            perc *= o.percRun;
        else
            for (int i = 0; i < n; ++i)
                perc *= percDecay;
    }
    else
    {
        Generator w;
        for (int k = 0; k < kOrganWheels; ++k)
        {
            const Partial& p = v.bank.partials[(size_t) k];
            w.re[k >> 2][k & 3] = (float) o.wheelRe[k];
            w.im[k >> 2][k & 3] = (float) o.wheelIm[k];
            w.c[k >> 2][k & 3] = p.cos;
            w.s[k >> 2][k & 3] = p.sin;
        }

        // Contacts still closing: each wheel waits for its contact, then fades in.
        peak = v.runSamples (out, n, [&]
        {
            w.rotate();
            float sum = 0.0f;
            for (int k = 0; k < kOrganMixWheels; ++k)
            {
                if (o.contactDelay[k] > 0)
                {
                    --o.contactDelay[k];
                    continue;
                }
                o.contactFade[k] = std::min (o.contactFade[k] + o.contactStep, 1.0f);
                sum += o.drawbarLevel[k] * w.im1 (k) * o.contactFade[k];
            }
            sum += perc * w.im1 (kPercussionWheel);
            perc *= percDecay;
            return sum * gain + v.hammerSample() + v.keyOffSample();
        });

        bool settled = true;
        for (int k = 0; k < kOrganMixWheels; ++k)
            settled = settled && o.contactDelay[k] == 0 && o.contactFade[k] >= 1.0f;
        o.contactsSettled = settled;

        for (int k = 0; k < kOrganWheels; ++k)
        {
            o.wheelRe[k] = w.re[k >> 2][k & 3];
            o.wheelIm[k] = w.im[k >> 2][k & 3];
        }
    }
    renormalise (o);
    publishWheels (v);

    if (o.percActive)
    {
        o.percLevel = perc;
        if (perc < kPercussionFloor)
        {
            o.percActive = false;
            o.percLevel = 0.0f;
        }
    }

    return peak;
}

} // namespace sv::dsp::drawbar
