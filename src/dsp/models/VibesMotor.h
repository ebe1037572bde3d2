#pragma once

// The MALLET part's colour stage: the vibraphone's motor. Rotating discs
// close the resonator tubes once per turn, so the level dips to 1 - depth and
// comes back in a raised-cosine shape. Audio thread only after prepare().

namespace sv::dsp
{

class VibesMotor
{
public:
    void prepare (float sampleRate) noexcept;

    /** n samples in place; depth 0..1, rate in turns per second. */
    void process (float* x, int n, float depth, float rate) noexcept;

    /** The motor turns on by n samples where process() would have turned it. */
    void advance (int n, float depth, float rate) noexcept;

private:
    float sampleRate = 48000.0f;
    const float* sineTable = nullptr;
    float phase = 0.0f;
};

} // namespace sv::dsp
