#pragma once

// The instrument's audio processor: owns the host parameters, the sound
// engine and the undo history, runs the audio callback, and is the one place
// that tracks the current patch (which one, edited or not, compare on or off).

#include <array>
#include <atomic>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "KeyboardInbox.h"
#include "dsp/engine/Engine.h"
#include "model/Params.h"
#include "model/Patch.h"
#include "model/Vary.h"
#include "surface/SurfaceClock.h"
#include "ui/EditorHost.h"

namespace sv
{
class Surface;
class ControllerLink;
struct RowSink;
}

class SorvaneProcessor : public juce::AudioProcessor, public juce::Timer, public sv::EditorHost
{
public:
    /** Headless: no surface thread and no controller link; the owner drives
        the surface with runSurface() on a clock of its own (tests, benchmarks,
        the offline renderer). Live: the surface runs its own thread, posts
        its work to the message thread and, from the first timer tick on,
        shares the process's controller link (the standalone and the
        plug-ins). */
    enum class Runtime
    {
        headless,
        live
    };

    explicit SorvaneProcessor (Runtime runtime = Runtime::headless);
    /** Joins this controller link instead: a headless processor on a link
        whose ports and owner file a test provides. */
    SorvaneProcessor (Runtime runtime, std::shared_ptr<sv::ControllerLink> link);
    ~SorvaneProcessor() override;

    /** Headless only: sets the surface's clock to nowMs and runs one surface
        cycle (controller messages, holds, browse loads, posted work, screens). */
    void runSurface (double nowMs);
    /** The clock a headless surface runs on. */
    sv::DrivenClock& surfaceClock() { return drivenClock; }
    /** Headless only, before the first runSurface(): every cycle then streams
        the screens into sink as if the controller were connected and owned
        from the start (the renderer's --controller-out); null stops it. */
    void streamControllerTo (sv::RowSink* sink);

    // audio
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // host information
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    const juce::String getName() const override { return "Sorvane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 6.0; }

    // host programs: the factory patches, in build order
    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int program) override;
    const juce::String getProgramName (int program) override;
    void changeProgramName (int, const juce::String&) override {}

    // host state
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Every 50 ms: takes a split point learned from the keyboard, and decides whether the sound is edited. */
    void timerCallback() override;

    /** Sets a row in its own unit: sanitised, then one complete host gesture. */
    void setValue (int index, float value) override;
    /** Sets a row from 0..1 (geometric on logarithmic rows); gesture wraps it in begin/end. */
    void setNormalised (int index, float norm, bool gesture) override;

    /** Rotary speed from the surface: 0 slow, 1 fast, 2 brake; takes over from the modulation wheel. */
    void setRotarySpeed (int speed) override;

    // Patches (message thread).
    void loadPatch (int category, int index) override;
    void stepPatch (int delta) override;
    void initPatch() override;
    void setCompare (bool on) override;
    /** Saves the current sound as a user patch; false (and nothing changed) when the file cannot be written. */
    bool saveCurrentAsUser (const juce::String& name, bool overwrite) override;
    /** After the user list changed (rename, delete): finds the current user patch's file again. */
    void refreshCurrentFromLibrary() override;
    sv::OutputReadings outputReadings() const override;
    sv::Surface& controlSurface() override { return *surface; }
    void beginEditGesture (int row) override;
    void endEditGesture (int row) override;
    juce::MidiKeyboardState& onScreenKeyboard() override { return keyboardState; }

    using CurrentPatch = sv::PatchIdentity;
    CurrentPatch current() const;

    /** Current value of a row in its own unit. */
    float getValue (int index) const override { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    /** Loads the patch a MIDI Program Change asked for since the last call,
        if any (message thread; the timer calls it, a renderer after each
        block). Bank 0 holds the factory patches by host program number,
        bank 1 the user patches in their listed order; a number with no
        patch does nothing. True when a request was taken. */
    bool applyMidiProgramChange();

    /** Voices sounding in the last block (the most a render reaches is reported in its statistics). */
    int soundingVoices() const override { return engine.activeVoices.load (std::memory_order_relaxed); }

    /** Message thread: switches the double voice rate, re-preparing the engine while audio is suspended,
        and remembers the choice in the settings file. */
    void setHighQuality (bool on) override;
    bool isHighQuality() const override { return highQuality.load(); }

    /** The per-user settings file (quality, takeover, editor preferences). */
    juce::File settingsFile() const override;

    // The rest of what the control surface reads through its door.
    int focusPart() const override { return focus.load(); }
    sv::PatchIdentity currentPatch() const override { return current(); }
    juce::int64 currentPatchGeneration() const override { return patchGeneration.load(); }
    bool isEdited() const override { return edited.load(); }
    bool isComparing() const override { return comparing.load(); }
    sv::EngineReadings engineReadings() const override;
    bool isLearningSplit() const override { return engine.learnSplit.load(); }
    bool isSustainLatched() const override { return engine.sustainLatch.load(); }
    void setLearningSplit (bool on) override { engine.learnSplit = on; }
    bool toggleSustainLatch() override;
    void requestPanic() override { engine.panicRequested = true; }
    void setFocus (int part) override;
    int toggleFocus() override;

    // Edits of many rows at once and the undo history (message thread, but
    // beginUndoStep, which any thread may call).
    void beginUndoStep() override;
    void swapParts() override;
    void copyPart (int fromPart) override;
    void vary (float amount, std::uint64_t seed) override;
    void undo() override;
    void redo() override;

    /** The edits of the current patch, one transaction per surface gesture.
        The processor records it itself (the parameter tree records nothing). */
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    sv::dsp::Engine engine;

    std::array<std::atomic<float>*, sv::kNumParams> rawValues {};
    std::array<juce::RangedAudioParameter*, sv::kNumParams> params {};

    std::atomic<bool> highQuality { true };
    std::atomic<float> cpuLoad { 0.0f };

    std::atomic<bool> edited { false };
    std::atomic<bool> comparing { false };
    std::atomic<juce::int64> patchGeneration { 0 };
    std::atomic<int> focus { 0 }; // the part the surface edits: 0 upper, 1 lower

    /** The control surface: page model, screens, input handling and its thread. */
    std::unique_ptr<sv::Surface> surface;

    /** The on-screen keyboard's state; its notes reach the engine through a
        lock-free queue, so the audio thread never takes the state's lock. */
    juce::MidiKeyboardState keyboardState;

    /** Channel messages one engine chunk can take at most; a block with more
        is cut into further chunks at the first event that did not fit. */
    static constexpr int kMaxChunkEvents = 4096;

    /** Boundaries that may wait for the next flush; more merge the oldest two steps. */
    static constexpr int kMaxPendingBoundaries = 16;

private:
    sv::DrivenClock drivenClock; // before the surface, which may read it until it is gone
    const Runtime runtime;
    bool joinedControllerLink = false; // message thread only
    /** A live instance's first tick or first editor joins the process's controller link. */
    void joinControllerLinkOnce();
    struct RecordedEdit;
    /** The sound at the start of a gesture, as beginUndoStep saw it. */
    struct UndoBoundary
    {
        std::uint64_t serial = 0; // grows with every boundary taken: the order of the steps
        sv::RowValues values {};
    };

    sv::RowValues currentValues() const;
    /** Message thread: turns the changes since the last flush, split at the
        pending boundaries, into undo steps. */
    void flushUndoHistory();
    /** Adds the rows that differ between from and to to the current transaction. */
    void recordChanges (const sv::RowValues& from, const sv::RowValues& to);
    /** A load rewrites every row: boundaries taken meanwhile are dropped ... */
    void beginFreshHistory();
    /** ... and the history restarts from the loaded sound. */
    void finishFreshHistory();
    /** The 0..1 value the row reads back as exactly value, where a few float steps reach it. */
    float exactNorm (int index, float value) const;
    /** Sets a row (sanitised) as one host gesture, only when it changes. */
    void setEditedValue (int index, float value);

    void loadPatchData (const sv::Patch& patch, int category, int index);
    void setStoredValue (int index, float value); // sanitised, no gesture, only when it changes
    float sanitisedValue (int index, float value) const;
    void restoreSurfacePosition (const juce::String& text);
    void updateLatency();
    void updateCpuMeter (double startMs, int numSamples);
    void fillSnapshot() noexcept;
    struct ChunkEvents;
    int collectChunkEvents (ChunkEvents& source, int start, int& end) noexcept;
    /** Bank Select and Program Change from the host's MIDI: remembered or
        queued for the message thread, never passed to the engine. */
    bool takeProgramMessage (const juce::uint8* data, int size) noexcept;
    int midiBank = 0; // audio thread only: the bank the last Bank Select chose
    // The last Program Change not yet loaded, as bank x 128 + number, or -1.
    std::atomic<int> pendingProgram { -1 };

    std::array<float, sv::kNumParams> referenceValues {};
    std::array<float, sv::kNumParams> editBuffer {};

    // The undo recorder. committed is what the history knows (message thread
    // only); the boundaries wait in a ring that the surface's thread fills.
    sv::RowValues committed {};
    std::mutex boundaryLock; // surface and message threads only, never the audio thread
    std::array<UndoBoundary, kMaxPendingBoundaries> pendingBoundaries {};
    int firstPending = 0, numPending = 0;
    std::uint64_t lastBoundarySerial = 0;
    /** Odd while a load rewrites the rows: a boundary whose snapshot overlaps a load is dropped. */
    std::atomic<std::uint64_t> historyEpoch { 0 };

    juce::CriticalSection currentLock; // guards the four current-patch fields
    juce::String currentName { "INIT" };
    int currentCategory = 0;
    int currentIndex = -1;
    juce::File currentFile;
    int currentProgram = 0;
    std::atomic<bool> loading { false };

    sv::Snapshot snapshot;
    juce::AudioBuffer<float> scratch;
    sv::KeyboardInbox keyboardInbox;
    // Both sized once, in the constructor: the audio thread only fills them.
    std::vector<sv::dsp::MidiEvent> chunkEvents, keyboardEvents;
    double currentSampleRate = 48000.0;
    int currentBlockSize = 512;
    int capCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneProcessor)
};
