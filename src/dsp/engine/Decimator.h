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
    /** Outputs worked out per pass: the two phases of the input are laid out
        side by side in buffers of this many samples plus their history. */
    static constexpr int kChunk = 64;
    /** Half-band taps at odd distance from the centre, one per pair of odd-phase inputs. */
    static constexpr int kPairs = (kCentre + 1) / 2;
    /** Inputs of each phase that one output needs from before the chunk. */
    static constexpr int kOddHistory = 2 * kPairs - 1;
    static constexpr int kEvenHistory = kCentre / 2;

    float taps[kTaps] {};
    float pairTaps[kPairs] {}; // taps[kCentre - 1 - 2k]: the tap of odd pair k
    // The input split by phase: even[p] and odd[p] are the inputs 2m and 2m + 1
    // for m = (first output of the chunk) - history + p.
    float even[kEvenHistory + kChunk] {};
    float odd[kOddHistory + kChunk] {};
};

} // namespace sv::dsp
