#pragma once

// A delay line whose length is a power of two, so wrapping an index is one
// AND with the mask. Samples go in one at a time with push() or as a run
// with pushRun(); reads count back from the newest sample pushed (a delay of
// 0 is that sample). Memory is taken in prepare() only; everything else is
// fit for the audio thread.

#include <algorithm>
#include <vector>

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

/** 4-point Catmull-Rom interpolation between b (f = 0) and c (f = 1), with a
    before b and d after c; exact for quadratics, continuous slope. */
inline float catmullRom (float a, float b, float c, float d, float f) noexcept
{
    const float m = 0.5f * (d - a) + 1.5f * (b - c);
    const float n = a - 2.5f * b + 2.0f * c - 0.5f * d;
    return ((m * f + n) * f + 0.5f * (c - a)) * f + b;
}

class DelayLine
{
public:
    /** Allocates room for at least minimumLength samples (rounded up to a power
        of two) and empties the line. Not for the audio thread. */
    void prepare (int minimumLength)
    {
        const int size = nextPowerOfTwo (std::max (minimumLength, 1));
        buffer.assign ((size_t) size, 0.0f);
        mask = size - 1;
        writePos = 0;
    }

    /** Silence in every slot; the next push lands at the start. */
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    bool empty() const noexcept { return buffer.empty(); }
    /** Samples the line holds (a power of two). */
    int size() const noexcept { return mask + 1; }

    /** Writes the newest sample. */
    void push (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        writePos = (writePos + 1) & mask;
    }

    /** The sample pushed `delay` pushes before the newest (0: the newest itself). */
    float at (int delay) const noexcept
    {
        return buffer[(size_t) ((writePos - 1 - delay) & mask)];
    }

    /** Writes n samples, oldest first: the same as n calls of push(), in at
        most two straight copies. n must not exceed the line's size. */
    void pushRun (const float* source, int n) noexcept
    {
        float* x = buffer.data();
        const int first = std::min (n, size() - writePos);
        copyShort (source, x + writePos, first);
        copyShort (source + first, x, n - first);
        writePos = (writePos + n) & mask;
    }

    /** Copies n consecutive samples, oldest first, starting `delay` pushes
        before the newest: destination[k] = at (delay - k). The run must lie
        in the line: n - 1 <= delay < size(). */
    void readRun (int delay, float* destination, int n) const noexcept
    {
        const float* x = buffer.data();
        const int start = (writePos - 1 - delay) & mask;
        const int first = std::min (n, size() - start);
        copyShort (x + start, destination, first);
        copyShort (x, destination + first, n - first);
    }

    /** Where n consecutive samples, oldest first, starting `delay` pushes
        before the newest lie in one piece in the line (pointer[k] = at (delay - k)),
        or nullptr where they wrap round its end; for reading a run in place. */
    const float* runAt (int delay, int n) const noexcept
    {
        const int start = (writePos - 1 - delay) & mask;
        return start + n <= size() ? buffer.data() + start : nullptr;
    }

    /** Overwrites the sample pushed `delay` pushes before the newest: for
        shaping what was just written (a string's pluck made mean-free). */
    void set (int delay, float x) noexcept
    {
        buffer[(size_t) ((writePos - 1 - delay) & mask)] = x;
    }

    /** Catmull-Rom read `delay` samples behind the newest. The position is
        formed in float, which keeps a fraction precise to about 1/100 sample
        on lines up to a second at 48 kHz. The delay must be at least 1 and
        shorter than the line minus 2. */
    float readCatmullRom (float delay) const noexcept
    {
        float position = (float) newest() - delay;
        if (position < 0.0f)
            position += (float) size();
        const int whole = (int) position;
        return interpolate (whole - 1, position - (float) whole);
    }

    /** The same read with the delay split into whole samples and fraction in
        double, for long lines (seconds of tape) where a float position would
        lose the fraction. */
    float readCatmullRomLong (double delay) const noexcept
    {
        const int whole = (int) delay;
        const float fraction = (float) (delay - (double) whole);
        // The four points around the read, with the one 1 - fraction before it second.
        return interpolate (newest() - whole - 2, 1.0f - fraction);
    }

private:
    /** A copy of a few dozen samples, four at a time. The compiler turns a
        plain copy loop into a call to memcpy, whose set-up costs more than
        such a copy; passing each value through an empty asm statement keeps
        it a loop. */
    static void copyShort (const float* __restrict source, float* __restrict destination, int n) noexcept
    {
        int i = 0;
        for (; i + kLanes <= n; i += kLanes)
        {
            Lanes x = loadLanes (source + i);
            keepInRegister (x);
            storeLanes (destination + i, x);
        }
        for (; i < n; ++i)
        {
            float x = source[i];
            keepInRegister (x);
            destination[i] = x;
        }
    }

    template <typename T>
    static void keepInRegister ([[maybe_unused]] T& x) noexcept
    {
#if defined(__SSE2__) && defined(__GNUC__)
        __asm__ ("" : "+x" (x));
#endif
    }

    int newest() const noexcept { return (writePos - 1) & mask; }

    /** Catmull-Rom through the samples at first .. first + 3 (wrapped), at
        fraction between the second and third. */
    float interpolate (int first, float fraction) const noexcept
    {
        const float* x = buffer.data();
        return catmullRom (x[first & mask], x[(first + 1) & mask], x[(first + 2) & mask],
                           x[(first + 3) & mask], fraction);
    }

    std::vector<float> buffer;
    int mask = 0;
    int writePos = 0;
};

} // namespace sv::dsp
