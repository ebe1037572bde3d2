#include "PluginProcessor.h"

#include <chrono>

#include "ParameterLayout.h"
#include "model/Settings.h"
#include "surface/Surface.h"
#include "surface/ControllerMessages.h"
#include "ui/SorvaneEditor.h"

namespace
{
double steadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// Adaptive voice cap: drop to what is sounding when the load passes this,
// grow back one voice per kCapGrowMs of audio while it stays below the lower mark.
constexpr float kHighLoad = 0.75f;
constexpr float kLowLoad = 0.5f;
constexpr double kCapGrowMs = 100.0;
} // namespace

SorvaneProcessor::SorvaneProcessor (Runtime runtimeToUse) : SorvaneProcessor (runtimeToUse, nullptr) {}

SorvaneProcessor::SorvaneProcessor (Runtime runtimeToUse, std::shared_ptr<sv::ControllerLink> link)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      // No undo manager for the tree: the processor records the history itself,
      // with the surface's gesture boundaries (see PluginProcessorEdits.cpp).
      apvts (*this, nullptr, "PARAMS", sv::createLayout()),
      runtime (runtimeToUse)
{
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        const auto& id = rows[(size_t) i].id;
        rawValues[(size_t) i] = apvts.getRawParameterValue (id);
        params[(size_t) i] = apvts.getParameter (id);
        jassert (rawValues[(size_t) i] != nullptr && params[(size_t) i] != nullptr);
    }

    chunkEvents.resize (kMaxChunkEvents);
    keyboardEvents.resize (sv::KeyboardInbox::kCapacity);
    keyboardState.addListener (&keyboardInbox);

    highQuality = sv::settings::readHighQuality (settingsFile());

    sv::SurfaceOptions surfaceOptions;
    if (runtime == Runtime::live)
    {
        surfaceOptions.ownThread = true;
        surfaceOptions.toMessageThread = [] (std::function<void()> work)
        {
            // Without a message loop there is nobody to run it: dropped.
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                juce::MessageManager::callAsync (std::move (work));
        };
    }
    else
    {
        surfaceOptions.clock = &drivenClock;
    }
    surfaceOptions.link = std::move (link);
    surface = std::make_unique<sv::Surface> (*this, std::move (surfaceOptions));

    loadPatch (0, 0);
    startTimer (50);
}

SorvaneProcessor::~SorvaneProcessor()
{
    keyboardState.removeListener (&keyboardInbox);
    stopTimer();
    surface.reset();
}

void SorvaneProcessor::runSurface (double nowMs)
{
    jassert (runtime == Runtime::headless);
    drivenClock.set (nowMs);
    surface->cycle (nowMs);
}

void SorvaneProcessor::streamControllerTo (sv::RowSink* sink)
{
    jassert (runtime == Runtime::headless);
    surface->streamControllerTo (sink);
}

sv::OutputReadings SorvaneProcessor::outputReadings() const
{
    sv::OutputReadings readings;
    for (size_t ch = 0; ch < readings.peak.size(); ++ch)
        readings.peak[ch] = engine.outputPeak[ch].load (std::memory_order_relaxed);
    readings.rms = engine.outputRms.load (std::memory_order_relaxed);
    readings.limiterReduction = engine.limiterReduction.load (std::memory_order_relaxed);
    readings.cpuLoad = cpuLoad.load (std::memory_order_relaxed);
    return readings;
}

sv::EngineReadings SorvaneProcessor::engineReadings() const
{
    auto words = [] (const sv::dsp::KeySet& keys)
    {
        return std::array<std::uint64_t, 2> { keys.words[0].load (std::memory_order_relaxed),
                                              keys.words[1].load (std::memory_order_relaxed) };
    };
    sv::EngineReadings readings;
    readings.heldKeys = words (engine.heldKeys);
    for (size_t part = 0; part < 2; ++part)
    {
        readings.soundingKeys[part] = words (engine.soundingKeys[part]);
        readings.partMeter[part] = engine.partMeter[part].load (std::memory_order_relaxed);
    }
    readings.hornAngle = engine.hornAngle.load (std::memory_order_relaxed);
    readings.rotarySpeed = engine.effectiveRotarySpeed.load (std::memory_order_relaxed);
    return readings;
}

juce::File SorvaneProcessor::settingsFile() const
{
    return sv::settings::defaultFile();
}

bool SorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void SorvaneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    currentBlockSize = juce::jmax (16, samplesPerBlock);
    engine.prepare (currentSampleRate, currentBlockSize, highQuality.load());
    scratch.setSize (2, currentBlockSize);
    updateLatency();
}

void SorvaneProcessor::updateLatency()
{
    setLatencySamples (engine.latencySamples());
}

void SorvaneProcessor::setHighQuality (bool on)
{
    if (highQuality.load() == on)
        return;
    highQuality = on;

    if (scratch.getNumSamples() > 0)
    {
        // No block may run while the engine's buffers and rates change.
        suspendProcessing (true);
        engine.prepare (currentSampleRate, currentBlockSize, on);
        updateLatency();
        suspendProcessing (false);
    }

    sv::settings::write (settingsFile(), "highQuality", on ? "1" : "0");
}

/** The block's two sources of MIDI, both in time order: the host's buffer,
    read in place, and the notes from the on-screen keyboard. */
struct SorvaneProcessor::ChunkEvents
{
    juce::MidiBufferIterator host, hostEnd;
    const sv::dsp::MidiEvent* keys;
    int numKeys;
    int blockLength;
    bool controllerLinked; // the controller's input reaches the surface through the link
    int nextKey = 0;
};

void SorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const double startMs = steadyMilliseconds();
    const int n = buffer.getNumSamples();

    if (scratch.getNumSamples() == 0 || n <= 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    fillSnapshot();

    sv::dsp::HostInfo hostInfo;
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                hostInfo.bpm = *bpm;

    // Notes played on the on-screen keyboard since the last block, spread
    // evenly over this one so that a quick tap still sounds.
    const int keyboardCount = keyboardInbox.drain (keyboardEvents.data(), (int) keyboardEvents.size());
    for (int i = 0; i < keyboardCount; ++i)
        keyboardEvents[(size_t) i].position = (int) ((juce::int64) i * n / keyboardCount);

    ChunkEvents source { midi.cbegin(), midi.cend(), keyboardEvents.data(), keyboardCount, n,
                         surface->controllerInputOpen() };

    auto* outL = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    auto* scratchL = scratch.getWritePointer (0);
    auto* scratchR = scratch.getWritePointer (1);

    for (int pos = 0; pos < n;)
    {
        int end = pos + juce::jmin (n - pos, scratch.getNumSamples(), currentBlockSize);
        const int count = collectChunkEvents (source, pos, end);
        const int chunk = end - pos;

        engine.process (scratchL, scratchR, chunk, chunkEvents.data(), count, snapshot, hostInfo);

        if (outR != nullptr)
        {
            juce::FloatVectorOperations::copy (outL + pos, scratchL, chunk);
            juce::FloatVectorOperations::copy (outR + pos, scratchR, chunk);
        }
        else if (outL != nullptr)
        {
            // A mono bus gets the average of the two channels.
            juce::FloatVectorOperations::copyWithMultiply (outL + pos, scratchL, 0.5f, chunk);
            juce::FloatVectorOperations::addWithMultiply (outL + pos, scratchR, 0.5f, chunk);
        }
        pos = end;
    }

    // The processor emits no MIDI.
    midi.clear();

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    updateCpuMeter (startMs, n);
}

void SorvaneProcessor::fillSnapshot() noexcept
{
    // Hosts can send any number, NaN included (the plug-in wrappers pass it
    // through), so every value takes the storing rule on its way in: the
    // engine only ever sees finite values inside each row's range.
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
        snapshot.values[(size_t) i] = sv::sanitise (rows[(size_t) i], rawValues[(size_t) i]->load (std::memory_order_relaxed));
}

int SorvaneProcessor::collectChunkEvents (ChunkEvents& source, int start, int& end) noexcept
{
    int count = 0;
    for (;;)
    {
        // Positions outside the block are pulled inside it: a note-off is never lost.
        const bool hostLeft = source.host != source.hostEnd;
        const int hostAt = hostLeft ? juce::jlimit (0, source.blockLength - 1, (*source.host).samplePosition) : 0;
        const bool keyLeft = source.nextKey < source.numKeys;
        const int keyAt = keyLeft ? source.keys[source.nextKey].position : 0;
        if (! hostLeft && ! keyLeft)
            break;

        const bool fromHost = hostLeft && (! keyLeft || hostAt <= keyAt);
        // An event left over from a chunk that filled up lands at this chunk's start.
        const int at = juce::jmax (start, fromHost ? hostAt : keyAt);
        if (at >= end)
            break;
        if (count == (int) chunkEvents.size())
        {
            // Full: this chunk ends where the next event is (at least one sample on).
            end = juce::jmax (start + 1, at);
            break;
        }

        if (! fromHost)
        {
            chunkEvents[(size_t) count] = source.keys[source.nextKey++];
            chunkEvents[(size_t) count++].position = at - start;
            continue;
        }

        const auto metadata = *source.host;
        ++source.host;
        // The controller's own messages never reach the sound engine: they
        // wait in the surface's inbox for its thread (acting on them here
        // would take locks and build strings on the audio thread). While the
        // controller's input is open to the link, the link delivers them
        // itself and the host's copies are dropped, so none is acted on
        // twice. The engine reads nothing but channel messages of up to
        // three bytes.
        if (sv::isControllerMessage (metadata.data, metadata.numBytes))
        {
            if (! source.controllerLinked)
                surface->controllerInbox().push (metadata.data, metadata.numBytes);
            continue;
        }
        if (takeProgramMessage (metadata.data, metadata.numBytes))
            continue;
        if (metadata.numBytes < 1 || metadata.numBytes > 3 || metadata.data[0] < 0x80 || metadata.data[0] >= 0xF0)
            continue;

        auto& event = chunkEvents[(size_t) count++];
        event.position = at - start;
        event.size = (uint8_t) metadata.numBytes;
        for (int b = 0; b < 3; ++b)
            event.data[b] = b < metadata.numBytes ? metadata.data[b] : 0;
    }
    return count;
}

bool SorvaneProcessor::takeProgramMessage (const juce::uint8* data, int size) noexcept
{
    // On every channel, as a keyboard's patch buttons send them. Loading a
    // patch builds strings and reads files, so the audio thread only leaves
    // the request in one atomic word; a later one in the same block wins.
    const int type = size >= 2 ? (data[0] & 0xF0) : 0;
    if (type == 0xB0 && size >= 3 && data[1] == 0)
    {
        midiBank = data[2] & 0x7F; // Bank Select (most significant byte)
        return true;
    }
    if (type == 0xC0)
    {
        pendingProgram.store (midiBank * 128 + (data[1] & 0x7F), std::memory_order_release);
        return true;
    }
    return false;
}

void SorvaneProcessor::updateCpuMeter (double startMs, int numSamples)
{
    const double blockMs = numSamples * 1000.0 / juce::jmax (currentSampleRate, 1.0);
    const double elapsedMs = steadyMilliseconds() - startMs;
    const float load = 0.9f * cpuLoad.load (std::memory_order_relaxed) + 0.1f * (float) (elapsedMs / blockMs);
    cpuLoad.store (load, std::memory_order_relaxed);

    auto& cap = engine.voiceCap;
    if (isNonRealtime())
    {
        cap = sv::dsp::Engine::kMaxVoiceCap;
    }
    else if (load > kHighLoad)
    {
        cap = juce::jmax (sv::dsp::Engine::kMinVoiceCap, juce::jmin (engine.activeVoices.load(), cap.load()));
    }
    else if (load < kLowLoad && cap.load() < sv::dsp::Engine::kMaxVoiceCap)
    {
        if (blockMs * ++capCounter > kCapGrowMs)
        {
            capCounter = 0;
            cap = cap.load() + 1;
        }
    }
}

juce::AudioProcessorEditor* SorvaneProcessor::createEditor()
{
    // Joined first, so the editor's claim on opening reaches the controller.
    joinControllerLinkOnce();
    return new sv::SorvaneEditor (*this, *this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneProcessor (SorvaneProcessor::Runtime::live);
}
