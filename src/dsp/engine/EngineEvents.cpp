// Keyboard logic of the engine: MIDI events, routing to the two parts,
// sustain pedal, modulation wheel, and voice allocation with stealing.
// Runs on the audio thread between render runs, so every event takes effect
// at its own sample.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/engine/Engine.h"

namespace sv::dsp
{

namespace
{

    constexpr int kLearnedSplitLowest = 36;
    constexpr int kLearnedSplitHighest = 96;

    // Modulation wheel switch points for the rotary speed: a gap between them
    // keeps a wheel resting near one point from flipping the rotor back and forth.
    constexpr int kWheelFastAt = 70;
    constexpr int kWheelSlowAt = 57;

    inline int roundToInt (float value) noexcept { return (int) std::lround (value); }
}

void Engine::handleEvent (const juce::uint8* data, int size, const Snapshot& snapshot) noexcept
{
    if (data == nullptr || size < 2)
        return;

    const int status = data[0] & 0xF0;    // the channel is ignored
    const int first = data[1];              // a key number >= 128 is ignored below
    const int second = size >= 3 ? (data[2] & 0x7F) : 0;

    switch (status)
    {
        case 0x90:
            if (size < 3)
                return;
            if (second > 0)
                noteOn (first, (float) second / 127.0f, snapshot);
            else
                noteOff (first, snapshot);
            return;

        case 0x80:
            noteOff (first, snapshot);
            return;

        case 0xB0:
            if (size < 3)
                return;
            switch (first & 0x7F)
            {
                case 1:   modWheel (second); return;
                case 11:  expression = ((float) second / 127.0f) * ((float) second / 127.0f); return;
                case 64:
                    if (second >= 64)
                    {
                        pedalDown.store (1, std::memory_order_relaxed);
                    }
                    else
                    {
                        // A latched sustain keeps holding when the real pedal is lifted.
                        const uint8_t next = sustainLatch.load (std::memory_order_relaxed) ? 1 : 0;
                        if (next != pedalDown.load (std::memory_order_relaxed))
                        {
                            pedalDown.store (next, std::memory_order_relaxed);
                            if (next == 0)
                                pedalUp (snapshot);
                        }
                    }
                    return;
                case 120: panic(); return;
                case 123: allNotesOff (snapshot); return;
                default:  return;
            }

        case 0xE0:
            if (size < 3)
                return;
            // 14-bit value, centre 8192: -1 .. +0.99988
            bendTarget = (float) ((second * 128 + (first & 0x7F)) - 8192) / 8192.0f;
            return;

        default:
            return;
    }
}

bool Engine::keyBelongsTo (int part, int key, const Snapshot& snapshot) const noexcept
{
    const int mode = std::clamp (roundToInt (snapshot[row::kb_mode]), 0, 2);
    const int split = roundToInt (snapshot[row::kb_split]);

    if (part == 0)
        return snapshot.part (0, local::on) > 0.5f && (mode != kSplit || key >= split);

    return snapshot.part (1, local::on) > 0.5f && mode != kSingle && (mode != kSplit || key < split);
}

void Engine::noteOn (int key, float velocity, const Snapshot& snapshot) noexcept
{
    if (key < 0 || key > 127)
        return;

    if (learnSplit.exchange (false))
    {
        // The key only marks where the upper part begins; it is not played.
        learnedSplit.store (std::clamp (key, kLearnedSplitLowest, kLearnedSplitHighest));
        return;
    }

    keyDown[key] = 1;

    for (int part = 0; part < 2; ++part)
    {
        if (! keyBelongsTo (part, key, snapshot))
            continue;

        // Retrigger: the old note of this key fades out in 4 ms beside the new one.
        for (int i = 0; i < kNumVoices; ++i)
        {
            auto& voice = voices[i];
            if (voice.active && ! voice.killed && voice.part == part && voiceKey[i] == key)
                voice.kill();
        }
        sustained[part][key] = 0;

        const int engineType = std::clamp (roundToInt (snapshot.part (part, local::engine)), 0, kNumEngineTypes - 1);
        const int note = std::clamp (key + 12 * roundToInt (snapshot.part (part, local::octave)), 0, 127);

        // The organ's percussion fires only on the first key of a legato phrase.
        bool firstKey = true;
        if (engineType == kDrawbar)
        {
            for (int other = 0; other < 128 && firstKey; ++other)
                if (other != key && keyDown[other] != 0 && keyBelongsTo (part, other, snapshot))
                    firstKey = false;
        }

        const int index = allocate();
        if (index < 0)
            continue;

        ++noteSerial;
        voices[index].start (part, engineType, note, velocity, noteSerial, snapshot, context, firstKey);
        voiceKey[index] = key;
        if (firstStart[part] < 0)
            firstStart[part] = eventPosition;
    }
}

void Engine::noteOff (int key, const Snapshot& snapshot) noexcept
{
    if (key < 0 || key > 127)
        return;

    keyDown[key] = 0;
    const bool pedal = pedalDown.load (std::memory_order_relaxed) != 0;

    for (int i = 0; i < kNumVoices; ++i)
    {
        auto& voice = voices[i];
        if (! voice.active || voice.released || voiceKey[i] != key)
            continue;

        const int part = voice.part & 1;
        if (pedal && snapshot.part (part, local::pedal) > 0.5f)
            sustained[part][key] = 1;
        else
            voice.release (snapshot);
    }
}

void Engine::pedalUp (const Snapshot& snapshot) noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
    {
        auto& voice = voices[i];
        const int key = voiceKey[i];
        if (voice.active && ! voice.released && key >= 0 && key < 128
            && keyDown[key] == 0 && sustained[voice.part & 1][key] != 0)
            voice.release (snapshot);
    }
    std::memset (sustained, 0, sizeof (sustained));
}

void Engine::allNotesOff (const Snapshot& snapshot) noexcept
{
    std::memset (keyDown, 0, sizeof (keyDown));
    std::memset (sustained, 0, sizeof (sustained));
    for (auto& voice : voices)
        if (voice.active)
            voice.release (snapshot);
}

void Engine::modWheel (int value) noexcept
{
    if (value >= kWheelFastAt)
    {
        if (modWheelHigh == 0)
        {
            modWheelHigh = 1;
            rotaryOverride = 1; // FAST
        }
    }
    else if (value <= kWheelSlowAt)
    {
        if (modWheelHigh != 0)
        {
            modWheelHigh = 0;
            rotaryOverride = 0; // SLOW
        }
    }
}

int Engine::allocate() noexcept
{
    int freeSlot = -1;
    int counted = 0;
    for (int i = 0; i < kNumVoices; ++i)
    {
        if (! voices[i].active)
        {
            if (freeSlot < 0)
                freeSlot = i;
        }
        else if (! voices[i].killed)
        {
            ++counted; // released voices that still sound count too
        }
    }

    const int cap = std::min (std::max (voiceCap.load (std::memory_order_relaxed), kMinVoiceCap), kMaxVoiceCap);
    if (counted >= cap)
    {
        // Steal: a released voice before a held one, the oldest of its kind first.
        int victim = -1;
        for (int i = 0; i < kNumVoices; ++i)
        {
            const auto& voice = voices[i];
            if (! voice.active || voice.killed)
                continue;
            if (victim < 0)
            {
                victim = i;
                continue;
            }
            const auto& best = voices[victim];
            if (voice.released != best.released)
            {
                if (voice.released)
                    victim = i;
            }
            else if (voice.serial < best.serial)
            {
                victim = i;
            }
        }
        if (victim >= 0)
            voices[victim].kill();
    }

    if (freeSlot >= 0)
        return freeSlot; // a killed victim fades out beside the new note

    // Every slot is busy: reuse the quietest, fading voices before sounding ones.
    int best = -1;
    float bestScore = 0.0f;
    for (int i = 0; i < kNumVoices; ++i)
    {
        const auto& voice = voices[i];
        const float score = voice.killed ? voice.level : voice.level + 10.0f;
        if (best < 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

} // namespace sv::dsp
