#pragma once

// Command-line options of sorvane-render and their parsing.

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "model/Params.h"

namespace sv::render
{

struct Options
{
    juce::File input, output;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool highQuality = true;
    std::vector<std::pair<int, float>> sets; // row index, value in the row's unit, in order
    bool clamp = false; // --clamp: a --set value outside its row's range takes the nearest end instead of an error
    double tailSeconds = 3.0;
    // --max-length: the longest render accepted (last MIDI event plus tail). A
    // stray delta time in a MIDI file can mean hours of audio; a render that
    // long is refused unless asked for.
    double maxLengthSeconds = 3600.0;
    double bpm = 120.0;
    int channels = 2;
    bool stats = false;
    bool listParams = false;
    bool help = false;
    // The sound to start from (at most one of the three; applied before `sets`).
    juce::String patchName; // --patch: a factory or user patch by name, case-blind
    int program = -1;       // --program: a host program number
    juce::File patchFile;   // --patch-file: a ".svpatch" file
    bool listPatches = false;
    // --screens: after the render, pictures of the sixteen OLED screens go into this folder.
    juce::File screensFolder;
    // --editor-shots: no render; pictures of the editor for the starting sound go into this folder.
    juce::File editorShotsFolder;
    juce::File stateIn;  // --state-in: a host state blob restored before the patch options
    juce::File stateOut; // --state-out: the host state after the render
    // --controller: a script of controller messages played into the host's
    // MIDI stream; the render then also runs the surface and the processor's
    // timer on its own clock.
    juce::File controllerScript;
    // --controller-out: the SysEx the instrument sends its controller during
    // the render, as a type-0 MIDI file; runs the surface's clock as
    // --controller does.
    juce::File controllerOut;
    // --decode-rows: no render; the screens a captured controller stream leaves
    // (the stream's file here, the pictures' folder in screensFolder).
    juce::File rowStream;
    int focus = -1;                      // --focus: 0 upper, 1 lower; -1 keeps the patch's
    std::array<int, 3> surface { -1, -1, -1 }; // --surface: section, page, play page; -1 keeps the start
};

/** Parses argv; on failure returns nothing and sets error to one line naming the problem. */
std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error);

juce::String usageText();

/** The names --set accepts for a row's values, in value order from its
    minimum: a choice's options, OFF and ON for a switch; none for numbers. */
juce::StringArray choiceNames (const ParamInfo& row);

} // namespace sv::render
