#pragma once

// Where the control surface takes its time from. Holds, time-outs and browse
// delays are all measured against this clock, so the program runs on the
// monotonic millisecond counter while tests and the offline renderer drive a
// clock of their own and never sleep.

#include <atomic>

#include <juce_core/juce_core.h>

namespace sv
{

class SurfaceClock
{
public:
    virtual ~SurfaceClock() = default;
    /** Milliseconds on a monotonic scale; only differences mean anything. */
    virtual double nowMs() const = 0;
};

/** The monotonic high-resolution millisecond counter. */
class SystemClock final : public SurfaceClock
{
public:
    double nowMs() const override { return juce::Time::getMillisecondCounterHiRes(); }
};

/** A clock that moves only when its owner sets it. Any thread may read it. */
class DrivenClock final : public SurfaceClock
{
public:
    double nowMs() const override { return ms.load(); }
    void set (double newMs) { ms.store (newMs); }
    void advance (double deltaMs) { ms.store (ms.load() + deltaMs); }

private:
    // Starts well past zero, so "3000 ms since the last input" (initially 0)
    // holds from the first cycle as it does in a running program.
    std::atomic<double> ms { 100000.0 };
};

} // namespace sv
