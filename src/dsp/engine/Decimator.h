#pragma once

// Halves the sample rate of a voice mix rendered at twice the host rate.
// A 79-tap Kaiser-windowed half-band low-pass removes everything above the
// host's Nyquist frequency before every second sample is dropped. Half of the
// taps of a half-band filter are exactly zero, so only the centre tap and the
// 39 odd-distance pairs are evaluated, each pair folded into one multiply.

namespace sv::dsp
{

class Decimator
{
public:
    static constexpr int kTaps = 79;
    static constexpr int kCentre = 39;
    /** Group delay in input (voice-rate) samples; 19 whole output samples. */
    static constexpr int kDelayInputSamples = kCentre;
    static constexpr int kDelayOutputSamples = kCentre / 2;

    /** Builds the filter and clears the history. */
    void prepare();
    /** Clears the history only. */
    void reset();

    /** Reads 2n samples of in, writes n samples of out. */
    void process (const float* in, float* out, int n) noexcept;

    /** The normalised tap of index 0..78 (for inspection). */
    float tap (int index) const noexcept { return taps[index]; }

private:
    void push (float x) noexcept;

    float taps[kTaps] {};
    // A 79-sample ring written twice, so 79 contiguous samples can always be read.
    float history[2 * kTaps] {};
    int position = 0;
};

} // namespace sv::dsp
