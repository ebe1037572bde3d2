#include "PluginProcessor.h"

#include <chrono>

#include "model/Settings.h"
#include "surface/Surface.h"
#include "surface/ControllerMessages.h"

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

SorvaneProcessor::SorvaneProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "PARAMS", sv::createLayout())
{
    const auto& rows = sv::params();
    for (int i = 0; i < sv::kNumParams; ++i)
    {
        const auto& id = rows[(size_t) i].id;
        rawValues[(size_t) i] = apvts.getRawParameterValue (id);
        params[(size_t) i] = apvts.getParameter (id);
        jassert (rawValues[(size_t) i] != nullptr && params[(size_t) i] != nullptr);
    }

    highQuality = sv::settings::readHighQuality (settingsFile());

    surface = std::make_unique<sv::Surface> (*this);

    loadPatch (0, 0);
    startTimer (50);
}

SorvaneProcessor::~SorvaneProcessor()
{
    stopTimer();
    surface.reset();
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
    filteredMidi.ensureSize (8192);
    chunkMidi.ensureSize (8192);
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

void SorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const double startMs = steadyMilliseconds();
    const int n = buffer.getNumSamples();

    if (scratch.getNumSamples() == 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    for (int i = 0; i < sv::kNumParams; ++i)
        snapshot.values[(size_t) i] = rawValues[(size_t) i]->load (std::memory_order_relaxed);

    sv::dsp::HostInfo hostInfo;
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                hostInfo.bpm = *bpm;

    // Lights the on-screen keys for incoming notes and merges the notes played on them.
    keyboardState.processNextMidiBuffer (midi, 0, n, true);

    // The hardware controller's own messages never reach the sound engine.
    filteredMidi.clear();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (sv::isControllerMessage (message))
            continue;
        filteredMidi.addEvent (message, metadata.samplePosition);
    }
    midi.clear();

    auto* outL = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    auto* scratchL = scratch.getWritePointer (0);
    auto* scratchR = scratch.getWritePointer (1);

    for (int pos = 0; pos < n;)
    {
        const int chunk = juce::jmin (n - pos, scratch.getNumSamples(), currentBlockSize);
        chunkMidi.clear();
        chunkMidi.addEvents (filteredMidi, pos, chunk, -pos);

        engine.process (scratchL, scratchR, chunk, chunkMidi, snapshot, hostInfo);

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
        pos += chunk;
    }

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    updateCpuMeter (startMs, n);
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
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneProcessor();
}
