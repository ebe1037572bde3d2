// sorvane-render end to end: the binary as a musician runs it.

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../tools/render/ControllerScript.h"
#include "../tools/render/InOrderMidi.h"
#include "ProcessLimits.h"
#include "TestSupport.h"
#include "OctaveBands.h"
#include "model/PatchLibrary.h"
#include "model/Settings.h"
#include "surface/OledCanvas.h"
#include "surface/ScreenStream.h"

namespace
{
// The exit status and the two captured streams of one run of the tool.
struct CommandResult
{
    // Stays -1 when the shell did not exit normally. Otherwise it holds the tool's own exit code:
    // these cases expect 0 for success, 2 for refused arguments and 1 for a failed write.
    int status = -1;
    juce::String out, err;
};

// Runs the binary through the shell with stdout and stderr sent to two files in a folder from
// freshFolder, then reads both back. The arguments are pasted into the command unchanged, so
// callers must single-quote any path themselves, which is what quoted is for.
CommandResult runRender (const juce::String& arguments)
{
    auto dir = sv::test::freshFolder();
    auto outFile = dir.getChildFile ("render.out");
    auto errFile = dir.getChildFile ("render.err");
    // The binary's path is single-quoted too, so a build folder with spaces still works. Separate
    // redirections keep the stats JSON on stdout apart from the error lines on stderr.
    const auto command = juce::String ("'") + SORVANE_RENDER_PATH + "' " + arguments + " >'" + outFile.getFullPathName()
                       + "' 2>'" + errFile.getFullPathName() + "'";
    const int raw = std::system (command.toRawUTF8());
    CommandResult result;
    // std::system returns a POSIX wait status, which WIFEXITED and WEXITSTATUS unpack; a shell
    // that ended by a signal gives -1 rather than a made-up exit code.
    result.status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    return result;
}

// Single quotes make the shell pass the whole path as one word, spaces included.
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** A one-track MIDI file: note 60 at 0.5 s for 0.25 s, at 120 bpm. */
juce::File writeShortMidi (const juce::File& folder)
{
    // The file has 480 ticks a quarter and no tempo event, so the standard's default 120 bpm
    // applies and a tick is 1/960 s: tick 480 is 0.5 s and tick 720 is 0.75 s, the times the
    // render checks count from.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 480);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 720);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    auto target = folder.getChildFile ("short.mid");
    // FileOutputStream opens an existing file at its end; rewinding and truncating makes this
    // write replace an earlier short.mid instead of appending to it.
    juce::FileOutputStream stream (target);
    stream.setPosition (0);
    stream.truncate();
    file.writeTo (stream);
    return target;
}

// The reader takes ownership of the stream, and the true lets it delete the stream if opening
// fails; nullptr means the file is not a readable WAV.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (RenderTool, RendersTheMidiPlusTailAsFloatWavWithStats)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto wavFile = folder.getChildFile ("out.wav");
    auto result = runRender ("--stats --rate 44100 --tail 1 " + quoted (midi) + " " + quoted (wavFile));
    ASSERT_EQ (result.status, 0) << result.err;

    auto reader = openWav (wavFile);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // Last event at 0.75 s, then one second of tail.
    EXPECT_EQ (reader->lengthInSamples, 44100 * 7 / 4);

    // The stats are one JSON object on stdout; trim drops the trailing newline before parsing, and
    // the seconds field must equal the 1.75 s worked out above.
    auto stats = juce::JSON::parse (result.out.trim());
    ASSERT_TRUE (stats.isObject()) << result.out;
    EXPECT_NEAR ((double) stats["seconds"], 1.75, 1e-6);
    EXPECT_GT ((double) stats["peak"], 0.01);
    EXPECT_GT ((double) stats["rms"], 0.0);
    EXPECT_GT ((double) stats["realtime_factor"], 0.0);
    // One note under the default keyboard setup sounds exactly one voice at its peak.
    EXPECT_EQ ((int) stats["max_voices"], 1);
    EXPECT_EQ ((int) stats["latency_samples"], 53 + 19); // limiter look-ahead, plus high quality at 44.1 kHz

    // The note starts at 0.5 s: silence before it, sound after.
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    // Reads both channels from the file's first sample into the buffer sized to the whole file.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // 22050 samples are the 0.5 s before the note-on at 44.1 kHz and must be exactly zero. The
    // next 4410 samples, 0.1 s, must carry sound; the 72 samples of reported latency shift the
    // onset well inside that window.
    EXPECT_EQ (audio.getMagnitude (0, 0, 22050), 0.0f);
    EXPECT_GT (audio.getMagnitude (0, 22050, 4410), 0.01f);
}

// Mono output, high quality off and two --set values in one run: u_level at -40 and kb_mode at 2,
// the split mode in the keyboard-mode cases below.
TEST (RenderTool, MonoBusAndSettingsFromTheCommandLine)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto wavFile = folder.getChildFile ("mono.wav");
    // No --rate is given, so the tool renders at its default 48 kHz, which the latency figure
    // below assumes.
    auto quiet = runRender ("--stats --channels 1 --hq off --set u_level=-40 --set kb_mode=2 " + quoted (midi) + " "
                            + quoted (wavFile));
    ASSERT_EQ (quiet.status, 0) << quiet.err;
    auto reader = openWav (wavFile);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ ((int) juce::JSON::parse (quiet.out)["latency_samples"], 58); // the look-ahead alone at 48 kHz

    // The header is the extensible one: float, 32 valid bits, the speakers' mask.
    for (const auto& [channels, mask] : { std::pair { 1, 0x4 }, std::pair { 2, 0x3 } })
    {
        // Each pass overwrites header.wav; only its header is read, so one name serves both
        // channel counts.
        auto stereoFile = folder.getChildFile ("header.wav");
        ASSERT_EQ (runRender ("--channels " + juce::String (channels) + " " + quoted (midi) + " " + quoted (stereoFile)).status, 0);
        juce::MemoryBlock bytes;
        stereoFile.loadFileAsData (bytes);
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        const auto text = juce::String::fromUTF8 ((const char*) data, 200);
        // Searches for the "fmt " chunk id from byte 12, past the RIFF id, its size and the WAVE
        // id; fmt then points past the chunk id and its four-byte size, at the first field. The
        // bound keeps every field read below inside the file.
        int fmt = -1;
        for (int i = 12; i + 48 < (int) bytes.getSize() && fmt < 0; ++i)
            if (std::memcmp (data + i, "fmt ", 4) == 0)
                fmt = i + 8;
        ASSERT_GE (fmt, 0);
        // A little-endian 16-bit field at a byte offset into the fmt chunk, the way the WAV format
        // stores its fields.
        auto word = [&] (int at) { return (int) data[fmt + at] | ((int) data[fmt + at + 1] << 8); };
        // These offsets follow the extensible fmt layout: 0 format tag, 2 channels, 14 bits per
        // sample, 16 extension size, 18 valid bits, 20 low half of the channel mask, 24 first word
        // of the sub-format GUID. Mask 0x4 is front centre for mono, 0x3 front left plus front
        // right for stereo.
        EXPECT_EQ (word (0), 0xFFFE) << "WAVE_FORMAT_EXTENSIBLE";
        EXPECT_EQ (word (2), channels);
        EXPECT_EQ (word (14), 32);
        EXPECT_EQ (word (16), 22) << "extension size";
        EXPECT_EQ (word (18), 32) << "valid bits";
        EXPECT_EQ (word (20), mask) << "channel mask";
        EXPECT_EQ (word (24), 3) << "IEEE float sub-format";
    }
}

// --list-params prints one tab-separated row per parameter, 204 rows of 10 fields each. Field 0 is
// the index, field 1 the id, field 2 the display name and field 9 the choice names, joined by |.
TEST (RenderTool, ListsTheParameterTable)
{
    auto result = runRender ("--list-params");
    ASSERT_EQ (result.status, 0);
    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 204);
    auto first = juce::StringArray::fromTokens (lines[0], "\t", "");
    ASSERT_EQ (first.size(), 10);
    EXPECT_EQ (first[0], "0");
    EXPECT_EQ (first[1], "u_on");
    EXPECT_EQ (first[2], "Upper On");
    EXPECT_EQ (first[9], "OFF|ON") << "the names --set takes";
    EXPECT_EQ (juce::StringArray::fromTokens (lines[1], "\t", "")[9], "TINE|REED|DRAWBAR|MALLET|CLAV|STRINGS");
    // Row order follows parameter index, which puts kb_split at row 151.
    EXPECT_EQ (juce::StringArray::fromTokens (lines[151], "\t", "")[1], "kb_split");
}

// Both spellings must print identical usage text on stdout, exit 0 and write nothing to stderr.
TEST (RenderTool, HelpInEitherFormPrintsTheUsageAndNothingElse)
{
    auto longForm = runRender ("--help");
    auto shortForm = runRender ("-h");
    for (const auto& result : { longForm, shortForm })
    {
        EXPECT_EQ (result.status, 0);
        EXPECT_TRUE (result.out.startsWith ("usage: sorvane-render [options] INPUT.mid OUTPUT.wav\n")) << result.out;
        EXPECT_EQ (result.err, "");
    }
    EXPECT_EQ (longForm.out, shortForm.out);
}

// Each value option consumes the word after it, so only the two file names may be left over as
// positional arguments.
TEST (RenderTool, ValueOptionsTakeTheArgumentAfterThem)
{
    // Had any of these been read as a flag, its value would be a third file name and refused.
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto wavFile = folder.getChildFile ("options.wav");
    auto result = runRender ("--rate 44100 --block 64 --hq on --bpm 0 --tail 0.25 --focus upper --surface 1,2,3 "
                             + quoted (midi) + " " + quoted (wavFile));
    ASSERT_EQ (result.status, 0) << result.err;
    auto reader = openWav (wavFile);
    ASSERT_NE (reader, nullptr);
    // 0.75 s of MIDI plus 0.25 s of tail is exactly 1 s, 44100 samples at the requested rate;
    // --bpm 0 is accepted as within range.
    EXPECT_EQ (reader->lengthInSamples, 44100); // last event at 0.75 s, a quarter second of tail
}

// One refused command line: a label for the generated test name, the arguments with placeholders,
// and a fragment the single error line must contain.
struct BadInvocation
{
    const char* name;
    const char* arguments; // {mid} and {wav} are replaced by real paths
    const char* expectedInMessage;
};

// Lets GoogleTest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo (const BadInvocation& invocation, std::ostream* os) { *os << invocation.name; }

class RenderToolErrors : public testing::TestWithParam<BadInvocation>
{
};

// Every refusal must exit 2 with exactly one stderr line holding the expected fragment, and must
// leave neither never.wav nor any temporary file next to it.
TEST_P (RenderToolErrors, ExitWithStatusTwoAndOneLineAndNoOutputFile)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // A file with a .mid name but plain text inside, for the malformed-input case.
    auto garbage = folder.getChildFile ("garbage.mid");
    garbage.replaceWithText ("this is not a MIDI file");
    auto wavFile = folder.getChildFile ("never.wav");

    // Each placeholder becomes a quoted path, so the shell sees it as one word; cases that name no
    // placeholder pass through unchanged.
    auto arguments = juce::String (GetParam().arguments)
                         .replace ("{mid}", quoted (midi))
                         .replace ("{garbage}", quoted (garbage))
                         .replace ("{wav}", quoted (wavFile));
    auto result = runRender (arguments);

    EXPECT_EQ (result.status, 2);
    // trimEnd drops the final newline, so a single message counts as one line and not two.
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().expectedInMessage)) << result.err;
    EXPECT_FALSE (wavFile.exists());
    // No temporary file is left behind either.
    EXPECT_EQ (wavFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.wav*"), 0);
}

// Each entry becomes its own test, named by the lambda from the case label. The option-value
// refusals are checked word for word, so changing their wording means changing these strings.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolErrors,
    testing::Values (BadInvocation { "MissingFile", "/nonexistent/x.mid {wav}", "no such file" },
                     BadInvocation { "Malformed", "{garbage} {wav}", "not a valid standard MIDI file" },
                     BadInvocation { "UnknownId", "--set u_nonsense=1 {mid} {wav}", "unknown parameter id" },
                     BadInvocation { "NotANumber", "--set u_level=loud {mid} {wav}", "not a number" },
                     BadInvocation { "MissingValue", "{mid} {wav} --rate", "missing value after --rate" },
                     BadInvocation { "MissingOutput", "{mid}", "missing OUTPUT.wav" },
                     BadInvocation { "BadChannels", "--channels 3 {mid} {wav}", "--channels" },
                     BadInvocation { "UnknownOption", "--loud {mid} {wav}", "unknown option" },
                     BadInvocation { "NoFiles", "--stats", "missing INPUT.mid and OUTPUT.wav" },
                     BadInvocation { "ThirdFile", "{mid} {wav} extra", "unexpected argument \"extra\"" },
                     // Each option's own refusal, word for word.
                     BadInvocation { "BadRate", "--rate 100 {mid} {wav}",
                                     "invalid value for --rate: \"100\" (expected a sample rate from 8000 to 384000 Hz)" },
                     BadInvocation { "BadBlock", "--block 0 {mid} {wav}",
                                     "invalid value for --block: \"0\" (expected a whole number from 1 to 65536)" },
                     BadInvocation { "BadHq", "--hq yes {mid} {wav}", "invalid value for --hq: \"yes\" (expected on or off)" },
                     BadInvocation { "SetWithoutEquals", "--set u_level {mid} {wav}",
                                     "invalid value for --set: \"u_level\" (expected ID=VALUE)" },
                     BadInvocation { "BadTail", "--tail -1 {mid} {wav}",
                                     "invalid value for --tail: \"-1\" (expected seconds from 0 to 3600)" },
                     BadInvocation { "BadBpm", "--bpm 1000 {mid} {wav}",
                                     "invalid value for --bpm: \"1000\" (expected a tempo from 0 to 999)" },
                     BadInvocation { "BadFocus", "--focus middle {mid} {wav}",
                                     "invalid value for --focus: \"middle\" (expected upper or lower)" },
                     BadInvocation { "SurfaceOneField", "--surface 4 {mid} {wav}",
                                     "invalid value for --surface: \"4\" (expected SECTION,PAGE or SECTION,PAGE,PLAY)" },
                     BadInvocation { "SurfacePageTooHigh", "--surface 4,13 {mid} {wav}",
                                     "invalid value for --surface: \"4,13\" (expected section 0-8, page 0-12, play page 0-3)" },
                     BadInvocation { "EmptyStateIn", "--state-in '' {mid} {wav}",
                                     "invalid value for --state-in: \"\" (expected a file)" },
                     BadInvocation { "EmptyStateOut", "--state-out '' {mid} {wav}",
                                     "invalid value for --state-out: \"\" (expected a file)" },
                     BadInvocation { "EmptyScreens", "--screens '' {mid} {wav}",
                                     "invalid value for --screens: \"\" (expected a folder)" },
                     // Refused before the render, which could take minutes.
                     BadInvocation { "ControllerOutInMissingFolder", "--controller-out /nonexistent/c.mid {mid} {wav}",
                                     "cannot write /nonexistent/c.mid: the folder does not exist" }),
    [] (const testing::TestParamInfo<BadInvocation>& info) { return std::string (info.param.name); });

// A refused run must leave an existing file at the output path exactly as it was: status 2, and
// the old text is still there.
TEST (RenderTool, AFailedRenderKeepsAnExistingOutputFile)
{
    auto wavFile = sv::test::freshFolder().getChildFile ("keep.wav");
    wavFile.replaceWithText ("previous render");
    auto result = runRender ("/nonexistent/x.mid " + quoted (wavFile));
    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (wavFile.loadFileAsString(), "previous render");
}

// A keyboard-mode setup: the --set options, and how many voices key 60 must sound at once under
// them.
struct ModeCase
{
    const char* name;
    const char* settings;
    int expectedVoices;
};

void PrintTo (const ModeCase& c, std::ostream* os) { *os << c.name; }

class RenderToolModes : public testing::TestWithParam<ModeCase>
{
};

TEST_P (RenderToolModes, KeyboardModesReachTheRightParts)
{
    // Key 60 against each mode: the statistics report how many voices sounded at once.
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // Half a second of tail keeps each run short; max_voices and peak come from the stats JSON.
    auto result = runRender ("--stats --tail 0.5 " + juce::String (GetParam().settings) + " " + quoted (midi) + " "
                             + quoted (folder.getChildFile ("mode.wav")));
    ASSERT_EQ (result.status, 0) << result.err;
    auto stats = juce::JSON::parse (result.out);
    // Per the cases, layer mode with a lower engine gives two voices. Split 60 puts key 60 on the
    // upper side and split 61 puts it on the lower side. Layer mode with the lower part off gives
    // one voice.
    EXPECT_EQ ((int) stats["max_voices"], GetParam().expectedVoices);
    EXPECT_GT ((double) stats["peak"], 0.001);
}

INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolModes,
    testing::Values (ModeCase { "Single", "--set kb_mode=0", 1 },
                     ModeCase { "Layer", "--set kb_mode=1 --set l_engine=1", 2 },
                     ModeCase { "SplitUpperSide", "--set kb_mode=2 --set kb_split=60", 1 },
                     ModeCase { "SplitLowerSide", "--set kb_mode=2 --set kb_split=61 --set l_engine=1", 1 },
                     ModeCase { "LayerWithLowerOff", "--set kb_mode=1 --set l_on=0", 1 }),
    [] (const testing::TestParamInfo<ModeCase>& info) { return std::string (info.param.name); });

//==============================================================================
// Patch options

namespace
{
/** Replaces the user patch folder's content with these patches (name, u_engine). */
void setUserPatches (const std::vector<std::pair<juce::String, float>>& patches)
{
    // Deletes the user patch folder outright before writing, so callers start from exactly the
    // listed patches. A failed write ends only this helper, because ASSERT returns from the
    // enclosing void function.
    auto folder = sv::PatchLibrary::userFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    for (const auto& [name, engine] : patches)
    {
        sv::Patch patch;
        patch.name = name;
        patch.set (sv::indexOfId ("u_engine"), engine);
        // getNonexistentChildFile adds a suffix when the name is taken, so repeated names in the
        // list still give separate files.
        ASSERT_TRUE (sv::patchToXml (patch)->writeTo (folder.getNonexistentChildFile (name, ".svpatch", true)));
    }
}

/** A patch file holding a factory patch's values under another name. */
juce::File writeFactoryAsFile (const juce::File& folder, int program)
{
    // The factory patch is taken by value, so renaming it leaves the library's entry alone. Any
    // match in sound then comes from the stored values, not from the name.
    auto patch = sv::PatchLibrary::get().factory[(size_t) program];
    patch.name = "Copied";
    auto file = folder.getChildFile ("copied.svpatch");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE (sv::patchToXml (patch)->writeTo (file));
    return file;
}

// Reads every channel and sample of a WAV; an unreadable file yields an empty buffer, which
// sameAudio never calls equal.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    auto reader = openWav (file);
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Checks exact sample equality across all channels. Two empty buffers count as different, so
    // two failed renders cannot pass as the same sound.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

// Expects 112 factory rows, numbered 0 to 111, followed by the 2 user patches, 114 rows in all;
// the fields are program, category and name.
TEST (RenderTool, ListsEveryPatchWithItsProgramNumber)
{
    // Pad 2 is written first yet Bass Line lists first, so the order comes from the library, not
    // from creation order.
    setUserPatches ({ { "Pad 2", 5.0f }, { "Bass Line", 0.0f } });
    auto result = runRender ("--list-patches");
    ASSERT_EQ (result.status, 0) << result.err;
    auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 114);
    EXPECT_EQ (lines[0], "0\tKey Largo\tKey Largo");
    EXPECT_EQ (lines[34], "34\tMarathon\tJazz Ballad");
    EXPECT_EQ (lines[111], "111\tDry Tortugas\tLast Ferry");
    // User patches have no program number; they list after the factory set, in the library's order.
    EXPECT_EQ (lines[112], "-\tMy Keys\tBass Line");
    EXPECT_EQ (lines[113], "-\tMy Keys\tPad 2");
}

TEST (RenderTool, SetTakesChoicesByNameAndRefusesValuesOutOfRange)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // Deletes the WAV first so a refused run cannot leave an earlier output to be read back; audio
    // is read only when the status is 0.
    auto render = [&] (const juce::String& sets)
    {
        auto wav = folder.getChildFile ("set.wav");
        wav.deleteFile();
        auto result = runRender ("--tail 0.2 " + sets + " " + quoted (midi) + " " + quoted (wav));
        return std::pair { result, result.status == 0 ? readWav (wav) : juce::AudioBuffer<float>() };
    };
    const auto [byNumber, reed] = render ("--set u_engine=1 --set dr_on=1");
    ASSERT_EQ (byNumber.status, 0) << byNumber.err;
    // Choice names match regardless of letter case: rEeD and ON must render the same as the
    // numbers 1 and 1.
    const auto [byName, reedByName] = render ("--set u_engine=rEeD --set dr_on=ON");
    ASSERT_EQ (byName.status, 0) << byName.err;
    EXPECT_TRUE (sameAudio (reed, reedByName));
    // u_octave's range is -2 to 2, so with --clamp the 9 becomes 2 and must sound like an explicit
    // 2, even with --clamp placed after the --set.
    const auto [clamped, octaveUp] = render ("--set u_octave=9 --clamp");
    EXPECT_EQ (clamped.status, 0) << "--clamp keeps the old way, given after the value too: " << clamped.err;
    const auto [atTop, octaveTwo] = render ("--set u_octave=2");
    EXPECT_TRUE (sameAudio (octaveUp, octaveTwo));

    const struct
    {
        const char* sets;
        const char* expected;
    } refused[] = {
        { "--set u_octave=9", "value for u_octave is outside its range -2 to 2: 9" },
        { "--set mst_volume=-30", "outside its range -24 to 6" },
        { "--set u_engine=piano", "neither a number nor one of TINE, REED, DRAWBAR, MALLET, CLAV, STRINGS: \"piano\"" },
        { "--set u_level=loud", "value for u_level is not a number: \"loud\"" },
        { "--set nothing=1", "unknown parameter id \"nothing\"; --list-params lists them" },
    };
    // Each refusal needs status 2, the reason, and a single " (see --help)" hint at the end; equal
    // first and last positions of "(see " prove it appears once.
    for (const auto& c : refused)
    {
        const auto [result, audio] = render (c.sets);
        EXPECT_EQ (result.status, 2) << c.sets;
        EXPECT_TRUE (result.err.contains (c.expected)) << result.err;
        EXPECT_TRUE (result.err.trimEnd().endsWith (" (see --help)")) << result.err;
        EXPECT_EQ (result.err.indexOf ("(see "), result.err.lastIndexOf ("(see ")) << "one hint: " << result.err;
    }
}

// Output paths are checked before rendering. 600 s of tail would take a long time, so a refusal in
// under 60 s shows the render never started.
TEST (RenderTool, OutputsThatCannotBeWrittenAreRefusedBeforeTheRender)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto wav = folder.getChildFile ("out.wav");
    // A folder placed where the WAV should go must be refused as a folder.
    const auto inFolder = folder.getChildFile ("a folder");
    ASSERT_TRUE (inFolder.createDirectory());
    const struct
    {
        const char* name;
        juce::String arguments;
        const char* expected;
    } cases[] = {
        { "the WAV is a folder", quoted (midi) + " " + quoted (inFolder), "it is a folder" },
        { "the WAV in a missing folder", quoted (midi) + " " + quoted (folder.getChildFile ("none/out.wav")),
          "the folder does not exist" },
        { "the state in a missing folder", "--state-out " + quoted (folder.getChildFile ("none/s.xml")) + " " + quoted (midi)
                                               + " " + quoted (wav),
          "the folder does not exist" },
    };
    for (const auto& c : cases)
    {
        // A long render: refused at once, it never starts.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = runRender ("--tail 600 " + c.arguments);
        EXPECT_EQ (result.status, 2) << c.name << ": " << result.err;
        EXPECT_TRUE (result.err.contains (c.expected)) << c.name << ": " << result.err;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 60000.0) << c.name;
        EXPECT_FALSE (wav.exists()) << c.name;
    }
}

// One factory sound reached by program number, by name, by host-style name and by file must render
// identically; a user patch chosen by name must sound unlike program 0.
TEST (RenderTool, PatchByNameNumberAndFileRenderTheSameSound)
{
    // The user patch stores u_engine 2, the third choice, DRAWBAR in the list that --list-params
    // prints.
    setUserPatches ({ { "My Organ Copy", 2.0f } });
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto file = writeFactoryAsFile (folder, 34);
    auto render = [&] (const juce::String& options, const juce::String& wavName)
    {
        auto wav = folder.getChildFile (wavName);
        auto result = runRender ("--tail 0.5 " + options + " " + quoted (midi) + " " + quoted (wav));
        EXPECT_EQ (result.status, 0) << options << ": " << result.err;
        return readWav (wav);
    };

    const auto byNumber = render ("--program 34", "number.wav");
    // The name lookup ignores letter case.
    const auto byName = render ("--patch 'jAZZ bALLAD'", "name.wav");
    const auto byHostName = render ("--patch 'MARATHON - Jazz Ballad'", "host.wav"); // as hosts list presets
    EXPECT_TRUE (sameAudio (byNumber, byHostName));
    const auto byFile = render ("--patch-file " + quoted (file), "file.wav");
    ASSERT_GT (byNumber.getMagnitude (0, byNumber.getNumSamples()), 0.001f);
    EXPECT_TRUE (sameAudio (byNumber, byName));
    EXPECT_TRUE (sameAudio (byNumber, byFile));

    // Another patch sounds different; so does a --set after the patch (it applies last).
    EXPECT_FALSE (sameAudio (byNumber, render ("--program 80", "other.wav")));
    // The patch keeps the master volume at its default, -3 dB; -23 dB is 20 dB down.
    ASSERT_EQ (sv::PatchLibrary::get().factory[34].values[(size_t) sv::row::mst_volume], -3.0f);
    // 20 dB down is an amplitude ratio of 10^(-20/20) = 0.1, so the RMS ratio must be 0.1 within
    // 0.01.
    const auto quieter = render ("--program 34 --set mst_volume=-23", "quieter.wav");
    EXPECT_NEAR (quieter.getRMSLevel (0, 0, quieter.getNumSamples()) / byNumber.getRMSLevel (0, 0, byNumber.getNumSamples()),
                 0.1f, 0.01f);

    // A user patch by name: its drawbar engine makes the organ's sound, not the start-up tine's.
    const auto user = render ("--patch 'my organ copy'", "user.wav");
    EXPECT_GT (user.getMagnitude (0, user.getNumSamples()), 0.001f);
    EXPECT_FALSE (sameAudio (user, render ("--program 0", "first.wav")));
}

TEST (RenderTool, ProgramChangesInTheMidiFileSwitchPatchesWhereTheyAre)
{
    // Two sections a quiet gap apart: the organ from the program change at
    // the start, then the first tine piano from one at 3 s. Each section
    // sounds as a render of it alone in its patch.
    auto folder = sv::test::freshFolder();
    // Builds a one-track file with program changes and note-ons at the given ticks; each note
    // lasts 480 ticks, which is 0.25 s at 1920 ticks a second.
    auto writeMidi = [&] (const char* name, std::initializer_list<std::pair<int, int>> programsAt, std::initializer_list<int> notesAt)
    {
        juce::MidiMessageSequence track;
        for (auto [program, tick] : programsAt)
            track.addEvent (juce::MidiMessage::programChange (1, program), tick);
        for (int tick : notesAt)
        {
            // At the program change's own tick, after it in the file.
            track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), tick);
            track.addEvent (juce::MidiMessage::noteOff (1, 60), tick + 480);
        }
        // Links each note-on to its note-off in the sequence before it is written.
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960); // 120 bpm: 1920 ticks a second
        file.addTrack (track);
        auto target = folder.getChildFile (name);
        juce::FileOutputStream stream (target);
        file.writeTo (stream);
        return target;
    };
    // Each WAV takes its MIDI file's base name, so the three renders do not overwrite each other.
    auto render = [&] (const juce::File& midi, const juce::String& options)
    {
        auto wav = folder.getChildFile (midi.getFileNameWithoutExtension() + ".wav");
        auto result = runRender (options + " " + quoted (midi) + " " + quoted (wav));
        EXPECT_EQ (result.status, 0) << result.err;
        return readWav (wav);
    };
    // kSecond is the tick count of one second at 960 ticks a quarter and the default 120 bpm.
    constexpr int kRate = 48000, kSecond = 1920;
    // Worked lengths: both ends at 8 s plus 0.25 s of note plus 1 s of tail, 9.25 s = 444000
    // samples; organ ends at 0.25 s plus 2.75 s of tail, 3 s = 144000; piano has the same end as
    // both.
    const auto both = render (writeMidi ("both.mid", { { 32, 0 }, { 0, 8 * kSecond } }, { 0, 8 * kSecond }), "--tail 1");
    const auto organ = render (writeMidi ("organ.mid", { { 32, 0 } }, { 0 }), "--tail 2.75");
    // The piano file's only program change is at 8 s, so --program 0 also sets that patch from the
    // first sample.
    const auto piano = render (writeMidi ("piano.mid", { { 0, 8 * kSecond } }, { 8 * kSecond }), "--program 0 --tail 1");
    ASSERT_EQ (both.getNumSamples(), 9 * kRate + kRate / 4);
    ASSERT_EQ (organ.getNumSamples(), 3 * kRate);
    ASSERT_EQ (piano.getNumSamples(), both.getNumSamples());

    // The organ section is the organ's render to the sample; the piano
    // section has the piano's octave spectrum (its tremolo and chorus run
    // from other phases after the organ's, so not the same waveform).
    double error = 0.0, signal = 0.0;
    // The energy of the difference over the organ's 3 s must be under 1e-12 of the organ's energy,
    // a residual 120 dB below the signal.
    for (int i = 0; i < organ.getNumSamples(); ++i)
    {
        error += juce::square ((double) both.getSample (0, i) - organ.getSample (0, i));
        signal += juce::square ((double) organ.getSample (0, i));
    }
    EXPECT_LT (error, 1e-12 * signal) << "the organ section";

    // Gives octave-band levels of the left channel over 32768 samples, about 0.68 s at 48 kHz,
    // from the given start, using a Blackman-Harris window.
    auto spectrum = [] (const juce::AudioBuffer<float>& audio, int from)
    {
        const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        return sv::test::octaveBandLevels (left, from, 32768, kRate, sv::test::Window::blackmanHarris);
    };
    const auto heard = spectrum (both, 8 * kRate), wanted = spectrum (piano, 8 * kRate), organSpectrum = spectrum (organ, 0);
    double widestOrganGap = 0.0;
    // Skips the first and last bands, and compares only bands where the lone piano is above -70
    // dB.
    for (size_t band = 1; band + 1 < heard.size(); ++band) // 125 Hz to 8 kHz
    {
        if (wanted[band] > -70.0) // a tine piano's middle C has nearly nothing above 2 kHz
        {
            EXPECT_NEAR (heard[band], wanted[band], 1.5) << "the piano section, band " << sv::test::kOctaveCentres[band] << " Hz";
        }
        widestOrganGap = std::max (widestOrganGap, std::abs (organSpectrum[band] - wanted[band]));
    }
    // Without a wide gap between the organ and piano spectra, the piano match above would prove
    // nothing.
    EXPECT_GT (widestOrganGap, 6.0) << "the two patches do sound apart";
}

// A refused patch option, and every fragment its one error line must contain.
struct PatchError
{
    const char* name;
    const char* arguments; // {mid}, {wav}, {garbage}, {foreign} are replaced by real paths
    std::vector<const char*> expectedInMessage;
};

void PrintTo (const PatchError& c, std::ostream* os) { *os << c.name; }

class RenderToolPatchErrors : public testing::TestWithParam<PatchError>
{
};

TEST_P (RenderToolPatchErrors, ExitWithStatusTwoAndOneLine)
{
    // A user patch shares a factory name in another letter case.
    setUserPatches ({ { "key largo", 0.0f } });
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto garbage = folder.getChildFile ("garbage.svpatch");
    // Cut-off XML for the not-valid-XML case; the next file is valid XML with a different root
    // element.
    garbage.replaceWithText ("<SorvanePatch name=\"cut");
    auto foreign = folder.getChildFile ("foreign.svpatch");
    foreign.replaceWithText ("<?xml version=\"1.0\"?><SorvaneSettings highQuality=\"1\"/>");
    auto wav = folder.getChildFile ("never.wav");

    auto arguments = juce::String (GetParam().arguments)
                         .replace ("{mid}", quoted (midi))
                         .replace ("{wav}", quoted (wav))
                         .replace ("{garbage}", quoted (garbage))
                         .replace ("{foreign}", quoted (foreign));
    auto result = runRender (arguments);
    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    for (auto* expected : GetParam().expectedInMessage)
        EXPECT_TRUE (result.err.contains (expected)) << "missing \"" << expected << "\" in: " << result.err;
    EXPECT_FALSE (wav.exists());
}

// 'Jaz Balad' must suggest "Jazz Ballad", and clav must list the patches that contain it. 'KEY
// LARGO' must name both factory program 0 and the user file that shares its name in another case.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolPatchErrors,
    testing::Values (
        PatchError { "UnknownNameWithCloseMatches", "--patch 'Jaz Balad' {mid} {wav}",
                     { "unknown patch \"Jaz Balad\"", "close matches", "\"Jazz Ballad\"" } },
        PatchError { "UnknownNamePartOfOthers", "--patch clav {mid} {wav}",
                     { "unknown patch", "\"Muted Clav\"", "\"Clav Bass\"" } },
        PatchError { "UnknownNameNothingClose", "--patch qqqqqqqqqqqq {mid} {wav}", { "unknown patch", "--list-patches" } },
        PatchError { "AmbiguousName", "--patch 'KEY LARGO' {mid} {wav}",
                     { "ambiguous patch name", "program 0", "user patch key largo.svpatch" } },
        PatchError { "ProgramOutOfRange", "--program 112 {mid} {wav}", { "--program", "0 to 111" } },
        PatchError { "ProgramNegative", "--program -1 {mid} {wav}", { "--program" } },
        PatchError { "ProgramNotANumber", "--program two {mid} {wav}", { "--program" } },
        PatchError { "EmptyName", "--patch '' {mid} {wav}", { "--patch" } },
        PatchError { "FileDoesNotParse", "--patch-file {garbage} {mid} {wav}", { "garbage.svpatch", "not valid XML" } },
        PatchError { "FileWithAnotherRoot", "--patch-file {foreign} {mid} {wav}", { "foreign.svpatch", "not a Sorvane patch" } },
        PatchError { "FileMissing", "--patch-file /nonexistent/x.svpatch {mid} {wav}", { "no such file" } },
        PatchError { "TwoPatchOptions", "--program 3 --patch Marathon {mid} {wav}", { "only one of" } },
        PatchError { "MissingName", "{mid} {wav} --patch", { "missing value after --patch" } },
        PatchError { "EmptyFileName", "--patch-file '' {mid} {wav}",
                     { "invalid value for --patch-file: \"\" (expected a .svpatch file)" } },
        // The argument after a value option is its value, whatever it looks like.
        PatchError { "NameLikeAnOption", "--patch --stats {mid} {wav}", { "unknown patch \"--stats\"" } }),
    [] (const testing::TestParamInfo<PatchError>& info) { return std::string (info.param.name); });

// A state written by --state-out must restore the same sound in a later run, whether it is read as
// written or from an LV2 preset file holding it in base64.
TEST (RenderTool, HostStateTravelsOutAndBackIn)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto state = folder.getChildFile ("bounce.state");
    auto first = runRender ("--program 34 --set u_tone=0.25 --state-out " + quoted (state) + " " + quoted (midi) + " "
                            + quoted (folder.getChildFile ("a.wav")));
    ASSERT_EQ (first.status, 0) << first.err;
    ASSERT_TRUE (state.existsAsFile());

    // Restoring that state gives the same sound: the same render, sample for sample.
    auto second = runRender ("--state-in " + quoted (state) + " " + quoted (midi) + " " + quoted (folder.getChildFile ("b.wav")));
    ASSERT_EQ (second.status, 0) << second.err;
    auto a = openWav (folder.getChildFile ("a.wav"));
    auto b = openWav (folder.getChildFile ("b.wav"));
    ASSERT_TRUE (a != nullptr && b != nullptr);
    ASSERT_EQ (a->lengthInSamples, b->lengthInSamples);
    juce::AudioBuffer<float> x (2, (int) a->lengthInSamples), y (2, (int) b->lengthInSamples);
    a->read (&x, 0, x.getNumSamples(), 0, true, true);
    b->read (&y, 0, y.getNumSamples(), 0, true, true);
    // Compares every seventh sample of the left channel; ASSERT stops at the first mismatch, so a
    // broken restore reports a single index.
    for (int i = 0; i < x.getNumSamples(); i += 7)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;

    // The same state as an LV2 host saves it (jalv's state.ttl): the plug-in's
    // string in the framework's base64 form; and a claimed size beyond any
    // state is refused rather than allocated.
    juce::MemoryBlock blob;
    ASSERT_TRUE (state.loadFileAsData (blob));
    // Writes a minimal Turtle preset whose StateString literal is the given value, overwriting
    // state.ttl on each call.
    auto turtle = [&] (const juce::String& value)
    {
        auto file = folder.getChildFile ("state.ttl");
        file.replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                              "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <https://ferncastle.studio/plugins/sorvane> ;\n"
                              "\tstate:state [\n\t\t<https://ferncastle.studio/plugins/sorvane:StateString> \""
                              + value + "\"\n\t] .\n");
        return file;
    };
    // MemoryBlock::toBase64Encoding writes the byte count, a dot and then the encoded bytes, and
    // the tool must accept that form.
    auto fromHost = runRender ("--state-in " + quoted (turtle (blob.toBase64Encoding())) + " " + quoted (midi) + " "
                               + quoted (folder.getChildFile ("d.wav")));
    ASSERT_EQ (fromHost.status, 0) << fromHost.err;
    auto d = openWav (folder.getChildFile ("d.wav"));
    ASSERT_NE (d, nullptr);
    juce::AudioBuffer<float> z (2, (int) d->lengthInSamples);
    d->read (&z, 0, z.getNumSamples(), 0, true, true);
    for (int i = 0; i < x.getNumSamples(); i += 7)
        ASSERT_EQ (x.getSample (0, i), z.getSample (0, i)) << i;
    // Here the count before the dot claims 99999999 bytes while only four characters follow; it
    // must be refused as not a state.
    auto huge = runRender ("--state-in " + quoted (turtle ("99999999.AAAA")) + " " + quoted (midi) + " "
                           + quoted (folder.getChildFile ("e.wav")));
    EXPECT_EQ (huge.status, 2);
    EXPECT_TRUE (huge.err.contains ("not a Sorvane host state")) << huge.err;

    // Plain text in no state format must be refused, and no c.wav may be written.
    auto foreign = folder.getChildFile ("foreign.state");
    foreign.replaceWithText ("not a state");
    auto bad = runRender ("--state-in " + quoted (foreign) + " " + quoted (midi) + " " + quoted (folder.getChildFile ("c.wav")));
    EXPECT_EQ (bad.status, 2);
    EXPECT_TRUE (bad.err.contains ("not a Sorvane host state")) << bad.err;
    EXPECT_FALSE (folder.getChildFile ("c.wav").exists());
}

//==============================================================================
// Bounded work for any input

namespace
{
/** A standard MIDI file built byte by byte, for what the framework's writer
    cannot make: stray delta times, SMPTE divisions, a storm of tempo changes. */
class MidiBytes
{
public:
    // The division goes into the header as given. Under the MIDI standard a positive value means
    // ticks per quarter, and a value with its top bit set means an SMPTE division.
    MidiBytes (int division) : division (division) {}

    // Starts a new empty track. event and tempo append to the most recent track, so track must be
    // called before the first event.
    MidiBytes& track()
    {
        tracks.emplace_back();
        return *this;
    }

    // Worked example for a delta of 200: 200 = 1 * 128 + 72, so the groups are 72 then 1, and the
    // bytes written are 0x81 then 0x48. Five groups cover any 32-bit delta.
    MidiBytes& event (juce::uint32 delta, std::initializer_list<juce::uint8> bytes)
    {
        auto& t = tracks.back();
        // Variable-length delta: seven bits a byte, the high bit set on all but the last.
        juce::uint8 groups[5];
        int n = 0;
        do
        {
            groups[n++] = (juce::uint8) (delta & 0x7f);
            delta >>= 7;
        } while (delta > 0);
        for (int i = n - 1; i >= 0; --i)
            t.push_back ((juce::uint8) (groups[i] | (i > 0 ? 0x80 : 0)));
        // The event bytes follow exactly as given, with no running status and no checks, so
        // malformed events can be built.
        t.insert (t.end(), bytes);
        return *this;
    }

    // A Set Tempo meta event: FF 51, length 3, then microseconds per quarter in three big-endian
    // bytes; bits above 24 are dropped.
    MidiBytes& tempo (juce::uint32 delta, juce::uint32 microsecondsPerQuarter)
    {
        return event (delta, { 0xff, 0x51, 0x03, (juce::uint8) (microsecondsPerQuarter >> 16),
                               (juce::uint8) (microsecondsPerQuarter >> 8), (juce::uint8) microsecondsPerQuarter });
    }

    // The header chunk holds "MThd", length 6, format 1 for several tracks or 0 for one, the track
    // count and the division, all big-endian.
    juce::File write (const juce::File& target) const
    {
        juce::MemoryOutputStream out;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (tracks.size() > 1 ? 1 : 0);
        out.writeShortBigEndian ((short) tracks.size());
        out.writeShortBigEndian ((short) division);
        // Iterates by value, so the end-of-track event goes onto a copy; the builder's tracks stay
        // unchanged and write can be called again.
        for (auto t : tracks)
        {
            t.insert (t.end(), { 0x00, 0xff, 0x2f, 0x00 }); // end of track
            out.write ("MTrk", 4);
            out.writeIntBigEndian ((int) t.size());
            out.write (t.data(), t.size());
        }
        // A failed write is reported, but the path is still returned.
        EXPECT_TRUE (target.replaceWithData (out.getData(), out.getDataSize()));
        return target;
    }

private:
    int division;
    std::vector<std::vector<juce::uint8>> tracks;
};

// Elapsed wall time in seconds on a steady clock, so a clock change during a run does not distort
// it.
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Files of the folder other than those named: temporaries a writer left behind. */
juce::StringArray strayFiles (const juce::File& folder, const juce::StringArray& expected)
{
    // Lists only files directly in the folder, not in subfolders, and reports every name absent
    // from expected.
    juce::StringArray stray;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (! expected.contains (file.getFileName()))
            stray.add (file.getFileName());
    return stray;
}
} // namespace

// InOrderMidi appends into the MidiBuffer it is given, and its storage must match what
// MidiBuffer::addEvent builds for the same events.
TEST (RenderInOrderMidi, AppendedEventsReadBackAsTheFrameworkStoresThem)
{
    // Sizes of one to three bytes and a system exclusive longer than 255 (both
    // bytes of the count matter), positions sharing a sample and beyond 16 bits.
    std::vector<juce::uint8> sysex (300, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    // Positions 0 and 7 hold two events each, and position 70000 needs more than 16 bits.
    const std::vector<std::pair<int, std::vector<juce::uint8>>> events {
        { 0, { 0x90, 60, 100 } }, { 0, { 0xc0, 5 } }, { 7, sysex }, { 7, { 0xf8 } }, { 70000, { 0x80, 60, 0 } },
    };

    juce::MidiBuffer appended, added;
    sv::render::InOrderMidi in (appended);
    for (const auto& [position, bytes] : events)
    {
        EXPECT_TRUE (in.add (bytes.data(), (int) bytes.size(), position));
        added.addEvent (bytes.data(), (int) bytes.size(), position);
    }
    // A zero-byte event adds nothing, yet the call still reports success.
    EXPECT_TRUE (in.add (nullptr, 0, 80000)); // an empty event is skipped, as addEvent skips it

    size_t i = 0;
    // Reading back yields the events in insertion order, with their positions and bytes intact.
    for (const auto metadata : appended)
    {
        ASSERT_LT (i, events.size());
        EXPECT_EQ (metadata.samplePosition, events[i].first) << i;
        EXPECT_EQ (std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes), events[i].second) << i;
        ++i;
    }
    EXPECT_EQ (i, events.size());
    EXPECT_EQ (appended.data, added.data); // byte for byte what addEvent makes

    // Cleared for the next block, it starts over; an event out of order still lands in its place.
    in.clear();
    // After clear the buffer starts empty; adding at 10 and then at 5 must still read back as 5,
    // 10.
    in.add (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1), 10);
    in.add (juce::MidiMessage::noteOn (1, 2, (juce::uint8) 1), 5);
    std::vector<int> positions;
    for (const auto metadata : appended)
        positions.push_back (metadata.samplePosition);
    EXPECT_EQ (positions, (std::vector<int> { 5, 10 }));
}

// A case that must be refused quickly; the placeholders stand for files built in the test body,
// and {name} for a 10000-character patch name.
struct LimitCase
{
    const char* name;
    const char* arguments; // {mid} {long} {smpte} {big} {nested} {wav} {name} are replaced
    std::vector<const char*> expectedInMessage;
};

void PrintTo (const LimitCase& c, std::ostream* os) { *os << c.name; }

class RenderToolLimits : public testing::TestWithParam<LimitCase>
{
};

TEST_P (RenderToolLimits, RefusedAtOnceWithStatusTwoAndNothingWritten)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);

    // A note whose note-off comes 8 hours later (480 ticks a beat at 120 bpm).
    auto longMidi = MidiBytes (480).track().event (0, { 0x90, 60, 100 }).event (8 * 3600 * 960, { 0x80, 60, 0 })
                        .write (folder.getChildFile ("long.mid"));
    // 25 frames a second, 0 ticks a frame: no tick has a length.
    auto smpte = MidiBytes ((short) 0xe700).track().event (0, { 0x90, 60, 100 }).event (10, { 0x80, 60, 0 })
                     .write (folder.getChildFile ("smpte.mid"));
    // A state file over a megabyte (sparse: its size alone must refuse it).
    auto big = folder.getChildFile ("big.state");
    ASSERT_TRUE (big.create().wasOk());
    // truncate sets the empty file's length to 2 << 20 = 2097152 bytes, 2 MiB, without writing any
    // data.
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), 2 << 20), 0);
    // A genuine state block around a hundred thousand nested elements.
    auto nested = folder.getChildFile ("nested.state");
    {
        // 100000 open tags with none closed. They are written after the four-byte tag and a byte
        // count that includes the terminating zero, the layout AudioProcessor's binary XML helpers
        // use.
        juce::String text = juce::String::repeatedString ("<SorvaneState>", 100000);
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        ASSERT_TRUE (nested.replaceWithData (block.getData(), block.getDataSize()));
    }
    auto wav = folder.getChildFile ("never.wav");

    auto arguments = juce::String (GetParam().arguments)
                         .replace ("{mid}", quoted (midi))
                         .replace ("{long}", quoted (longMidi))
                         .replace ("{smpte}", quoted (smpte))
                         .replace ("{big}", quoted (big))
                         .replace ("{nested}", quoted (nested))
                         .replace ("{wav}", quoted (wav))
                         .replace ("{name}", juce::String::repeatedString ("ab", 5000));
    // The timing covers the whole process, its launch included.
    const auto started = std::chrono::steady_clock::now();
    auto result = runRender (arguments);
    const double elapsed = secondsSince (started);

    EXPECT_EQ (result.status, 2);
    EXPECT_LT (elapsed, 2.0); // a bound for a hang, not a speed requirement
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.startsWith ("sorvane-render: ")) << result.err;
    for (auto* expected : GetParam().expectedInMessage)
        EXPECT_TRUE (result.err.contains (expected)) << "missing \"" << expected << "\" in: " << result.err;
    EXPECT_FALSE (wav.exists());
    // No *.tmp file may remain in the folder either.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

// Worked: the long file's note-off is 8 * 3600 * 960 ticks in, at 960 ticks a second, so 28800 s.
// The default 3 s tail makes 28803 s, over the default limit of 3600 s.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolLimits,
    testing::Values (
        LimitCase { "StrayHugeDelta", "{long} {wav}", { "28803 seconds", "limit of 3600 seconds", "--max-length" } },
        // 0.75 s of MIDI and 3 s of tail.
        LimitCase { "OverMaxLength", "--max-length 2.5 {mid} {wav}", { "3.75 seconds", "limit of 2.5 seconds", "--max-length" } },
        LimitCase { "MaxLengthNotPositive", "--max-length 0 {mid} {wav}", { "--max-length" } },
        LimitCase { "SmpteZeroTicksPerFrame", "{smpte} {wav}", { "smpte.mid", "0 ticks per frame" } },
        LimitCase { "HugePatchName", "--patch {name} {mid} {wav}", { "unknown patch" } },
        LimitCase { "StateOverOneMiB", "--state-in {big} {mid} {wav}", { "big.state", "larger than 1 MiB" } },
        LimitCase { "DeeplyNestedState", "--state-in {nested} {mid} {wav}", { "not a Sorvane host state" } }),
    [] (const testing::TestParamInfo<LimitCase>& info) { return std::string (info.param.name); });

TEST (RenderTool, MaxLengthIncludesTheLimitAndCanBeRaised)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // 0.75 s of MIDI and 1 s of tail: exactly at the limit is allowed.
    for (auto* limit : { "1.75", "7200" })
    {
        // At 48 kHz, 1.75 s is 84000 samples; both the exact limit and a raised one must render in
        // full.
        auto wav = folder.getChildFile (juce::String ("at-") + limit + ".wav");
        auto result = runRender (juce::String ("--tail 1 --max-length ") + limit + " " + quoted (midi) + " " + quoted (wav));
        EXPECT_EQ (result.status, 0) << limit << ": " << result.err;
        EXPECT_EQ (readWav (wav).getNumSamples(), 48000 * 7 / 4) << limit;
    }
}

TEST (RenderTool, TempoStormRendersQuicklyWithNotesWhereTheTempoMapPutsThem)
{
    // 20000 ticks a beat. Track one changes tempo on every tick: 250000 us a
    // beat for ticks 0-29999, then 1000000 us a beat up to tick 59999. Track
    // two plays one note from tick 36000 to tick 46000.
    // Tick 30000 is at 30000 * 0.25 / 20000 = 0.375 s, so the note starts
    // 6000 ticks later at 0.375 + 6000 * 1.0 / 20000 = 0.675 s and ends at
    // 0.375 + 16000 * 1.0 / 20000 = 1.175 s.
    MidiBytes file (20000);
    // Track one holds only tempo events: the first at delta 0, each later one a tick after the
    // last, 60000 in all.
    file.track();
    for (int tick = 0; tick < 60000; ++tick)
        file.tempo (tick == 0 ? 0 : 1, tick < 30000 ? 250000 : 1000000);
    // The note-on's delta of 36000 counts from the start of the track and the note-off's 10000
    // from the note-on, so the note ends at tick 46000.
    file.track().event (36000, { 0x90, 60, 100 }).event (10000, { 0x80, 60, 0 });
    auto folder = sv::test::freshFolder();
    auto midi = file.write (folder.getChildFile ("tempo.mid"));
    auto wav = folder.getChildFile ("tempo.wav");

    const auto started = std::chrono::steady_clock::now();
    auto result = runRender ("--tail 0.5 " + quoted (midi) + " " + quoted (wav));
    const double elapsed = secondsSince (started);
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_LT (elapsed, 5.0); // a bound for a hang, not a speed requirement

    auto audio = readWav (wav);
    EXPECT_EQ (audio.getNumSamples(), 80400); // (1.175 + 0.5) * 48000
    const int onset = 32400;                  // 0.675 * 48000
    EXPECT_EQ (audio.getMagnitude (0, 0, onset), 0.0f);
    EXPECT_GT (audio.getMagnitude (0, onset, 4800), 0.01f);
}

// A write that fails partway must leave the earlier WAV byte for byte, and no temporary in its
// folder.
TEST (RenderTool, AFullDiskLeavesTheTargetWavAsItWas)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto scratch = sv::test::freshFolder();
    auto wav = scratch.getChildFile ("keep.wav");
    juce::MemoryBlock previous;
    // 5000 bytes, one byte taken from each i, as recognisable old content.
    for (int i = 0; i < 5000; ++i)
        previous.append (&i, 1);
    ASSERT_TRUE (wav.replaceWithData (previous.getData(), previous.getSize()));

    // 1.75 s of stereo float is 672000 bytes; files may grow to 64 kB.
    auto result = sv::test::runWithFileSizeLimit (SORVANE_RENDER_PATH,
                                                  { "--tail", "1", midi.getFullPathName(), wav.getFullPathName() },
                                                  64 * 1024);
    // Status 1 marks a failed write, apart from the refusals that exit 2.
    EXPECT_EQ (result.status, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("cannot write")) << result.err;
    juce::MemoryBlock after;
    ASSERT_TRUE (wav.loadFileAsData (after));
    EXPECT_TRUE (after == previous);
    EXPECT_EQ (strayFiles (scratch, { "keep.wav" }), juce::StringArray());
}

TEST (RenderTool, AFullDiskLeavesTheTargetStateAsItWas)
{
    // A render so short its WAV is smaller than the state, and a limit
    // between the two: only the state write hits it.
    auto folder = sv::test::freshFolder();
    // A note-off 48 ticks in, at 480 ticks a quarter and 120 bpm, comes at 0.05 s.
    auto midi = MidiBytes (480).track().event (0, { 0x90, 60, 100 }).event (48, { 0x80, 60, 0 })
                    .write (folder.getChildFile ("blip.mid"));
    // At 8 kHz mono with no tail, the WAV holds about 400 float samples, some 1600 bytes plus its
    // header.
    const juce::StringArray shortRender { "--rate", "8000", "--channels", "1", "--tail", "0" };
    auto measured = runRender (shortRender.joinIntoString (" ") + " --state-out " + quoted (folder.getChildFile ("measure.state"))
                               + " " + quoted (midi) + " " + quoted (folder.getChildFile ("measure.wav")));
    ASSERT_EQ (measured.status, 0) << measured.err;
    const auto wavBytes = folder.getChildFile ("measure.wav").getSize();
    const auto stateBytes = folder.getChildFile ("measure.state").getSize();
    // The state must exceed the WAV by over 1 kB, so a limit at the midpoint leaves at least 512
    // bytes of margin on each side.
    ASSERT_LT (wavBytes + 1024, stateBytes);

    auto scratch = sv::test::freshFolder();
    auto state = scratch.getChildFile ("keep.state");
    ASSERT_TRUE (state.replaceWithText ("previous state"));
    auto arguments = shortRender;
    arguments.addArray ({ "--state-out", state.getFullPathName(), midi.getFullPathName(),
                          scratch.getChildFile ("out.wav").getFullPathName() });
    // Places the limit halfway between the two measured sizes, so the WAV fits and the state does
    // not.
    auto result = sv::test::runWithFileSizeLimit (SORVANE_RENDER_PATH, arguments, (wavBytes + stateBytes) / 2);
    EXPECT_EQ (result.status, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("cannot write host state")) << result.err;
    EXPECT_EQ (state.loadFileAsString(), "previous state");
    EXPECT_TRUE (scratch.getChildFile ("out.wav").existsAsFile()); // the WAV fitted
    EXPECT_EQ (strayFiles (scratch, { "keep.state", "out.wav" }), juce::StringArray());
}

TEST (RenderTool, AnInterruptedRenderLeavesNoPartialFile)
{
    // Ten minutes of tail takes several seconds to render; the interrupt comes
    // as soon as the temporary file exists.
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto scratch = sv::test::freshFolder();
    auto wav = scratch.getChildFile ("out.wav");
    // The strings must stay alive until posix_spawn returns, since argv points into them.
    std::vector<std::string> strings { SORVANE_RENDER_PATH, "--tail", "600", midi.getFullPathName().toStdString(),
                                       wav.getFullPathName().toStdString() };
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    // Sends the child's stderr to /dev/null so the tool's interrupt message does not clutter the
    // output; stdout is inherited.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init (&quiet);
    posix_spawn_file_actions_addopen (&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&quiet);
    ASSERT_EQ (spawned, 0);

    const auto started = std::chrono::steady_clock::now();
    // Polls every 5 ms for the temporary file, for up to 10 s; the signal is sent even if none
    // appeared.
    while (scratch.getNumberOfChildFiles (juce::File::findFiles, "*.tmp") == 0 && secondsSince (started) < 10.0)
        juce::Thread::sleep (5);
    ::kill (pid, SIGINT);
    int raw = 0;
    ASSERT_EQ (::waitpid (pid, &raw, 0), pid);

    // WIFEXITED and not WIFSIGNALED: the tool must catch SIGINT, remove its temporary file and
    // exit on its own with the shell convention 128 + 2 = 130.
    ASSERT_TRUE (WIFEXITED (raw));
    EXPECT_EQ (WEXITSTATUS (raw), 128 + SIGINT);
    EXPECT_FALSE (wav.exists());
    EXPECT_EQ (strayFiles (scratch, {}), juce::StringArray());
}

//==============================================================================
// Controller scripts

namespace
{
// Space-separated hex for a sysex of count bytes in all: F0, then count - 2 bytes of 01, then F7.
// hexBytes (1024) is the longest accepted, and hexBytes (1025) is one byte too many.
juce::String hexBytes (int count)
{
    juce::StringArray bytes;
    bytes.add ("F0");
    for (int i = 0; i < count - 2; ++i)
        bytes.add ("01");
    bytes.add ("F7");
    return bytes.joinIntoString (" ");
}

/** The example script the README shows under the line firstLine, up to the end of its code block. */
juce::String readmeExample (const juce::String& firstLine)
{
    // SORVANE_SOURCE_DIR comes from the build. A missing README or line yields an empty string,
    // and the caller's contains check then fails.
    const auto readme = juce::File (SORVANE_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    const auto from = readme.indexOf (firstLine);
    if (from < 0)
        return {};
    // Returns the text from the first line up to the next ``` fence, or to the end if there is
    // none.
    return readme.substring (from).upToFirstOccurrenceOf ("```", false, false);
}

/** A host state written by --state-out, as the instrument's XML. */
std::unique_ptr<juce::XmlElement> readState (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    // Returns nullptr for a missing file or for a block that getXmlFromBinary cannot read.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

/** Every parameter's value in a host state, by id. */
std::map<juce::String, double> parametersOf (const juce::XmlElement& state)
{
    std::map<juce::String, double> values;
    // Looks one level down: every PARAM child of every child of the root; a repeated id keeps its
    // last value.
    for (const auto* tree : state.getChildIterator())
        for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

/** No lit pixel: an OLED screen with nothing drawn on it. */
bool isDark (const juce::Image& picture)
{
    // A pixel counts as lit above half brightness, the same threshold litAt uses.
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getBrightness() > 0.5f)
                return false;
    return true;
}

// Returns an empty block when the file cannot be read.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

// One fourth script line with either the bytes it must yield or, when expectedBytes is empty, the
// fragment its refusal must contain.
struct ScriptLineCase
{
    const char* name;
    std::string line; // the fourth line, after a message at 1 s, a comment and a blank line
    std::vector<std::uint8_t> expectedBytes; // empty: the line is refused
    const char* expectedProblem = "";
};

void PrintTo (const ScriptLineCase& c, std::ostream* os) { *os << c.name; }

class ControllerScriptLines : public testing::TestWithParam<ScriptLineCase>
{
};

TEST_P (ControllerScriptLines, ReadOrRefusedNamingTheLine)
{
    // A message, a comment and a blank line come first, so a refusal must count them all.
    const auto& c = GetParam();
    // The first line is at 1 s, so a fourth line at 1 s is allowed, while one at 0.5 s is earlier
    // than the line before.
    const auto parsed = sv::render::parseControllerScript ("1 cc 16 127\n   # the menu opens\n\n" + c.line + "\n");
    if (c.expectedBytes.empty())
    {
        // The refused line is reported as 4 because comment and blank lines count too. A refusal
        // yields no messages at all, not even the ones read before it.
        EXPECT_EQ (parsed.badLine, 4);
        EXPECT_TRUE (parsed.problem.contains (c.expectedProblem)) << parsed.problem;
        EXPECT_TRUE (parsed.messages.empty());
        return;
    }
    ASSERT_TRUE (parsed.ok()) << parsed.problem;
    ASSERT_EQ (parsed.messages.size(), 2u);
    // Every cc line gives three bytes: the status 0xBE, then the controller number and the value.
    EXPECT_EQ (parsed.messages[0].bytes, (std::vector<std::uint8_t> { 0xBE, 16, 127 }));
    EXPECT_EQ (parsed.messages[1].bytes, c.expectedBytes);
}

// The cases cover tabs, carriage returns and upper case, sysex at its shortest (F0 F7) and longest
// (1024 bytes), and each way a time, a controller field or a sysex byte is refused.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, ControllerScriptLines,
    testing::Values (
        ScriptLineCase { "ControlChange", "1.25 cc 26 127", { 0xBE, 26, 127 } },
        ScriptLineCase { "SameTimeTabsCarriageReturnAnyCase", "\t1 CC  0 0\r", { 0xBE, 0, 0 } },
        ScriptLineCase { "SysEx", "2 sysex F0 7d 42 56 10 F7", { 0xF0, 0x7D, 0x42, 0x56, 0x10, 0xF7 } },
        ScriptLineCase { "ShortestSysEx", "2 sysex F0 F7", { 0xF0, 0xF7 } },
        ScriptLineCase { "LongestSysEx", "2 sysex " + hexBytes (1024).toStdString(),
                         [] { std::vector<std::uint8_t> b (1024, 1); b.front() = 0xF0; b.back() = 0xF7; return b; }() },
        ScriptLineCase { "UnknownWord", "2 note 60 100", {}, "unknown word \"note\" (expected cc or sysex)" },
        ScriptLineCase { "TimeAlone", "2", {}, "expected cc or sysex" },
        ScriptLineCase { "NegativeTime", "-0.5 cc 16 0", {}, "time \"-0.5\"" },
        ScriptLineCase { "TimeNotANumber", "soon cc 16 0", {}, "time \"soon\"" },
        ScriptLineCase { "InfiniteTime", "inf cc 16 0", {}, "time \"inf\"" },
        ScriptLineCase { "Backwards", "0.5 cc 16 0", {}, "earlier than the line before" },
        ScriptLineCase { "NumberTooHigh", "2 cc 128 0", {}, "controller number \"128\"" },
        ScriptLineCase { "NumberNegative", "2 cc -1 0", {}, "controller number \"-1\"" },
        ScriptLineCase { "ValueTooHigh", "2 cc 16 200", {}, "controller value \"200\"" },
        ScriptLineCase { "ValueNotWhole", "2 cc 16 1.5", {}, "controller value \"1.5\"" },
        ScriptLineCase { "ValueMissing", "2 cc 16", {}, "cc takes a controller number and a value" },
        ScriptLineCase { "ExtraField", "2 cc 16 127 9", {}, "cc takes a controller number and a value" },
        ScriptLineCase { "HexOneDigit", "2 sysex F0 7 F7", {}, "sysex byte \"7\" is not two hex digits" },
        ScriptLineCase { "HexNotHex", "2 sysex F0 GG F7", {}, "sysex byte \"GG\"" },
        ScriptLineCase { "HexRunTogether", "2 sysex F07DF7", {}, "sysex byte \"F07DF7\"" },
        ScriptLineCase { "NoStart", "2 sysex 7D 42 F7", {}, "must begin with F0" },
        ScriptLineCase { "NoEnd", "2 sysex F0 7D 42", {}, "must end with F7" },
        ScriptLineCase { "HighDataByte", "2 sysex F0 7D 80 F7", {}, "sysex byte \"80\" (byte 3) is above 7F" },
        ScriptLineCase { "LoneStart", "2 sysex F0", {}, "F0 first and F7 last" },
        ScriptLineCase { "SysExTooLong", "2 sysex " + hexBytes (1025).toStdString(), {}, "1025 bytes, over the limit of 1024" }),
    [] (const testing::TestParamInfo<ScriptLineCase>& info) { return std::string (info.param.name); });

// Times are kept as written, and several lines may share one time; an empty script parses as ok.
TEST (RenderTool, ControllerScriptSkipsCommentsAndBlankLinesAndKeepsTimes)
{
    const auto parsed = sv::render::parseControllerScript ("# open the menu\n\n0 cc 16 127\n  \t\n0 cc 16 0\n0.35 cc 26 127");
    ASSERT_TRUE (parsed.ok()) << parsed.problem;
    ASSERT_EQ (parsed.messages.size(), 3u);
    EXPECT_EQ (parsed.messages[1].seconds, 0.0);
    EXPECT_EQ (parsed.messages[2].seconds, 0.35);
    EXPECT_TRUE (sv::render::parseControllerScript ("").ok());
}

TEST (RenderTool, ControllerReadmeExampleSavesThePatchAndShowsIt)
{
    // Empties the user patch folder, so the scripted run's saved patch is the only file counted
    // below.
    setUserPatches ({});
    const auto script = readmeExample ("# save-patch.txt");
    ASSERT_TRUE (script.contains ("cc 16 127")) << "the README's example is missing";
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto scriptFile = folder.getChildFile ("save-patch.txt");
    ASSERT_TRUE (scriptFile.replaceWithText (script));
    auto render = [&] (const juce::String& name, const juce::String& extra)
    {
        auto result = runRender ("--tail 0.5 --screens " + quoted (folder.getChildFile (name)) + " --state-out "
                                 + quoted (folder.getChildFile (name + ".state")) + " " + extra + " " + quoted (midi) + " "
                                 + quoted (folder.getChildFile (name + ".wav")));
        EXPECT_EQ (result.status, 0) << name << ": " << result.err;
    };
    // A run without the script must save no patch, which shows that the file found afterwards
    // comes from the script.
    render ("plain", "");
    ASSERT_EQ (sv::PatchLibrary::userFolder().getNumberOfChildFiles (juce::File::findFiles, "*.svpatch"), 0);
    render ("scripted", "--controller " + quoted (scriptFile));

    // The first factory patch, saved under its own name among the user patches.
    const auto saved = sv::PatchLibrary::userFolder().findChildFiles (juce::File::findFiles, false, "*.svpatch");
    ASSERT_EQ (saved.size(), 1);
    auto state = readState (folder.getChildFile ("scripted.state"));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("category"), sv::kUserCategory);
    EXPECT_EQ (state->getStringAttribute ("userFile"), saved[0].getFullPathName());
    // The saved patch keeps the name that the plain run started with.
    EXPECT_EQ (state->getStringAttribute ("patchName"), readState (folder.getChildFile ("plain.state"))->getStringAttribute ("patchName"));

    // The category and patch screens show the user patch; the main screen
    // shows the SAVED message. Only that the pictures changed is checked
    // here, not their drawing. A main screen that is dark in both renders is
    // one not drawn yet, and shows nothing to compare.
    for (auto* screen : { "screen-13.png", "screen-14.png", "screen-15.png" })
    {
        const auto scripted = folder.getChildFile ("scripted").getChildFile (screen);
        const auto plain = folder.getChildFile ("plain").getChildFile (screen);
        const auto picture = juce::ImageFileFormat::loadFrom (scripted);
        ASSERT_TRUE (picture.isValid()) << screen;
        // Compares the raw PNG bytes of the same screen from the two runs.
        const bool changed = fileBytes (scripted) != fileBytes (plain);
        EXPECT_TRUE (changed || (juce::String (screen) == "screen-15.png" && isDark (picture))) << screen;
    }
}

TEST (RenderTool, ControllerPotMoveSetsItsParameter)
{
    // The first page pot (pot 1, controller 71): its first position is only
    // recorded, the second meets the value at the top of the travel (the
    // scaling takeover), the third sets the value.
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto scriptFile = folder.getChildFile ("pot.txt");
    // Three moves of controller 71 at 0.1, 0.2 and 0.3 s, all within the 0.75 s of MIDI.
    ASSERT_TRUE (scriptFile.replaceWithText ("0.1 cc 71 0\n0.2 cc 71 127\n0.3 cc 71 64\n"));
    auto stateAfter = [&] (const juce::String& name, const juce::String& extra)
    {
        auto state = folder.getChildFile (name + ".state");
        auto result = runRender ("--tail 0.1 --state-out " + quoted (state) + " " + extra + " " + quoted (midi) + " "
                                 + quoted (folder.getChildFile (name + ".wav")));
        EXPECT_EQ (result.status, 0) << name << ": " << result.err;
        auto xml = readState (state);
        // An unreadable state gives an empty map, which then fails the size checks below.
        return xml != nullptr ? parametersOf (*xml) : std::map<juce::String, double> {};
    };
    const auto plain = stateAfter ("plain", "");
    const auto moved = stateAfter ("moved", "--controller " + quoted (scriptFile));
    // Both states must list all kNumParams parameters, so the comparison covers each one.
    ASSERT_EQ (plain.size(), (size_t) sv::kNumParams);
    ASSERT_EQ (moved.size(), plain.size());

    std::vector<juce::String> changed;
    for (const auto& [id, value] : plain)
        if (moved.at (id) != value)
            changed.push_back (id);
    // Exactly one parameter may differ, the one that pot 1 drives, whichever it is.
    ASSERT_EQ (changed.size(), 1u);
    const auto& info = sv::params()[(size_t) sv::indexOfId (changed[0].toStdString())];
    // The expected value is 64/127 of the travel passed through fromNorm and sanitise, within 0.1
    // % of the parameter's range.
    EXPECT_NEAR (moved.at (changed[0]), sv::sanitise (info, sv::fromNorm (info, 64.0f / 127.0f)),
                 1.0e-3 * (info.maxValue - info.minValue))
        << changed[0];
}

TEST (RenderTool, ControllerRenderLastsUntilTheLastLinePlusTheTail)
{
    // The MIDI file ends at 0.75 s; a controller line earlier changes nothing.
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // Worked: a line at 5 s plus 0.25 s of tail is 5.25 s, 252000 samples. A line at 0.5 s comes
    // before the MIDI's end at 0.75 s, so the length is 0.75 + 0.25 = 1 s, 48000 samples.
    for (auto [line, seconds] : { std::pair<const char*, double> { "5 sysex F0 7D 42 56 10 F7", 5.25 },
                                  std::pair<const char*, double> { "0.5 cc 16 0", 1.0 } })
    {
        auto scriptFile = folder.getChildFile ("late.txt");
        ASSERT_TRUE (scriptFile.replaceWithText (line));
        auto wav = folder.getChildFile ("late.wav");
        auto result = runRender ("--tail 0.25 --controller " + quoted (scriptFile) + " " + quoted (midi) + " " + quoted (wav));
        ASSERT_EQ (result.status, 0) << line << ": " << result.err;
        EXPECT_EQ (readWav (wav).getNumSamples(), (int) std::lround (seconds * 48000)) << line;
    }
}

// A controller file's content and the fragments its error line must hold; the line must also name
// the file's full path.
struct ScriptFileError
{
    const char* name;
    std::string script; // written as the controller file; "" leaves the file missing
    std::vector<const char*> expectedInMessage;
};

void PrintTo (const ScriptFileError& c, std::ostream* os) { *os << c.name; }

class RenderToolScriptErrors : public testing::TestWithParam<ScriptFileError>
{
};

TEST_P (RenderToolScriptErrors, ExitWithStatusTwoNamingFileAndLine)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    auto scriptFile = folder.getChildFile ("moves.txt");
    // An empty script means no file is written, which gives the missing-file case.
    if (! GetParam().script.empty())
    {
        ASSERT_TRUE (scriptFile.replaceWithData (GetParam().script.data(), GetParam().script.size()));
    }
    auto wav = folder.getChildFile ("never.wav");

    auto result = runRender ("--controller " + quoted (scriptFile) + " " + quoted (midi) + " " + quoted (wav));
    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.startsWith ("sorvane-render: ")) << result.err;
    EXPECT_TRUE (result.err.contains (scriptFile.getFullPathName())) << result.err;
    for (auto* expected : GetParam().expectedInMessage)
        EXPECT_TRUE (result.err.contains (expected)) << "missing \"" << expected << "\" in: " << result.err;
    EXPECT_FALSE (wav.exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
}

// Line numbers in the messages count comment and blank lines; the oversized file is all #
// characters, so only its size can refuse it.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolScriptErrors,
    testing::Values (
        ScriptFileError { "UnknownWord", "0 cc 16 127\n0.1 press 16\n", { "line 2", "unknown word \"press\"" } },
        ScriptFileError { "OutOfRange", "# menu\n0 cc 16 128\n", { "line 2", "controller value \"128\"" } },
        ScriptFileError { "Backwards", "1 cc 16 127\n\n0.5 cc 16 0\n", { "line 3", "earlier than the line before" } },
        ScriptFileError { "BadHex", "0 sysex F0 7D 4 F7\n", { "line 1", "sysex byte \"4\"" } },
        ScriptFileError { "Missing", "", { "cannot read controller file", "no such file" } },
        ScriptFileError { "OverOneMiB", std::string ((size_t) sv::render::kMaxScriptBytes + 1, '#'),
                          { "larger than 1 MiB" } }),
    [] (const testing::TestParamInfo<ScriptFileError>& info) { return std::string (info.param.name); });

//==============================================================================
// Decoding a captured controller stream

namespace
{
/** A row of one screen with its own pattern, so a row landing elsewhere shows. */
struct SentRow
{
    int screen, row;
    std::array<std::uint8_t, sv::screenstream::kRowBytes> data;
};

// Byte x is x * 37 + screen * 11 + row * 5 + 1, kept to 8 bits. Neighbouring columns, rows and
// screens get different bytes, so a row drawn in the wrong place shows.
SentRow patternedRow (int screen, int row)
{
    SentRow sent { screen, row, {} };
    for (int x = 0; x < sv::screenstream::kRowBytes; ++x)
        sent.data[(size_t) x] = (std::uint8_t) (x * 37 + screen * 11 + row * 5 + 1);
    return sent;
}

/** The messages as bodies without F0 and F7: rows of screens 3 and 15, a
    keep-alive and a foreign message among them, and screen 3's row 1 sent
    twice, the later one counting. */
std::vector<std::vector<std::uint8_t>> capturedBodies (const std::vector<SentRow>& rows)
{
    std::vector<std::vector<std::uint8_t>> bodies;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        std::vector<std::uint8_t> body (sv::screenstream::kRowBodyBytes);
        // packRow fills the body and returns the length it used, and the vector is cut to that
        // length.
        body.resize ((size_t) sv::packRow (rows[i].screen, rows[i].row, rows[i].data.data(), body.data()));
        bodies.push_back (body);
        // A keep-alive body follows the first row and a body of another kind follows the second;
        // both must be skipped.
        if (i == 0)
            bodies.push_back ({ 0x7D, 0x42, 0x56, sv::screenstream::kKeepAliveCommand });
        if (i == 1)
            bodies.push_back ({ 0x43, 0x10, 0x4C, 0x00 });
    }
    return bodies;
}

juce::File writeSyx (const juce::File& file, const std::vector<std::vector<std::uint8_t>>& bodies)
{
    juce::MemoryOutputStream out;
    // Bytes outside any F0 ... F7 pair come before the first message.
    out.writeString ("junk"); // bytes between messages are ignored
    for (const auto& body : bodies)
    {
        out.writeByte ((char) 0xF0);
        out.write (body.data(), body.size());
        out.writeByte ((char) 0xF7);
    }
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// The same bodies as sysex events 10 ticks apart in a type 0 MIDI file; createSysExMessage adds
// the F0 and F7.
juce::File writeSysExMidi (const juce::File& file, const std::vector<std::vector<std::uint8_t>>& bodies)
{
    juce::MidiMessageSequence track;
    double tick = 0.0;
    for (const auto& body : bodies)
        track.addEvent (juce::MidiMessage::createSysExMessage (body.data(), (int) body.size()), tick += 10.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    // Deleting the file first makes the stream write a new file instead of appending.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    midi.writeTo (stream, 0);
    return file;
}

// Pictures are drawn four times larger; sampling at 4x + 1 reads inside the block that pixel (x,
// y) became.
bool litAt (const juce::Image& picture, int x, int y)
{
    return picture.getPixelAt (x * 4 + 1, y * 4 + 1).getBrightness() > 0.5f;
}
} // namespace

TEST (RenderTool, DecodeRowsShowsTheRowsReceivedFromSyxAndMidiAlike)
{
    // Screen 3's row 1 is sent twice with different data, so the picture shows which send won.
    std::vector<SentRow> rows { patternedRow (3, 1), patternedRow (15, 6), patternedRow (3, 3), patternedRow (3, 1) };
    rows.back().data[0] = 0xFF; // the repeat differs from the first send
    const auto bodies = capturedBodies (rows);
    auto folder = sv::test::freshFolder();
    auto syx = writeSyx (folder.getChildFile ("capture.syx"), bodies);
    auto mid = writeSysExMidi (folder.getChildFile ("capture.mid"), bodies);

    auto fromSyx = runRender ("--decode-rows " + quoted (syx) + " " + quoted (folder.getChildFile ("syx")));
    ASSERT_EQ (fromSyx.status, 0) << fromSyx.err;
    // The four row messages count as display rows; the keep-alive and the foreign body are the two
    // skipped.
    EXPECT_EQ (fromSyx.out, "4 display rows, 2 other messages skipped\n");
    auto fromMidi = runRender ("--decode-rows " + quoted (mid) + " " + quoted (folder.getChildFile ("mid")));
    ASSERT_EQ (fromMidi.status, 0) << fromMidi.err;

    // The last send of each row wins; every other pixel of every screen is dark.
    std::map<std::pair<int, int>, const SentRow*> latest;
    // The map keeps the last send of each screen and row, the bytes the pictures must show.
    for (const auto& sent : rows)
        latest[{ sent.screen, sent.row }] = &sent;
    for (int screen = 0; screen < sv::screenstream::kNumScreens; ++screen)
    {
        const auto name = "screen-" + juce::String (screen).paddedLeft ('0', 2) + ".png";
        const auto syxFile = folder.getChildFile ("syx").getChildFile (name);
        const auto picture = juce::ImageFileFormat::loadFrom (syxFile);
        ASSERT_TRUE (picture.isValid()) << name;
        // rowsOf gives a screen's number of rows, each eight pixels high, and the PNG is four
        // times that height.
        const int height = sv::screenstream::rowsOf (screen) * 8;
        ASSERT_EQ (picture.getHeight(), height * 4) << name;
        EXPECT_EQ (fileBytes (syxFile), fileBytes (folder.getChildFile ("mid").getChildFile (name))) << name;
        for (int y = 0; y < height; ++y)
        {
            const auto found = latest.find ({ screen, y / 8 });
            for (int x = 0; x < sv::OledCanvas::kWidth; ++x)
            {
                // Bit y % 8 of the row's byte at column x is pixel (x, y), with the least
                // significant bit at the top of the row.
                const bool expected = found != latest.end() && ((found->second->data[(size_t) x] >> (y % 8)) & 1) != 0;
                ASSERT_EQ (litAt (picture, x, y), expected) << name << " pixel " << x << "," << y;
            }
        }
    }
}

// A bad input for decoding: its file name, its content as raw bytes (nullptr for no file), and the
// expected message fragment.
struct BadRowStream
{
    const char* name;
    const char* fileName;
    const char* content; // nullptr: the file is not there
    const char* expectedInMessage;
};

void PrintTo (const BadRowStream& c, std::ostream* os) { *os << c.name; }

class RenderToolDecodeErrors : public testing::TestWithParam<BadRowStream>
{
};

TEST_P (RenderToolDecodeErrors, ExitWithStatusTwoAndOneLineAndNoPictures)
{
    auto folder = sv::test::freshFolder();
    auto input = folder.getChildFile (GetParam().fileName);
    if (GetParam().content != nullptr)
        input.replaceWithData (GetParam().content, std::strlen (GetParam().content)); // raw bytes, not text
    auto screens = folder.getChildFile ("screens");

    auto result = runRender ("--decode-rows " + quoted (input) + " " + quoted (screens));

    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().expectedInMessage)) << result.err;
    // A refused decode must not create the screens folder.
    EXPECT_FALSE (screens.exists());
}

// In the cut stream the first message fills bytes 0 to 5, so the second F0 is byte 6, and no F7
// follows it.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolDecodeErrors,
    testing::Values (BadRowStream { "MissingFile", "absent.syx", nullptr, "no such file" },
                     BadRowStream { "UnterminatedSysEx", "cut.syx", "\xF0\x7D\x42\x56\x02\xF7\xF0\x7D\x42",
                                    "F0 at byte 6 has no F7" },
                     BadRowStream { "GarbageMidi", "garbage.mid", "this is not a MIDI file",
                                    "not a valid standard MIDI file" }),
    [] (const testing::TestParamInfo<BadRowStream>& info) { return std::string (info.param.name); });

//==============================================================================
// Capturing the controller stream

TEST (RenderTool, ControllerOutDecodesToTheScreensTheRenderLeaves)
{
    auto folder = sv::test::freshFolder();
    auto midi = writeShortMidi (folder);
    // --controller-out writes the sysex messages the controller stream sent as a type 0 MIDI file
    // at this path.
    auto capture = folder.getChildFile ("controller.mid");
    // 3.75 s: the stream sends at most 100 rows a second, and a full set of
    // screens is 68 rows, so everything has gone out long before the end.
    auto rendered = runRender ("--tail 3 --controller-out " + quoted (capture) + " --screens "
                               + quoted (folder.getChildFile ("rendered")) + " " + quoted (midi) + " "
                               + quoted (folder.getChildFile ("out.wav")));
    ASSERT_EQ (rendered.status, 0) << rendered.err;
    // Decoding the captured stream must rebuild each screen's PNG, byte for byte, as --screens
    // left it.
    auto decoded = runRender ("--decode-rows " + quoted (capture) + " " + quoted (folder.getChildFile ("decoded")));
    ASSERT_EQ (decoded.status, 0) << decoded.err;

    for (int screen = 0; screen < sv::screenstream::kNumScreens; ++screen)
    {
        const auto name = "screen-" + juce::String (screen).paddedLeft ('0', 2) + ".png";
        const auto expected = fileBytes (folder.getChildFile ("rendered").getChildFile (name));
        ASSERT_GT (expected.getSize(), 0u) << name;
        EXPECT_EQ (fileBytes (folder.getChildFile ("decoded").getChildFile (name)), expected) << name;
    }

    // Type 0 ("MThd", length 6, format 0, one track, 960 ticks a quarter note).
    const auto bytes = fileBytes (capture);
    ASSERT_GT (bytes.getSize(), 14u);
    const std::uint8_t header[] { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0 };
    EXPECT_EQ (std::memcmp (bytes.getData(), header, sizeof (header)), 0);

    juce::MidiFile file;
    juce::MemoryInputStream in (bytes, false);
    ASSERT_TRUE (file.readFrom (in));
    // Converts timestamps to seconds using the file's own tick rate and tempo.
    file.convertTimestampTicksToSeconds();
    std::vector<double> sysExTimes, keepAliveTimes;
    const std::uint8_t keepAlive[] { 0xF0, 0x7D, 0x42, 0x56, 0x02, 0xF7 };
    for (const auto* holder : *file.getTrack (0))
    {
        const auto& m = holder->message;
        if (! m.isSysEx())
            continue;
        sysExTimes.push_back (m.getTimeStamp());
        // Only messages whose whole byte string equals the keep-alive are counted.
        if (m.getRawDataSize() == (int) sizeof (keepAlive) && std::memcmp (m.getRawData(), keepAlive, sizeof (keepAlive)) == 0)
            keepAliveTimes.push_back (m.getTimeStamp());
    }
    ASSERT_FALSE (sysExTimes.empty());
    EXPECT_EQ (sysExTimes.front(), 0.0); // owned from the first sample
    EXPECT_LE (sysExTimes.back(), 3.75 + 1.0e-3);
    // One a second, on the first cycle at or after each second (cycles are at most 10 ms apart).
    ASSERT_EQ (keepAliveTimes.size(), 4u);
    // Gaps between keep-alives must be at least a second, and at most one 10 ms cycle late plus a
    // millisecond of tolerance.
    for (size_t i = 1; i < keepAliveTimes.size(); ++i)
    {
        EXPECT_GE (keepAliveTimes[i] - keepAliveTimes[i - 1], 1.0 - 1.0e-3) << i;
        EXPECT_LE (keepAliveTimes[i] - keepAliveTimes[i - 1], 1.011) << i;
    }
}

//==============================================================================
// Pictures of the editor

namespace
{
// The four editor pictures and their pixel sizes at scale 1.
const struct
{
    const char* name;
    int width, height;
} kEditorShots[] { { "stage-sunset.png", 940, 216 },
                   { "stage-parts.png", 500, 216 },
                   { "browser.png", 1440, 920 },
                   { "editor.png", 1440, 920 } };
} // namespace

TEST (RenderTool, EditorShotsAreTheSameOnEveryRunFollowTheSoundAndLeaveTheSettingsAlone)
{
    // A user who keeps a larger window and the keyboard shown: the pictures
    // are still at scale 1, and closing the editor must not store its scale.
    const auto settings = sv::settings::defaultFile();
    // Stores a scale of 1.25 and a visible keyboard first; the pictures must still have the listed
    // sizes, and the settings file must be unchanged afterwards.
    ASSERT_TRUE (sv::settings::write (settings, "editorScale", "1.250"));
    ASSERT_TRUE (sv::settings::write (settings, "keysVisible", "1"));
    const auto settingsBefore = fileBytes (settings);

    auto folder = sv::test::freshFolder();
    // Each call writes into its own folder and must print nothing to stderr.
    auto shots = [&] (const char* name, const juce::String& options)
    {
        auto result = runRender ("--editor-shots " + quoted (folder.getChildFile (name)) + options);
        EXPECT_EQ (result.status, 0) << result.err;
        EXPECT_EQ (result.err, "");
        return folder.getChildFile (name);
    };
    const auto first = shots ("first", "");
    const auto again = shots ("again", "");
    // Program 32 in layer mode with the lower part in focus must change every picture.
    const auto organ = shots ("organ", " --program 32 --set kb_mode=1 --focus lower"); // a drawbar organ, layered

    juce::StringArray names;
    for (const auto& shot : kEditorShots)
        names.add (shot.name);
    EXPECT_EQ (strayFiles (first, names), juce::StringArray()); // and no temporary file left
    for (const auto& shot : kEditorShots)
    {
        const auto picture = juce::ImageFileFormat::loadFrom (first.getChildFile (shot.name));
        ASSERT_TRUE (picture.isValid()) << shot.name;
        EXPECT_EQ (picture.getWidth(), shot.width) << shot.name;
        EXPECT_EQ (picture.getHeight(), shot.height) << shot.name;
        // Two identical runs must give identical bytes, so nothing in the pictures varies from run
        // to run.
        EXPECT_TRUE (fileBytes (again.getChildFile (shot.name)) == fileBytes (first.getChildFile (shot.name)))
            << shot.name << " differs between two runs";
        EXPECT_FALSE (fileBytes (organ.getChildFile (shot.name)) == fileBytes (first.getChildFile (shot.name)))
            << shot.name << " does not show the sound asked for";
    }
    EXPECT_TRUE (fileBytes (settings) == settingsBefore);
}

// A 200 kB file limit lets the smaller pictures through but stops editor.png; the earlier file
// must keep its text, and no temporary may remain.
TEST (RenderTool, AFullDiskLeavesAnEarlierEditorPictureAsItWas)
{
    auto folder = sv::test::freshFolder();
    const auto picture = folder.getChildFile ("editor.png");
    ASSERT_TRUE (picture.replaceWithText ("an earlier picture"));

    // The whole window's picture is far above 200 kB; the stage's are below it.
    auto result = sv::test::runWithFileSizeLimit (SORVANE_RENDER_PATH, { "--editor-shots", folder.getFullPathName() },
                                                  200 * 1024);
    EXPECT_EQ (result.status, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("cannot write " + picture.getFullPathName())) << result.err;
    EXPECT_EQ (picture.loadFileAsString(), "an earlier picture");
    EXPECT_EQ (strayFiles (folder, { "editor.png", "stage-sunset.png", "stage-parts.png", "browser.png" }),
               juce::StringArray());
}

struct BadShots
{
    const char* name;
    const char* arguments; // {dir} is the pictures' folder, {file} an existing plain file
    const char* expectedInMessage;
};

void PrintTo (const BadShots& c, std::ostream* os) { *os << c.name; }

class RenderToolShotErrors : public testing::TestWithParam<BadShots>
{
};

// A refused shots run exits 2 with one line, creates no shots folder, and leaves only plain.txt in
// the folder.
TEST_P (RenderToolShotErrors, ExitWithStatusTwoAndOneLineAndNoFolder)
{
    auto folder = sv::test::freshFolder();
    auto plain = folder.getChildFile ("plain.txt");
    plain.replaceWithText ("not a folder");
    auto dir = folder.getChildFile ("shots");
    auto result = runRender (juce::String (GetParam().arguments).replace ("{dir}", quoted (dir)).replace ("{file}", quoted (plain)));

    EXPECT_EQ (result.status, 2);
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trimEnd()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains (GetParam().expectedInMessage)) << result.err;
    EXPECT_FALSE (dir.exists());
    EXPECT_EQ (strayFiles (folder, { "plain.txt" }), juce::StringArray());
}

// Options that change nothing in a mode that renders no audio are refused as well, such as --tail
// with --editor-shots or --patch with --decode-rows.
INSTANTIATE_TEST_SUITE_P (
    RenderTool, RenderToolShotErrors,
    testing::Values (BadShots { "FolderUnderAFile", "--editor-shots {file}/shots", "plain.txt is a file" },
                     BadShots { "FolderIsAFile", "--editor-shots {file}", "plain.txt is a file" },
                     BadShots { "WithAMidiFile", "--editor-shots {dir} {file}", "takes no MIDI or WAV file" },
                     BadShots { "MissingState", "--editor-shots {dir} --state-in /nonexistent/state", "/nonexistent/state" },
                     BadShots { "UnknownPatch", "--editor-shots {dir} --patch 'No Such Sound'", "No Such Sound" },
                     BadShots { "EmptyFolderName", "--editor-shots ''",
                                "invalid value for --editor-shots: \"\" (expected a folder)" },
                     // Options the modes that render nothing would ignore.
                     BadShots { "TailBesideShots", "--editor-shots {dir} --tail 2", "--tail has no effect with --editor-shots" },
                     BadShots { "ScreensBesideShots", "--screens {dir} --editor-shots {dir}",
                                "--screens has no effect with --editor-shots" },
                     BadShots { "ControllerOutBesideDecoding", "--decode-rows {file} {dir} --controller-out {dir}.mid",
                                "--controller-out has no effect with --decode-rows" },
                     BadShots { "PatchBesideDecoding", "--patch 'Key Largo' --decode-rows {file} {dir}",
                                "--patch has no effect with --decode-rows" }),
    [] (const testing::TestParamInfo<BadShots>& info) { return std::string (info.param.name); });
