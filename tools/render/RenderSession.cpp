#include "RenderSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "FloatWavWriter.h"
#include "InOrderMidi.h"
#include "PluginProcessor.h"
#include "model/AtomicFile.h"
#include "model/XmlReading.h"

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

    /** The instrument's timed work on the render's clock, as the running
        program does it on the wall clock: the surface's cycles (controller
        messages, button holds, browse loads, the work the surface posted:
        loads, saves, undo) and the processor's 50 ms timer. A cycle follows
        every block, so it finds the block's controller messages queued; where
        blocks are long, further cycles fill the gaps so that holds and browse
        delays resolve within a few milliseconds of their time. */
    class RenderClock
    {
    public:
        explicit RenderClock (SorvaneProcessor& instrument)
            : processor (instrument),
              startMs (instrument.surfaceClock().nowMs()),
              lastCycleMs (startMs),
              nextTimerMs (startMs + kTimerPeriodMs)
        {
        }

        /** Before the first block: the surface's first look, at sample 0. */
        void start() { cycleAt (startMs); }

        /** Before a block that ends renderedSeconds into the render: cycles
            evenly across the time since the last one, short of the block's
            end, so that no two are more than kLongestGapMs apart. */
        void fillUpTo (double renderedSeconds)
        {
            const double fromMs = lastCycleMs, spanMs = msAt (renderedSeconds) - fromMs;
            const int gaps = (int) std::ceil (spanMs / kLongestGapMs);
            for (int i = 1; i < gaps; ++i)
                cycleAt (fromMs + spanMs * i / gaps);
        }

        /** After a block: a cycle at its end, which acts on its controller messages. */
        void cycleAfterBlock (double renderedSeconds) { cycleAt (msAt (renderedSeconds)); }

        /** At the end of the render: work the last cycle posted runs, and the
            timer has its say on the final sound (edited or not). */
        void finish (double renderedSeconds)
        {
            cycleAt (msAt (renderedSeconds));
            processor.timerCallback();
        }

    private:
        static constexpr double kTimerPeriodMs = 50.0; // the processor's timer in the program
        static constexpr double kLongestGapMs = 10.0;  // between two surface cycles

        double msAt (double renderedSeconds) const { return startMs + renderedSeconds * 1000.0; }

        void cycleAt (double ms)
        {
            for (; nextTimerMs <= ms; nextTimerMs += kTimerPeriodMs)
                processor.timerCallback();
            processor.runSurface (ms);
            lastCycleMs = ms;
        }

        SorvaneProcessor& processor;
        const double startMs;
        double lastCycleMs, nextTimerMs;
    };
} // namespace

namespace
{
    /** Bank Select and Program Change: the messages that choose a patch. */
    bool isProgramMessage (const juce::MidiMessage& message)
    {
        return message.isProgramChange() || (message.isController() && message.getControllerNumber() == 0);
    }

    /** By sample; at one sample the messages that choose a patch come first,
        so the notes there sound in it. Otherwise the order stays. */
    bool inTimeOrder (const MidiEvent& a, const MidiEvent& b)
    {
        if (a.sample != b.sample)
            return a.sample < b.sample;
        return isProgramMessage (a.message) && ! isProgramMessage (b.message);
    }

    /** Event positions are clamped here: far beyond any render the length
        limit lets through, yet adding the longest tail cannot overflow. */
    constexpr double kFarFuture = 4.0e18;

    /** Ticks to seconds through a file's tempo map, or its SMPTE frame rate.
        Every tempo change of every track applies to all tracks (as in a type 1
        file, where the first track holds them). The framework's own
        conversion walks all tempo events for every event, which takes seconds
        for a file of a few hundred kilobytes of tempo changes; here the map is
        sorted once and each event finds its segment by binary search. */
    class TempoMap
    {
    public:
        bool build (const juce::MidiFile& file, juce::String& problem)
        {
            const int division = file.getTimeFormat();
            if (division < 0)
            {
                // SMPTE: the high byte is minus the frame rate (29 stands for
                // 29.97 drop-frame), the low byte the ticks per frame.
                const int framesPerSecond = -(division >> 8);
                const int ticksPerFrame = division & 0xff;
                if (framesPerSecond <= 0 || ticksPerFrame <= 0)
                {
                    problem = "SMPTE time division with " + juce::String (ticksPerFrame) + " ticks per frame at "
                            + juce::String (framesPerSecond) + " frames per second";
                    return false;
                }
                const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : (double) framesPerSecond;
                secondsPerTickSmpte = 1.0 / (rate * ticksPerFrame);
                return true;
            }

            const double ticksPerQuarter = (double) (division & 0x7fff);
            std::vector<std::pair<double, double>> tempos; // tick, seconds per quarter note
            for (int t = 0; t < file.getNumTracks(); ++t)
                for (const auto* holder : *file.getTrack (t))
                {
                    const auto& m = holder->message;
                    // FF 51 03 tt tt tt: microseconds per quarter note.
                    if (m.isTempoMetaEvent() && m.getMetaEventLength() == 3)
                        tempos.emplace_back (m.getTimeStamp(), m.getTempoSecondsPerQuarterNote());
                }
            // Stable: of two changes at one tick, the later one in the file wins.
            std::stable_sort (tempos.begin(), tempos.end(),
                              [] (const auto& a, const auto& b) { return a.first < b.first; });

            segments.clear();
            segments.push_back ({ 0.0, 0.0, 0.5 / ticksPerQuarter }); // 120 bpm until the first change
            for (const auto& [tick, secondsPerQuarter] : tempos)
            {
                auto& last = segments.back();
                const double secondsPerTick = secondsPerQuarter / ticksPerQuarter;
                if (tick <= last.tick)
                    last.secondsPerTick = secondsPerTick;
                else
                    segments.push_back ({ tick, last.seconds + (tick - last.tick) * last.secondsPerTick, secondsPerTick });
            }
            return true;
        }

        double seconds (double tick) const
        {
            if (secondsPerTickSmpte > 0.0)
                return tick * secondsPerTickSmpte;
            auto after = std::upper_bound (segments.begin(), segments.end(), tick,
                                           [] (double t, const Segment& s) { return t < s.tick; });
            const auto& segment = after == segments.begin() ? segments.front() : *(after - 1);
            return segment.seconds + (tick - segment.tick) * segment.secondsPerTick;
        }

    private:
        struct Segment
        {
            double tick, seconds, secondsPerTick;
        };
        std::vector<Segment> segments; // by tick, the first at tick 0
        double secondsPerTickSmpte = 0.0;
    };

    juce::String secondsText (double seconds)
    {
        auto text = juce::String (seconds, 3);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text + (text == "1" ? " second" : " seconds");
    }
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
    // No matching note-offs: the instrument pairs them itself, and the
    // framework's pairing pass is quadratic in a track's length.
    if (! midiFile.readFrom (stream, false) || midiFile.getTimeFormat() == 0)
    {
        error = "not a valid standard MIDI file: " + file.getFullPathName();
        return false;
    }

    TempoMap tempoMap;
    juce::String problem;
    if (! tempoMap.build (midiFile, problem))
    {
        error = "unusable MIDI file " + file.getFullPathName() + ": " + problem;
        return false;
    }

    // Timestamps are still in ticks here.
    events.clear();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        const auto* track = midiFile.getTrack (t);
        for (const auto* holder : *track)
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;
            const double seconds = juce::jmax (0.0, tempoMap.seconds (message.getTimeStamp()));
            const double sample = std::min (seconds * sampleRate, kFarFuture);
            events.push_back ({ (juce::int64) std::llround (sample), message });
        }
    }

    // Stable, so events at the same sample keep their order within the file,
    // but for the patch choices, which come first.
    std::stable_sort (events.begin(), events.end(), inTimeOrder);
    return true;
}

void addControllerMessages (const ControllerMessages& messages, double sampleRate, MidiEvents& events)
{
    const auto fileEvents = (std::ptrdiff_t) events.size();
    for (const auto& m : messages)
    {
        const double sample = std::min (m.seconds * sampleRate, kFarFuture);
        events.push_back ({ (juce::int64) std::llround (sample), juce::MidiMessage (m.bytes.data(), (int) m.bytes.size()) });
    }
    // Both runs are in time order already; the merge is stable, so the file's events come first at a shared sample.
    std::inplace_merge (events.begin(), events.begin() + fileEvents, events.end(), inTimeOrder);
}

juce::int64 renderLength (const Options& options, const MidiEvents& events)
{
    const juce::int64 lastEvent = events.empty() ? 0 : events.back().sample;
    return lastEvent + (juce::int64) std::llround (options.tailSeconds * options.sampleRate);
}

bool checkLength (const Options& options, const MidiEvents& events, juce::String& error)
{
    const double rate = options.sampleRate;
    const juce::int64 total = renderLength (options, events);
    if ((double) total <= std::round (options.maxLengthSeconds * rate))
        return true;

    const double lastEvent = events.empty() ? 0.0 : (double) events.back().sample / rate;
    error = "the render would last " + secondsText ((double) total / rate) + " (the last MIDI event at "
          + secondsText (lastEvent) + ", then the tail), over the limit of " + secondsText (options.maxLengthSeconds)
          + "; --max-length SECONDS allows longer renders";
    return false;
}

Outcome render (SorvaneProcessor& processor, const Options& options, const MidiEvents& events, Result& result,
                 const std::function<bool (double)>& onProgress, juce::String& error)
{
    const double rate = options.sampleRate;
    const int block = options.blockSize;
    const int channels = options.channels;
    const auto& target = options.output;

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
    {
        error = "the instrument does not support " + juce::String (channels) + " output channel(s)";
        return Outcome::badInput;
    }

    if (! target.getParentDirectory().isDirectory())
    {
        error = "cannot write " + target.getFullPathName() + ": the folder does not exist";
        return Outcome::failed;
    }

    // The audio goes straight to a temporary file as it is rendered, so a
    // long render needs no more memory than a short one. The file replaces
    // the target only once the render is complete and every byte reached the
    // disk; on any failure the writer removes it and the target is untouched.
    // Declared before the WAV writer, which writes into it until destroyed.
    AtomicFileWriter file (target);
    if (! file.ok())
    {
        error = "cannot write " + target.getFullPathName() + ": " + file.errorText();
        return Outcome::failed;
    }
    std::unique_ptr<juce::AudioFormatWriter> wav;
    {
        // The writer owns and deletes the stream.
        wav = std::make_unique<FloatWavWriter> (new AtomicFileStream (file), rate, channels);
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

    const juce::int64 total = renderLength (options, events);

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    InOrderMidi blockMidi (midi);
    size_t nextEvent = 0;
    double sumSquares = 0.0;
    // Only a render with controller input or a captured controller stream
    // runs the surface and the timer, so every other render stays what it was.
    std::optional<RenderClock> clock;
    if (options.controllerScript != juce::File() || options.controllerOut != juce::File())
    {
        clock.emplace (processor);
        clock->start();
    }
    bool writeFailed = false, stopped = false;

    // A Program Change loads its patch between blocks, so its block ends
    // where it is and it gets one sample to itself, with the Bank Selects at
    // that sample (the events' order puts them first): the notes it comes
    // with sound one sample later, in the new patch.
    const auto started = std::chrono::steady_clock::now();
    int n = 0;
    for (juce::int64 pos = 0; pos < total; pos += n)
    {
        const bool programBlock = nextEvent < events.size() && events[nextEvent].sample == pos
                               && isProgramMessage (events[nextEvent].message);
        n = programBlock ? 1 : (int) std::min<juce::int64> (block, total - pos);
        for (size_t e = nextEvent; ! programBlock && e < events.size() && events[e].sample < pos + n; ++e)
            if (isProgramMessage (events[e].message))
                n = (int) (events[e].sample - pos);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        blockMidi.clear();
        while (nextEvent < events.size() && events[nextEvent].sample < pos + n
               && (! programBlock || isProgramMessage (events[nextEvent].message)))
        {
            blockMidi.add (events[nextEvent].message, (int) (events[nextEvent].sample - pos));
            ++nextEvent;
        }

        playHead.position = pos;
        if (clock)
            clock->fillUpTo ((double) (pos + n) / rate);
        processor.processBlock (buffer, midi);
        processor.applyMidiProgramChange();
        if (clock)
            clock->cycleAfterBlock ((double) (pos + n) / rate);
        result.maxVoices = juce::jmax (result.maxVoices, processor.soundingVoices());

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                result.peak = juce::jmax (result.peak, std::abs (data[i]));
                sumSquares += (double) data[i] * data[i];
            }
        }

        if (! wav->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            writeFailed = true;
            break;
        }
        if (! onProgress ((double) (pos + n) / (double) total))
        {
            stopped = true;
            break;
        }
    }
    if (clock && ! stopped && ! writeFailed)
        clock->finish ((double) total / rate);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    if (stopped)
    {
        error = "interrupted; " + target.getFullPathName() + " was not written";
        return Outcome::interrupted; // the temporary file goes with the writer
    }

    // The header (sizes) is written when the WAV writer goes, so it must go
    // before the file is checked and committed.
    wav.reset();
    if (writeFailed || ! file.commit())
    {
        error = "cannot write " + target.getFullPathName() + ": " + file.errorText();
        return Outcome::failed;
    }

    result.seconds = (double) total / rate;
    result.rms = total > 0 ? (float) std::sqrt (sumSquares / ((double) total * channels)) : 0.0f;
    result.realtimeFactor = wall > 0.0 ? result.seconds / wall : 0.0;
    result.latencySamples = processor.getLatencySamples();
    return Outcome::done;
}

std::optional<juce::MemoryBlock> stateFromLv2Turtle (const juce::MemoryBlock& file)
{
    // The plug-in stores its state under its StateString key as the
    // framework's base64 text, "SIZE.DATA"; LV2 hosts write it into the
    // state's Turtle as a plain string literal:
    //     <https://ferncastle.studio/plugins/sorvane:StateString> "6180.Tb2..."
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (file.getData()), (int) file.getSize());
    const int key = text.indexOf ("sorvane:StateString");
    if (key < 0)
        return std::nullopt;
    int open = key + (int) std::strlen ("sorvane:StateString");
    while (open < text.length() && (text[open] == '>' || juce::CharacterFunctions::isWhitespace (text[open])))
        ++open;
    if (open >= text.length() || text[open] != '"')
        return std::nullopt;
    const int close = text.indexOfChar (open + 1, '"');
    if (close < 0)
        return std::nullopt;
    const auto encoded = text.substring (open + 1, close);

    // The size before the dot is allocated at once: no more than any state.
    const auto size = encoded.upToFirstOccurrenceOf (".", false, false);
    if (size.isEmpty() || ! size.containsOnly ("0123456789") || size.length() > 9
        || size.getLargeIntValue() > (juce::int64) sv::xml::kMaxBytes)
        return std::nullopt;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (encoded))
        return std::nullopt;
    return block;
}

bool restoreState (SorvaneProcessor& processor, const juce::File& file, juce::String& error)
{
    // Only a regular file, and never one larger than any state the instrument
    // writes: its size is checked before a byte is read, so a huge file (or a
    // pipe, which would block) is refused without loading it.
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        error = "cannot read host state " + file.getFullPathName();
        return false;
    }
    if ((juce::int64) info.st_size > sv::xml::kMaxBytes)
    {
        error = "host state " + file.getFullPathName() + " is larger than "
              + juce::String (sv::xml::kMaxBytes / (1 << 20)) + " MiB: not a Sorvane host state";
        return false;
    }

    juce::MemoryBlock block;
    juce::FileInputStream stream (file);
    if (! stream.openedOk()
        || stream.readIntoMemoryBlock (block, (ssize_t) sv::xml::kMaxBytes + 1) > (size_t) sv::xml::kMaxBytes)
    {
        error = "cannot read host state " + file.getFullPathName();
        return false;
    }

    // A state an LV2 host saved (jalv's state.ttl) holds ours as a string.
    if (auto fromHost = stateFromLv2Turtle (block))
        block = std::move (*fromHost);

    // The processor ignores a foreign state silently, as a host expects; here
    // the musician asked for this file, so say when it is not ours. The check
    // reads the state through the guarded parser: the file may be anything.
    auto xml = sv::xml::parseStateBlock (block.getData(), block.getSize());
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
    juce::String why;
    if (! sv::writeFileAtomically (target, block.getData(), block.getSize(), &why))
    {
        error = "cannot write host state " + target.getFullPathName() + ": " + why;
        return false;
    }
    return true;
}

bool checkWritable (const juce::File& target, juce::String& error)
{
    const auto folder = target.getParentDirectory();
    const char* problem = ! folder.isDirectory()    ? "the folder does not exist"
                        : ! folder.hasWriteAccess() ? "the folder is not writable"
                        : target.isDirectory()      ? "it is a folder"
                        : target.existsAsFile() && ! target.hasWriteAccess() ? "the file is read-only"
                                                    : nullptr;
    if (problem == nullptr)
        return true;
    error = "cannot write " + target.getFullPathName() + ": " + problem;
    return false;
}

} // namespace sv::render
