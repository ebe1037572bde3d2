#include "dsp/engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/blocks/Lanes.h"
#include "dsp/blocks/Maths.h"

namespace sv::dsp
{

namespace
{
    inline int roundToInt (float value) noexcept { return (int) std::lround (value); }

    inline int roundClamped (float value, int lo, int hi) noexcept
    {
        return std::clamp (roundToInt (value), lo, hi);
    }

    inline void clear (float* data, int n) noexcept
    {
        if (n > 0)
            std::memset (data, 0, sizeof (float) * (size_t) n);
    }

    // Pitch bend is smoothed over 6 ms so that coarse 7-bit wheels do not zip.
    constexpr double kBendSmoothingSeconds = 0.006;
    // A part meter falls by this factor per block once the part goes quiet.
    constexpr float kMeterFall = 0.9f;
    // Output below this level counts as silence for the idle detection.
    constexpr float kSilenceThreshold = 1.0e-5f;
    constexpr double kIdleAfterSeconds = 1.5;
    // The silence counters stop here: far past every rule, and no overflow.
    constexpr int kSilentForever = 1 << 30;
    // A resting chain wakes on this grid of host samples counted from
    // prepare: the effects work in control periods of up to 32 samples from
    // where they start, so waking on the grid keeps those periods where they
    // fall for any host whose blocks are whole periods.
    constexpr int kWakeGrid = 32;
    // A part's chain (DC blocker, colour stage, tone filter) rings out well
    // within this time once its voices have stopped.
    constexpr double kPartRestAfterSeconds = 0.5;
    // A voice whose last run peaked above this shows as sounding.
    constexpr float kSoundingLevel = 0.002f;
}

Engine::Engine()
{
    for (auto& d : decimator)
        d.prepare();
}

void Engine::prepare (double newSampleRate, int newBlockSize, bool highQuality)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    blockSize = std::max (16, newBlockSize);
    oversampling = (highQuality && sampleRate < kMaxOversampledRate) ? 2 : 1;

    context = VoiceContext {};
    context.voiceRate = (float) (sampleRate * oversampling);
    context.clock = 0.0;

    bendFollowFullRun = bendFollow (kMaxRunLength);

    // The clav's string needs a delay line of one period of its lowest note
    // (about 24 Hz) plus room for its interpolation.
    const int delayLineSize = nextPowerOfTwo ((int) (context.voiceRate / 24.0f) + 16);

    for (int i = 0; i < kNumVoices; ++i)
    {
        // A different, never-zero xorshift seed per slot (golden-ratio spacing).
        uint32_t seed = (uint32_t) i * 0x9E3779B1u + 0x51ED270Bu;
        if (seed == 0)
            seed = 0x9E3779B9u;
        voices[i].prepare (context.voiceRate, seed, delayLineSize);
        voiceKey[i] = 0;
    }
    noteSerial = 0;

    const size_t hostSize = (size_t) (blockSize + kBufferHeadroom);
    const size_t voiceSize = (size_t) (oversampling * blockSize + kBufferHeadroom);
    for (int part = 0; part < 2; ++part)
    {
        voiceBuffer[part].assign (voiceSize, 0.0f);
        partBuffer[part].assign (hostSize, 0.0f);
        decimator[part].prepare();
    }
    for (auto& bus : busBuffer)
        bus.assign (hostSize, 0.0f);

    buses.fxL = busBuffer[0].data();
    buses.fxR = busBuffer[1].data();
    buses.dryL = busBuffer[2].data();
    buses.dryR = busBuffer[3].data();
    buses.echoSend = busBuffer[4].data();
    buses.reverbSend = busBuffer[5].data();

    forEachStage ([this, hostSize] (auto& stage) { stage.prepare (sampleRate, (int) hostSize); });

    fx = EffectSettings {};
    resetKeyboard();

    // A fresh engine has nothing to play: it idles, and its parts rest, from
    // the first block until a note arrives, as if it had been silent for ever.
    samplesPrepared = 0;
    silentSamples = kSilentForever;
    idle = true;
    for (int part = 0; part < 2; ++part)
    {
        partQuietSamples[part] = kSilentForever;
        partResting[part] = true;
        meterState[part] = 0.0f;
        partMeter[part].store (0.0f, std::memory_order_relaxed);
        outputPeak[part].store (0.0f, std::memory_order_relaxed);
    }
    outputRms.store (0.0f, std::memory_order_relaxed);
    limiterReduction.store (0.0f, std::memory_order_relaxed);
    publish();
}

float Engine::bendFollow (int samples) const noexcept
{
    return (float) (1.0 - std::exp (-(double) samples / ((double) context.voiceRate * kBendSmoothingSeconds)));
}

void Engine::resetKeyboard() noexcept
{
    std::memset (keyDown, 0, sizeof (keyDown));
    std::memset (sustained, 0, sizeof (sustained));
    pedalDown.store (0, std::memory_order_relaxed);
    // Forget the latch we saw, so a latch that is still on engages again at
    // the next block instead of showing as on while holding nothing.
    lastSustainLatch = 0;
    bendTarget = 0.0f;
    bendSmoothed = 0.0f;
    expression = 1.0f;
    rotaryOverride = -1;
    lastRotarySpeedParam = -1;
    modWheelHigh = 0;
}

int Engine::latencySamples() const noexcept
{
    return master.lookahead + (oversampling == 2 ? Decimator::kDelayOutputSamples : 0);
}

void Engine::panic() noexcept
{
    for (auto& voice : voices)
        if (voice.active && ! voice.killed)
            voice.kill();

    std::memset (keyDown, 0, sizeof (keyDown));
    std::memset (sustained, 0, sizeof (sustained));
    pedalDown.store (0, std::memory_order_relaxed);
    sustainLatch.store (false, std::memory_order_relaxed);
    lastSustainLatch = 0;

    // Every stage back to silence; the rotors keep turning.
    forEachStage ([] (auto& stage) { stage.reset(); });
}

void Engine::clearEffectTails() noexcept
{
    // Every stage stays at its settings; only what it still holds goes.
    forEachStage ([] (auto& stage) { stage.clearTail(); });
}

int Engine::beginBlock (float* left, float* right, int n, const Snapshot& snapshot) noexcept
{
    if (n <= 0)
        return 0;

    if (n > blockSize)
    {
        // Hosts are cut into chunks of blockSize by the caller; never write past our buffers.
        clear (left + blockSize, n - blockSize);
        clear (right + blockSize, n - blockSize);
        n = blockSize;
    }

    if (voiceBuffer[0].empty())
    {
        clear (left, n);
        clear (right, n);
        return 0;
    }

    // 1. Requests from other threads.
    if (panicRequested.exchange (false))
        panic();

    // 2. Engine-wide voice values.
    context.tuneRatio = snapshot[row::kb_tune] / 440.0f;
    context.velocityCurve = roundClamped (snapshot[row::kb_velcurve], 0, 3);

    // 3. Sustain latch: acts like a pedal pressed (or lifted) from the surface.
    const uint8_t latch = sustainLatch.load (std::memory_order_relaxed) ? 1 : 0;
    if (latch != lastSustainLatch)
    {
        lastSustainLatch = latch;
        if (latch != pedalDown.load (std::memory_order_relaxed))
        {
            pedalDown.store (latch, std::memory_order_relaxed);
            if (latch == 0)
                pedalUp (snapshot);
        }
    }

    // The wheel's rotary override is dropped before this block's events, so a
    // wheel move in the same block as a patch load or speed change still counts.
    resolveRotaryOverride (snapshot);

    partRendered[0] = partRendered[1] = false;
    firstStart[0] = firstStart[1] = -1;
    eventPosition = 0;
    return n;
}

void Engine::renderUpTo (int position, int n, int& rendered, const Snapshot& snapshot) noexcept
{
    position = std::clamp (position, 0, n);
    if (position > rendered)
    {
        renderInternal (rendered, position - rendered, snapshot);
        rendered = position;
    }
}

// 4. Events and rendering interleave: every event takes effect at its own sample.
void Engine::process (float* left, float* right, int n, const juce::MidiBuffer& midi,
                      const Snapshot& snapshot, const HostInfo& hostInfo) noexcept
{
    n = beginBlock (left, right, n, snapshot);
    if (n <= 0)
        return;
    int rendered = 0;
    for (const auto metadata : midi)
    {
        renderUpTo (metadata.samplePosition, n, rendered, snapshot);
        eventPosition = rendered;
        handleEvent (metadata.data, metadata.numBytes, snapshot);
    }
    finishBlock (left, right, n, rendered, snapshot, hostInfo);
}

void Engine::process (float* left, float* right, int n, const MidiEvent* events, int numEvents,
                      const Snapshot& snapshot, const HostInfo& hostInfo) noexcept
{
    n = beginBlock (left, right, n, snapshot);
    if (n <= 0)
        return;
    int rendered = 0;
    for (int i = 0; i < numEvents; ++i)
    {
        renderUpTo (events[i].position, n, rendered, snapshot);
        eventPosition = rendered;
        handleEvent (events[i].data, events[i].size, snapshot);
    }
    finishBlock (left, right, n, rendered, snapshot, hostInfo);
}

void Engine::finishBlock (float* left, float* right, int n, int rendered, const Snapshot& snapshot,
                          const HostInfo& hostInfo) noexcept
{
    if (rendered < n)
        renderInternal (rendered, n - rendered, snapshot);

    // 5. Global-effect settings for this block.
    readEffectSettings (snapshot, hostInfo);

    // 6. Idle bypass: after a long silence skip everything but the rotor.
    bool partActive[2] { partRendered[0], partRendered[1] };
    bool anyActive = false;
    for (const auto& voice : voices)
    {
        partActive[voice.part & 1] = partActive[voice.part & 1] || voice.active;
        anyActive = anyActive || voice.active;
    }

    // A resting part wakes at its first note's sample, and an idle engine at
    // the first of its parts: what lies before is silence that the chains
    // never process, so they start from the same state however the host cut
    // its blocks.
    int from[2] { 0, 0 };
    for (int part = 0; part < 2; ++part)
        if (partResting[part] && partActive[part])
            from[part] = wakeSample (std::max (firstStart[part], 0));
    int wakeAt = 0;
    if (anyActive && idle)
    {
        wakeAt = n;
        for (int part = 0; part < 2; ++part)
            if (partActive[part] || ! partResting[part])
                wakeAt = std::min (wakeAt, from[part]);
        clear (left, wakeAt);
        clear (right, wakeAt);
        idleEffects (wakeAt);
    }

    if (anyActive)
    {
        idle = false;
    }
    else if (idle)
    {
        clear (left, n);
        clear (right, n);
        idleEffects (n);
        for (int part = 0; part < 2; ++part)
            partFx[part].advance (n, part, snapshot);
        samplesPrepared += n;
        publish();
        return;
    }

    // 7. Clear the buses; 8. each part into them.
    for (auto& bus : busBuffer)
        clear (bus.data(), n);
    for (int part = 0; part < 2; ++part)
        processPart (part, from[part], n, partActive[part], snapshot);

    // 9 and 10. The global effects and the master section.
    processEffects (left, right, wakeAt, n);

    // 11. Idle detection; 12. publish.
    updateIdle (left, right, n, anyActive);
    samplesPrepared += n;
    publish();
}

void Engine::processPart (int part, int from, int n, bool voicesActive, const Snapshot& snapshot) noexcept
{
    // A resting part adds nothing; its meter keeps falling.
    if (partResting[part] && ! voicesActive)
    {
        partFx[part].advance (n, part, snapshot);
        meterState[part] *= kMeterFall;
        partMeter[part].store (meterState[part], std::memory_order_relaxed);
        return;
    }
    if (partResting[part])
        partFx[part].advance (from, part, snapshot);
    partResting[part] = false;

    // Back to the host rate, meter, then the part's chain, all from the
    // sample the part woke at (0 unless it was resting).
    const int count = n - from;
    float* partData = partBuffer[part].data() + from;
    const float* voiceData = voiceBuffer[part].data() + from * oversampling;
    if (oversampling == 2)
        decimator[part].process (voiceData, partData, count);
    else
        std::memcpy (partData, voiceData, sizeof (float) * (size_t) count);

    const float partPeak = peakOf (partData, count);
    meterState[part] = std::max (partPeak, kMeterFall * meterState[part]);
    partMeter[part].store (meterState[part], std::memory_order_relaxed);

    partFx[part].process (partData, count, part, snapshot, busesFrom (from));

    // The decimator holds only zeros by the time a part may rest, and its
    // chain a vanishing residue that is dropped so the next note starts from
    // true silence.
    if (voicesActive || partPeak >= kSilenceThreshold)
        partQuietSamples[part] = 0;
    else
        partQuietSamples[part] = (int) std::min<int64_t> ((int64_t) partQuietSamples[part] + n, kSilentForever);
    if (partQuietSamples[part] > kPartRestAfterSeconds * sampleRate)
    {
        partResting[part] = true;
        partFx[part].clearTail();
    }
}

void Engine::processEffects (float* left, float* right, int from, int n) noexcept
{
    // From the sample the engine woke at (0 unless it was idle).
    const Buses bus = busesFrom (from);
    left += from;
    right += from;
    n -= from;

    // The effects chain on the effects bus, in place; then
    // outputs = effects bus + dry bus.
    amp.process (bus.fxL, bus.fxR, n, fx.amp);
    phaser.process (bus.fxL, bus.fxR, n, fx.phaser);
    chorus.process (bus.fxL, bus.fxR, n, fx.chorus);
    rotary.process (bus.fxL, bus.fxR, n, fx.rotary);
    {
        const float* fxL = bus.fxL;
        const float* fxR = bus.fxR;
        const float* dryL = bus.dryL;
        const float* dryR = bus.dryR;
        for (int i = 0; i < n; ++i)
        {
            left[i] = fxL[i] + dryL[i];
            right[i] = fxR[i] + dryR[i];
        }
    }

    // Echo on the echo send, added to the outputs, with 0.35 x (echo left +
    // echo right) into the reverb send; then reverb on the reverb send, added
    // to the outputs. Then the master section: EQ, width, volume x
    // expression, look-ahead limiter, clamp to +-1.
    echo.process (bus.echoSend, left, right, bus.reverbSend, n, fx.echo);
    reverb.process (bus.reverbSend, left, right, n, fx.reverb);
    master.process (left, right, n, fx.master);
}

int Engine::wakeSample (int position) const noexcept
{
    const int64_t onGrid = (samplesPrepared + position) / kWakeGrid * kWakeGrid;
    return (int) std::max<int64_t> (onGrid - samplesPrepared, 0);
}

Buses Engine::busesFrom (int from) const noexcept
{
    return Buses { buses.fxL + from, buses.fxR + from, buses.dryL + from,
                   buses.dryR + from, buses.echoSend + from, buses.reverbSend + from };
}

void Engine::idleEffects (int n) noexcept
{
    // The rotors keep turning for the animations, the other modulations run
    // on, and every glide takes its target.
    rotary.spin (n, fx.rotary);
    phaser.advance (n, fx.phaser);
    chorus.advance (n, fx.chorus);
    echo.advance (n, fx.echo);
    reverb.advance (n, fx.reverb);
    settleEffects();
}

void Engine::settleEffects() noexcept
{
    amp.settle (fx.amp);
    phaser.settle (fx.phaser);
    chorus.settle (fx.chorus);
    rotary.settle (fx.rotary);
    echo.settle (fx.echo);
    reverb.settle (fx.reverb);
    master.settle (fx.master);
}

void Engine::updateIdle (const float* left, const float* right, int n, bool voicesActive) noexcept
{
    const float outPeak = std::max (peakOf (left, n), peakOf (right, n));
    if (voicesActive || outPeak >= kSilenceThreshold)
        silentSamples = 0;
    else
        silentSamples = (int) std::min<int64_t> ((int64_t) silentSamples + n, kSilentForever);
    const bool wasIdle = idle;
    idle = silentSamples > kIdleAfterSeconds * sampleRate;
    if (idle && ! wasIdle)
    {
        // After 1.5 s below -100 dB the chains hold only a vanishing residue of
        // their tails; dropping it lets the next note start from true silence.
        clearEffectTails();
    }
}

void Engine::renderInternal (int start, int count, const Snapshot& snapshot) noexcept
{
    if (count <= 0)
        return;

    int pos = start * oversampling;
    const int end = (start + count) * oversampling;

    for (int part = 0; part < 2; ++part)
        clear (voiceBuffer[part].data() + pos, end - pos);

    const float bendRange[2] {
        (float) roundToInt (snapshot.part (0, local::bend)),
        (float) roundToInt (snapshot.part (1, local::bend))
    };

    while (pos < end)
    {
        const int len = std::min (kMaxRunLength, end - pos);

        const float follow = len == kMaxRunLength ? bendFollowFullRun : bendFollow (len);
        bendSmoothed += (bendTarget - bendSmoothed) * follow;
        context.bendSemitones[0] = bendSmoothed * bendRange[0];
        context.bendSemitones[1] = bendSmoothed * bendRange[1];

        for (auto& voice : voices)
        {
            if (voice.active)
            {
                voice.render (voiceBuffer[voice.part & 1].data() + pos, len, snapshot, context);
                partRendered[voice.part & 1] = true;
            }
        }

        context.clock += len;
        pos += len;
    }
}

void Engine::resolveRotaryOverride (const Snapshot& snapshot) noexcept
{
    if (rotaryOverrideReset.exchange (false))
        rotaryOverride = -1;

    const int speed = roundToInt (snapshot[row::ro_speed]);
    if (speed != lastRotarySpeedParam)
    {
        lastRotarySpeedParam = speed;
        rotaryOverride = -1;
    }
}

void Engine::readEffectSettings (const Snapshot& snapshot, const HostInfo& hostInfo) noexcept
{
    // What is not a plain read of the snapshot comes from the engine: the
    // wheel's rotary speed, the host's tempo and the expression pedal.
    fx.amp = Amp::settingsFrom (snapshot);
    fx.phaser = Phaser::settingsFrom (snapshot);
    fx.chorus = Chorus::settingsFrom (snapshot);
    fx.rotary = Rotary::settingsFrom (snapshot, rotaryOverride);
    fx.echo = Echo::settingsFrom (snapshot, hostInfo.bpm);
    fx.reverb = Reverb::settingsFrom (snapshot);
    fx.master = Master::settingsFrom (snapshot, expression);
}

void Engine::publish() noexcept
{
    int count = 0;
    uint64_t sounding[2][2] {};
    for (int i = 0; i < kNumVoices; ++i)
    {
        const auto& voice = voices[i];
        if (! voice.active || voice.killed)
            continue;
        ++count;
        const int key = voiceKey[i];
        if (voice.level > kSoundingLevel && key >= 0 && key < 128)
            sounding[voice.part & 1][key >> 6] |= uint64_t { 1 } << (key & 63);
    }
    activeVoices.store (count, std::memory_order_relaxed);

    uint64_t held[2] {};
    for (int key = 0; key < 128; ++key)
        if (keyDown[key] != 0)
            held[key >> 6] |= uint64_t { 1 } << (key & 63);
    heldKeys.store (held[0], held[1]);
    soundingKeys[0].store (sounding[0][0], sounding[0][1]);
    soundingKeys[1].store (sounding[1][0], sounding[1][1]);

    effectiveRotarySpeed.store (rotary.effectiveSpeed(), std::memory_order_relaxed);
    hornAngle.store (rotary.hornAngle(), std::memory_order_relaxed);
    outputPeak[0].store (master.peak[0], std::memory_order_relaxed);
    outputPeak[1].store (master.peak[1], std::memory_order_relaxed);
    outputRms.store (master.rms, std::memory_order_relaxed);
    limiterReduction.store (master.reduction, std::memory_order_relaxed);
}

} // namespace sv::dsp
