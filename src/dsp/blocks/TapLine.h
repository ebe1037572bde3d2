#pragma once

// A delay line for swept taps read four samples at a time, after the
// modulated delays of the chorus and the rotary horn. Samples go in a run at a
// time with write(); a tap then reads four consecutive samples of that run in
// one call, each at its own delay, and returns them as Lanes. The line keeps a
// copy of its first three samples past its end, so the four neighbours of any
// Catmull-Rom read lie side by side in memory and load as one Lanes: one
// wrap per read in place of four. Memory is taken in prepare() only.

#include <algorithm>
#include <vector>

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

/** Catmull-Rom interpolation in four lanes at once: the same formula as
    catmullRom() in DelayLine.h, between b (f = 0) and c (f = 1). */
inline Lanes catmullRom (Lanes a, Lanes b, Lanes c, Lanes d, Lanes f) noexcept
{
    const Lanes m = 0.5f * (d - a) + 1.5f * (b - c);
    const Lanes n = a - 2.5f * b + 2.0f * c - 0.5f * d;
    return ((m * f + n) * f + 0.5f * (c - a)) * f + b;
}

/** Rows p0 .. p3 turned into columns: lane k of the result j is element j of row k. */
inline void transpose (Lanes& p0, Lanes& p1, Lanes& p2, Lanes& p3) noexcept
{
    const Lanes t0 = __builtin_shufflevector (p0, p1, 0, 4, 1, 5);
    const Lanes t1 = __builtin_shufflevector (p0, p1, 2, 6, 3, 7);
    const Lanes t2 = __builtin_shufflevector (p2, p3, 0, 4, 1, 5);
    const Lanes t3 = __builtin_shufflevector (p2, p3, 2, 6, 3, 7);
    p0 = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    p1 = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    p2 = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    p3 = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}

class TapLine
{
public:
    /** Neighbours copied past the end: a read's fourth point is at most three past the last slot. */
    static constexpr int kGuard = 3;

    /** Allocates room for at least minimumLength samples (rounded up to a power
        of two) and empties the line. Not for the audio thread. */
    void prepare (int minimumLength)
    {
        const int size = nextPowerOfTwo (std::max (minimumLength, 1));
        buffer.assign ((size_t) (size + kGuard), 0.0f);
        mask = size - 1;
        writePos = runStart = 0;
    }

    /** Silence in every slot; the next run lands at the start. */
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = runStart = 0;
    }

    bool empty() const noexcept { return buffer.empty(); }
    /** Samples the line holds (a power of two). */
    int size() const noexcept { return mask + 1; }

    /** Appends a run of n samples (at most size()), oldest first; the reads
        that follow count from this run. */
    void write (const float* x, int n) noexcept
    {
        // Runs are short (tens of samples): a loop costs less than calls to memmove.
        float* data = buffer.data();
        for (int i = 0; i < n; ++i)
            data[(writePos + i) & mask] = x[i];
        for (int i = 0; i < kGuard; ++i)
            data[mask + 1 + i] = data[i];
        runStart = writePos;
        writePos = (writePos + n) & mask;
    }

    /**
        Catmull-Rom reads for four consecutive samples of the last run: lane k
        reads delays[k] samples behind the run's sample from + k. Each delay
        must be at least 1 (the read's last neighbour is the sample itself) and
        the delay plus the distance back to the run's end less than size() - 2.
        Lanes past the run's end read whatever the line holds there (their
        result is meaningless, their memory safe).
    */
    Lanes read (int from, Lanes delays) const noexcept
    {
        // delay = whole + g: the neighbours are the samples whole + 2 .. whole - 1
        // behind, and the read lies 1 - g of the way from the second to the third.
        const IntLanes whole = __builtin_convertvector (delays, IntLanes);
        const Lanes fraction = 1.0f - (delays - __builtin_convertvector (whole, Lanes));
        const IntLanes first = (runStart + from - 2 + IntLanes { 0, 1, 2, 3 } - whole) & mask;

        const float* data = buffer.data();
        Lanes a = loadLanes (data + first[0]);
        Lanes b = loadLanes (data + first[1]);
        Lanes c = loadLanes (data + first[2]);
        Lanes d = loadLanes (data + first[3]);
        transpose (a, b, c, d);
        return catmullRom (a, b, c, d, fraction);
    }

private:
    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0, runStart = 0;
};

} // namespace sv::dsp
