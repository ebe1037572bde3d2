#include "PluginProcessor.h"

#include "model/Settings.h"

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
}

SorvaneProcessor::~SorvaneProcessor() = default;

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
    scratch.setSize (2, currentBlockSize);
    filteredMidi.ensureSize (8192);
    chunkMidi.ensureSize (8192);
    setLatencySamples (0);
}

void SorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (scratch.getNumSamples() == 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    for (int i = 0; i < sv::kNumParams; ++i)
        snapshot.values[(size_t) i] = rawValues[(size_t) i]->load (std::memory_order_relaxed);

    keyboardState.processNextMidiBuffer (midi, 0, n, true);
    midi.clear();

    // The sound engine lands next; until then the instrument is silent.
    buffer.clear (0, n);
}

juce::AudioProcessorEditor* SorvaneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void SorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void SorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagNameIgnoringNamespace (apvts.state.getType().toString()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

void SorvaneProcessor::setValue (int index, float value)
{
    if (index < 0 || index >= sv::kNumParams)
        return;
    auto* param = params[(size_t) index];
    const float norm = param->convertTo0to1 (sv::sanitise (sv::params()[(size_t) index], value));
    param->beginChangeGesture();
    param->setValueNotifyingHost (norm);
    param->endChangeGesture();
}

void SorvaneProcessor::setNormalised (int index, float norm, bool gesture)
{
    if (index < 0 || index >= sv::kNumParams)
        return;
    const auto& info = sv::params()[(size_t) index];
    auto* param = params[(size_t) index];
    const float value = sv::sanitise (info, sv::fromNorm (info, norm));
    if (gesture)
        param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    if (gesture)
        param->endChangeGesture();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneProcessor();
}
