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

    int rounded (float x) noexcept { return (int) std::lround (x); }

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

    /** Sum of gain x displacement over the twelve wheels. */
    inline float mixWheels (const Wheels4* gain, const Wheels4* im) noexcept
    {
        Wheels4 acc = gain[0] * im[0];
        for (int j = 1; j < kGroups; ++j)
            acc = acc + gain[j] * im[j];
        return (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }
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

    for (int k = 0; k < kOrganWheels; ++k)
        v.bank.ratio[k] = foldedRatio (k, v.bank.ratio[k], f);

    // 3. Free-running wheels: the phase is where the wheel is now on the shared clock.
    const float nyquistGuard = 0.49f * sr;
    for (int k = 0; k < kOrganWheels; ++k)
    {
        Partial& p = v.bank.partials[(size_t) k];
        const float fk = std::clamp (f * v.bank.ratio[k], 0.0f, nyquistGuard);
        p.step = fk * kTwoPi / sr;
        p.cos = std::cos (p.step);
        p.sin = std::sin (p.step);
        p.decay = 1.0f;
        p.updatePowers();

        const double cycles = (double) fk * context.clock / (double) sr;
        const double phase = 6.283185307179586 * (cycles - std::floor (cycles));
        p.re = (float) std::cos (phase);
        p.im = (float) std::sin (phase);
        v.bank.amplitude[k] = 1.0f;
        v.bank.decayTime[k] = 0.0f; // unused: the wheels never decay
    }

    // 4. Levels start at their targets: no smoothing at note start.
    readTargets (v, snapshot);
    for (int k = 0; k < kOrganMixWheels; ++k)
        o.drawbarLevel[k] = o.drawbarTarget[k];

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

float render (Voice& v, float* out, int n, const Snapshot& snapshot, const VoiceContext&)
{
    DrawbarState& o = v.organ;

    // Control work once per run: drawbar targets and smoothing, leakage, percussion volume.
    readTargets (v, snapshot);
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

    // Wheels into the generator, renormalised so the undamped rotation cannot drift in amplitude.
    Generator w;
    for (int k = 0; k < kOrganWheels; ++k)
    {
        const Partial& p = v.bank.partials[(size_t) k];
        float r = p.re, i = p.im;
        const float magnitude = std::sqrt (r * r + i * i);
        if (magnitude > 1.0e-12f)
        {
            r /= magnitude;
            i /= magnitude;
        }
        w.re[k >> 2][k & 3] = r;
        w.im[k >> 2][k & 3] = i;
        w.c[k >> 2][k & 3] = p.cos;
        w.s[k >> 2][k & 3] = p.sin;
    }

    const float gain = o.organGain;
    float perc = o.percActive ? o.percLevel : 0.0f;
    const float percDecay = o.percDecay;
    float peak = 0.0f;

    if (o.contactsSettled)
    {
        // Every contact closed: constant gains over the run, only the percussion moves.
        Wheels4 g[kGroups];
        for (int k = 0; k < kOrganWheels; ++k)
            g[k >> 2][k & 3] = k < kOrganMixWheels ? gain * o.drawbarLevel[k] : 0.0f;

        peak = v.runSamples (out, n, [&]
        {
            w.rotate();
            const float sample = mixWheels (g, w.im) + gain * perc * w.im1 (kPercussionWheel);
            perc *= percDecay;
            return sample + v.hammerSample() + v.keyOffSample();
        });
    }
    else
    {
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
    }

    if (o.percActive)
    {
        o.percLevel = perc;
        if (perc < kPercussionFloor)
        {
            o.percActive = false;
            o.percLevel = 0.0f;
        }
    }

    for (int k = 0; k < kOrganWheels; ++k)
    {
        v.bank.partials[(size_t) k].re = w.re[k >> 2][k & 3];
        v.bank.partials[(size_t) k].im = w.im[k >> 2][k & 3];
    }
    return peak;
}

} // namespace sv::dsp::drawbar
