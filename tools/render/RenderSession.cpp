#include "RenderSession.h"

#include <chrono>
#include <cmath>

#include <juce_audio_formats/juce_audio_formats.h>

#include "PluginProcessor.h"

namespace sv::render
{

namespace
{
    /** Reports a steady transport at the chosen tempo, or no tempo at all when it is 0. */
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        RenderPlayHead (double bpmToReport, double rate) : bpm (bpmToReport), sampleRate (rate) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            info.setTimeInSeconds ((double) position / sampleRate);
            if (bpm > 0.0)
            {
                info.setBpm (bpm);
                info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
                info.setPpqPosition ((double) position / sampleRate * bpm / 60.0);
            }
            return info;
        }

        juce::int64 position = 0;

    private:
        double bpm, sampleRate;
    };
} // namespace

bool readMidiFile (const juce::File& file, double sampleRate, MidiEvents& events, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read MIDI file " + file.getFullPathName() + ": no such file";
        return false;
    }

    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;
    if (! stream.openedOk())
    {
        error = "cannot read MIDI file " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
        return false;
    }
    if (! midiFile.readFrom (stream, true) || midiFile.getTimeFormat() == 0)
    {
        error = "not a valid standard MIDI file: " + file.getFullPathName();
        return false;
    }

    midiFile.convertTimestampTicksToSeconds();

    events.clear();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto* track = midiFile.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;
            const double seconds = juce::jmax (0.0, message.getTimeStamp());
            events.push_back ({ (juce::int64) std::llround (seconds * sampleRate), message });
        }
    }

    // Stable, so events at the same sample keep their order within the file.
    std::stable_sort (events.begin(), events.end(),
                      [] (const MidiEvent& a, const MidiEvent& b) { return a.sample < b.sample; });
    return true;
}

bool render (SorvaneProcessor& processor, const Options& options, const MidiEvents& events,
             juce::AudioBuffer<float>& audio, Result& result, const std::function<void (double)>& onProgress,
             juce::String& error)
{
    const double rate = options.sampleRate;
    const int block = options.blockSize;
    const int channels = options.channels;

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
    {
        error = "the instrument does not support " + juce::String (channels) + " output channel(s)";
        return false;
    }

    for (const auto& [index, value] : options.sets)
        processor.setValue (index, value);

    // The quality choice of a render is the command line's, never the user's
    // saved setting, and a render never writes that setting.
    processor.highQuality = options.highQuality;
    processor.setNonRealtime (true);

    RenderPlayHead playHead (options.bpm, rate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    const juce::int64 lastEvent = events.empty() ? 0 : events.back().sample;
    const juce::int64 total = lastEvent + (juce::int64) std::llround (options.tailSeconds * rate);
    if (total > (juce::int64) std::numeric_limits<int>::max())
    {
        error = "the render would be too long";
        return false;
    }

    audio.setSize (channels, (int) total);
    audio.clear();

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    size_t nextEvent = 0;
    double sumSquares = 0.0;

    const auto started = std::chrono::steady_clock::now();
    for (juce::int64 pos = 0; pos < total; pos += block)
    {
        const int n = (int) std::min<juce::int64> (block, total - pos);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].sample < pos + n)
        {
            midi.addEvent (events[nextEvent].message, (int) (events[nextEvent].sample - pos));
            ++nextEvent;
        }

        playHead.position = pos;
        processor.processBlock (buffer, midi);
        result.maxVoices = juce::jmax (result.maxVoices, processor.soundingVoices());

        for (int ch = 0; ch < channels; ++ch)
        {
            audio.copyFrom (ch, (int) pos, buffer, ch, 0, n);
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                result.peak = juce::jmax (result.peak, std::abs (data[i]));
                sumSquares += (double) data[i] * data[i];
            }
        }
        onProgress ((double) (pos + n) / (double) total);
    }
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    result.seconds = (double) total / rate;
    result.rms = total > 0 ? (float) std::sqrt (sumSquares / ((double) total * channels)) : 0.0f;
    result.realtimeFactor = wall > 0.0 ? result.seconds / wall : 0.0;
    result.latencySamples = processor.getLatencySamples();
    return true;
}

bool restoreState (SorvaneProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
    {
        error = "cannot read host state " + file.getFullPathName();
        return false;
    }
    // The processor ignores a foreign state silently, as a host expects; here
    // the musician asked for this file, so say when it is not ours.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("SorvaneState"))
    {
        error = "not a Sorvane host state: " + file.getFullPathName();
        return false;
    }
    processor.setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

bool saveState (SorvaneProcessor& processor, const juce::File& target, juce::String& error)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    juce::TemporaryFile temp (target);
    if (! temp.getFile().replaceWithData (block.getData(), block.getSize()) || ! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot write host state " + target.getFullPathName();
        return false;
    }
    return true;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& target, juce::String& error)
{
    if (! target.getParentDirectory().isDirectory())
    {
        error = "cannot write " + target.getFullPathName() + ": the folder does not exist";
        return false;
    }

    juce::TemporaryFile temp (target);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + target.getFullPathName();
            return false;
        }
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "failed writing " + target.getFullPathName();
            return false;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the finished render to " + target.getFullPathName();
        return false;
    }
    return true;
}

} // namespace sv::render
