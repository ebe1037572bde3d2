#pragma once

// A memoryless curve applied to a stereo signal at twice the host rate, so
// the harmonics it makes above the host's Nyquist frequency are filtered off
// instead of folding back. Both rate changes use polyphase half-band IIR
// low-passes (Valenzuela and Constantinides): H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2,
// where A0 and A1 are chains of first-order allpass sections
// (a + z^-2) / (1 + a z^-2), so each chain runs at the host rate, one section
// (a + z^-1) / (1 + a z^-1) per coefficient. Upsampling, A0 gives the even
// and A1 the odd samples at the doubled rate; decimating, A0 takes the even
// and A1 the odd ones, and their mean is the host sample.
//
// The four chains a host sample needs, left and right, even and odd, run side
// by side in one Lanes { left even, left odd, right even, right odd }: the
// curve sees both channels' two samples at the doubled rate in one call.

#include "dsp/blocks/Lanes.h"

namespace sv::dsp
{

namespace halfband
{
    // Section coefficients, alternating between the A0 and A1 chains
    // (a[0], a[2], ... in A0; a[1], a[3], ... in A1), from the elliptic design
    // formulas for a half-band with the given transition band (a share of the
    // doubled rate, centred on the host's Nyquist frequency) and stopband:
    // the filters JUCE's Oversampling designs at its maximum quality, which the
    // amp used before, so it sounds and lags as it did.
    // Upsampling: transition 0.05 (at 48 kHz flat to 21.6 kHz, images 90 dB down from 26.4 kHz).
    constexpr double kUp[] { 0.04572814801623312, 0.16808754571240941, 0.3325011117394731, 0.5044857502829326,
                             0.6632020224193995, 0.8037808679111226, 0.933855803744628 };
    // Decimating: transition 0.06 (at 48 kHz flat to 21.1 kHz, 75 dB down from 26.9 kHz).
    constexpr double kDown[] { 0.05421752575519079, 0.19679796981431272, 0.3830873272909491,
                               0.5731364111480911, 0.7487209444364263, 0.914293709685017 };

    /** Delay of one section at low frequencies, in samples of the doubled rate:
        the first-order allpass (a + z^-1) / (1 + a z^-1) delays by (1 - a) / (1 + a)
        host samples. */
    constexpr double sectionDelay (double a) { return 2.0 * (1.0 - a) / (1.0 + a); }

    /** Delay at low frequencies of a half-band, in samples of the doubled rate:
        the mean of its two branches, A0 and z^-1 A1. */
    template <int N>
    constexpr double delayOf (const double (&a)[N])
    {
        double even = 0.0, odd = 1.0;
        for (int i = 0; i < N; ++i)
            (i % 2 == 0 ? even : odd) += sectionDelay (a[i]);
        return 0.5 * (even + odd);
    }

    /** Delay of upsampling and decimating together, in host samples: 3.137. */
    constexpr double kFilterDelay = 0.5 * (delayOf (kUp) + delayOf (kDown));
}

class TwiceRateShaper
{
public:
    /** Delay from input to output in host samples: the filters' delay at low
        frequencies made up to a whole number by a fractional delay. */
    static constexpr int kLatencySamples = 4;

    /** Back to silence. */
    void reset() noexcept { *this = TwiceRateShaper {}; }

    /** n host samples of both channels in place, each in and out as
        { left, left, right, right }; curve (Lanes) -> Lanes is applied to
        { left even, left odd, right even, right odd } at the doubled rate.
        Each stage runs over the whole block before the next: the samples of
        one stage do not wait for each other, so the processor overlaps them. */
    template <class Curve>
    void process (Lanes* x, int n, Curve&& curve) noexcept
    {
        auto rising = up;
        for (int i = 0; i < n; ++i)
            x[i] = rising.process (x[i]);
        up = rising;

        for (int i = 0; i < n; ++i)
            x[i] = curve (x[i]);

        auto falling = down;
        Lanes odd = lastOdd, in = lastIn, out = lastOut;
        const Lanes thiran = splat (kThiran);
        for (int i = 0; i < n; ++i)
        {
            const Lanes branches = falling.process (x[i]);
            // The mean of this sample's even branch and the previous odd branch.
            const Lanes y = 0.5f * (Lanes { branches[0], branches[0], branches[2], branches[2] } + odd);
            odd = Lanes { branches[1], branches[1], branches[3], branches[3] };
            // First-order Thiran allpass: the fractional part of the delay.
            out = in + thiran * (y - out);
            in = y;
            x[i] = out;
        }
        down = falling;
        lastOdd = odd;
        lastIn = in;
        lastOut = out;
    }

private:
    template <int Sections>
    struct AllpassChains
    {
        Lanes a[Sections];
        Lanes state[Sections] {};

        Lanes process (Lanes x) noexcept
        {
            for (int s = 0; s < Sections; ++s)
            {
                const Lanes y = a[s] * x + state[s];
                state[s] = x - a[s] * y;
                x = y;
            }
            return x;
        }
    };

    /** Section s of the even chain in the even lanes, of the odd chain in the odd ones. */
    static constexpr Lanes pair (double even, double odd) noexcept
    {
        return Lanes { (float) even, (float) odd, (float) even, (float) odd };
    }

    // A coefficient of 1 passes the input unchanged: (1 + z^-1) / (1 + z^-1),
    // and in float the state, starting at zero, stays exactly zero. It stands in
    // for the section the upsampler's odd chain (three sections) lacks.
    AllpassChains<4> up { { pair (halfband::kUp[0], halfband::kUp[1]), pair (halfband::kUp[2], halfband::kUp[3]),
                            pair (halfband::kUp[4], halfband::kUp[5]), pair (halfband::kUp[6], 1.0) } };
    AllpassChains<3> down { { pair (halfband::kDown[0], halfband::kDown[1]), pair (halfband::kDown[2], halfband::kDown[3]),
                              pair (halfband::kDown[4], halfband::kDown[5]) } };
    Lanes lastOdd {}; // the decimator's odd branches of the previous sample, as { left, left, right, right }
    Lanes lastIn {}, lastOut {};

    // y = x[n-1] + k (x[n] - y[n-1]) delays low frequencies by D = (1 - k) / (1 + k).
    static constexpr double kFraction = kLatencySamples - halfband::kFilterDelay;
    static_assert (kFraction > 0.6 && kFraction < 1.6, "a first-order Thiran allpass is accurate for 0.6 < D < 1.6");
    static constexpr float kThiran = (float) ((1.0 - kFraction) / (1.0 + kFraction));
};

} // namespace sv::dsp
