#pragma once

// The tape echo on the echo send: a record head writing into a loop of tape
// and a playback head reading it back after the echo time. Like a real tape
// machine the time glides when it is changed (the capstan speed changes, so
// the pitch bends), the tape speed wavers slowly (wow) and quickly (flutter),
// the playback is band-limited by the heads (the tone control tilts both the
// upper and the lower limit), and the repeats are re-recorded through the
// soft saturation of the tape, so no feedback setting can run away.
// Three stereo modes: MONO (one head, the same on both sides), PING-PONG (the
// repeats alternate sides, starting on the left) and WIDE (two independent
// loops, the right one a third longer).

#include <cstdint>

#include "dsp/engine/SnapshotReads.h"
#include "dsp/blocks/DelayLine.h"
#include "dsp/blocks/OnePole.h"
#include "dsp/blocks/SmoothedGain.h"

namespace sv::dsp
{

class Echo
{
public:
    enum Mode { mono = 0, pingPong, wide };

    /** What the stage reads each block. */
    struct Settings
    {
        bool on = false;
        float time = 0.36f; // seconds
        float feedback = 0.35f, wow = 0.3f, tone = 0.5f;
        int mode = pingPong;
        float mix = 0.25f;
    };

    /** The settings of the snapshot; a synced echo takes its time from the
        host's tempo (120 bpm when the host gives none). */
    static Settings settingsFrom (const Snapshot& snapshot, double hostBpm) noexcept;

    /** Share of the echo's stereo sum that goes on into the reverb send. */
    static constexpr float kReverbFeed = 0.35f;
    /** Shortest and longest echo time, in seconds. */
    static constexpr float kMinTime = 0.01f, kMaxTime = 2.0f;
    /** Where the time starts gliding from after prepare or reset. */
    static constexpr double kRestTime = 0.36;

    /** Sizes the two tape loops for the longest time this rate can ask for. */
    void prepare (double sampleRate, int maxBlock);
    /** Back to silence: clearTail, and the time returns to its rest value.
        The mix stays, so a reset while sounding does not restart the fade-in. */
    void reset() noexcept;
    /** Erases the tape and the head filters only: for dropping a vanishing
        tail while the echo stays on at its time. */
    void clearTail() noexcept;
    /** Reads n samples of the mono echo send and adds the echo into left and
        right and kReverbFeed x (left + right) of it into reverbSend (when not
        null). Does nothing once the echo is off and faded out. */
    void process (const float* send, float* left, float* right, float* reverbSend, int n,
                  const Settings& settings) noexcept;
    /** While the engine idles: the glides take their targets for these
        settings at once, as a long silence would have left them, so the next
        sound starts as if the stage had run all along. */
    void settle (const Settings& settings) noexcept;
    /** While the engine idles: the modulation runs on by n samples, as it
        would through silence, so the next sound meets it where it would be. */
    void advance (int n, const Settings& settings) noexcept;

    /** True while the stage processes audio (on, or still fading out). */
    bool isActive() const noexcept { return mix.value > 0.0f; }
    /** The echo time the heads are at now, in seconds (without wow and flutter). */
    double currentTime() const noexcept { return timeSmoothed; }

private:
    double sampleRate = 48000.0;
    DelayLine line[2];

    // Head filters: one low-pass and one high-pass state per channel, shared coefficients.
    OnePole lowState[2], highState[2];
    float lowCoefficient = 0.0f, highCoefficient = 0.0f;
    float lastTone = -1.0f;

    // Double: a float glide would stall up to two samples short of its target.
    double timeSmoothed = kRestTime;
    double glideCoefficient = 0.0;     // share of the distance to a new time per sample
    double wowPhase = 0.0;
    float flutter = 0.0f, flutterTarget = 0.0f;
    float flutterCoefficient = 0.0f;   // the same for the flutter's random targets
    uint32_t noise = 0x6C8E9CF5u;
    SmoothedGain mix;
    int lastMode = mono;
};

} // namespace sv::dsp
