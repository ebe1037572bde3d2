// sorvane-render: renders a standard MIDI file through the instrument exactly
// as a host would (prepareToPlay, then processBlock block by block with the
// MIDI at its sample positions) and writes the output bus to a 32-bit float WAV.

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "ControllerCapture.h"
#include "ControllerScript.h"
#include "EditorShots.h"
#include "Options.h"
#include "PatchSelection.h"
#include "PluginProcessor.h"
#include "RenderSession.h"
#include "surface/Surface.h"
#include "RowDecoder.h"
#include "ScreenShots.h"

namespace
{
constexpr int kExitBadInput = 2;
constexpr int kExitFailure = 1;
// A display reached only through a local socket that no X server creates.
constexpr const char* kNoDisplay = "unix:65535";

/** One line on stderr. Bad input (status 2) ends with the one pointer to the usage. */
int fail (const juce::String& message, int status = kExitBadInput)
{
    const auto line = status == kExitBadInput ? message + " (see --help)" : message;
    std::fprintf (stderr, "sorvane-render: %s\n", line.toRawUTF8());
    return status;
}

const char* kindName (sv::ParamKind kind)
{
    switch (kind)
    {
        case sv::ParamKind::Continuous: return "continuous";
        case sv::ParamKind::Choice: return "choice";
        case sv::ParamKind::Toggle: return "toggle";
        case sv::ParamKind::Integer: return "integer";
    }
    return "?";
}

const char* unitName (sv::Unit unit)
{
    static const char* const names[] = { "none", "percent", "bipolar-percent", "hertz", "seconds", "semitones",
                                         "cents", "decibels", "pan", "octaves", "number", "note", "drawbar" };
    return names[(int) unit];
}

void listParams()
{
    const auto& rows = sv::params();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        std::printf ("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", (int) i, r.id.c_str(), r.name.c_str(), r.shortName.c_str(),
                     juce::String (r.minValue).toRawUTF8(), juce::String (r.maxValue).toRawUTF8(),
                     juce::String (r.defaultValue).toRawUTF8(), kindName (r.kind), unitName (r.unit),
                     sv::render::choiceNames (r).joinIntoString ("|").toRawUTF8());
    }
}

/** The signal that asked a render to stop (SIGINT, SIGTERM, SIGHUP), or 0. The
    render then ends at the next block and its temporary file is removed,
    rather than a long render's partial output being left beside the target. */
volatile std::sig_atomic_t stopSignal = 0;

void stopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = [] (int signalNumber) { stopSignal = signalNumber; };
    sigemptyset (&action.sa_mask);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}

/** A progress bar on stderr, shown only on a terminal and only once a render takes over a second. */
class Progress
{
public:
    Progress() : enabled (isatty (STDERR_FILENO) != 0), start (std::chrono::steady_clock::now()) {}

    void update (double fraction)
    {
        if (! enabled)
            return;
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (elapsed < 1.0)
            return;
        const int percent = (int) std::floor (fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 30 / 100;
        std::fprintf (stderr, "\r[%.*s%.*s] %3d%%", filled, "##############################", 30 - filled,
                      "                              ", percent);
        std::fflush (stderr);
        shown = true;
    }

    void finish()
    {
        if (shown)
            std::fprintf (stderr, "\n");
    }

private:
    bool enabled;
    std::chrono::steady_clock::time_point start;
    int lastPercent = -1;
    bool shown = false;
};
/** --decode-rows: the whole file is read and checked before the folder is touched. */
int decodeRowStream (const sv::render::Options& options)
{
    juce::String error;
    std::vector<juce::MemoryBlock> bodies;
    if (! sv::render::readRowStream (options.rowStream, bodies, error))
        return fail (error);
    const auto decoded = sv::render::decodeRows (bodies);
    std::vector<const sv::OledCanvas*> screens;
    for (const auto& canvas : decoded.screens)
        screens.push_back (&canvas);
    if (! sv::render::writeCanvases (screens, options.screensFolder, error))
        return fail (error, kExitFailure);
    std::printf ("%d display rows, %d other messages skipped\n", decoded.rows, decoded.skipped);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    auto options = sv::render::parseOptions (args, error);
    if (! options.has_value())
        return fail (error);
    if (options->help)
    {
        std::printf ("%s", sv::render::usageText().toRawUTF8());
        return 0;
    }
    if (options->listParams)
    {
        listParams();
        return 0;
    }

    // The editor's pictures are drawn by the framework's software renderer
    // and need no display server. The framework opens one all the same as
    // soon as the editor asks for the screens (":0" when DISPLAY is unset)
    // and ends the program if that server goes away, so the pictures are
    // taken under a display name that never connects.
    if (options->editorShotsFolder != juce::File())
        setenv ("DISPLAY", kNoDisplay, 1);

    juce::ScopedJuceInitialiser_GUI framework;

    if (options->listPatches)
    {
        std::printf ("%s", sv::render::patchListText().toRawUTF8());
        return 0;
    }
    if (options->rowStream != juce::File())
        return decodeRowStream (*options);

    auto patch = sv::render::resolvePatch (*options, error);
    if (! patch.has_value())
        return fail (error);

    if (options->editorShotsFolder != juce::File())
    {
        switch (sv::render::writeEditorShots (*options, *patch, error))
        {
            case sv::render::Outcome::done: return 0;
            case sv::render::Outcome::failed: return fail (error, kExitFailure);
            default: return fail (error);
        }
    }

    sv::render::MidiEvents events;
    if (! sv::render::readMidiFile (options->input, options->sampleRate, events, error))
        return fail (error);
    if (options->controllerScript != juce::File())
    {
        sv::render::ControllerMessages script;
        if (! sv::render::readControllerScript (options->controllerScript, script, error))
            return fail (error);
        sv::render::addControllerMessages (script, options->sampleRate, events);
    }
    if (! sv::render::checkLength (*options, events, error))
        return fail (error);

    // Every file the render writes is checked before it starts rather than
    // after it has run for minutes.
    for (const auto* target : { &options->output, &options->stateOut, &options->controllerOut })
        if (*target != juce::File() && ! sv::render::checkWritable (*target, error))
            return fail (error);

    std::optional<sv::render::ControllerCapture> capture; // outlives the processor, whose surface streams into it
    SorvaneProcessor processor;
    if (options->stateIn != juce::File() && ! sv::render::restoreState (processor, options->stateIn, error))
        return fail (error);
    sv::render::applyPatch (processor, *patch); // before the --set values, which render() applies
    if (options->controllerOut != juce::File())
    {
        capture.emplace (processor.surfaceClock());
        processor.streamControllerTo (&*capture);
    }
    Progress progress;
    sv::render::Result result;
    stopOnSignals();
    const auto outcome = sv::render::render (
        processor, *options, events, result,
        [&progress] (double fraction)
        {
            progress.update (fraction);
            return stopSignal == 0;
        },
        error);
    progress.finish();
    switch (outcome)
    {
        case sv::render::Outcome::done: break;
        case sv::render::Outcome::badInput: return fail (error);
        case sv::render::Outcome::failed: return fail (error, kExitFailure);
        case sv::render::Outcome::interrupted: fail (error); return 128 + (int) stopSignal;
    }

    if (options->stateOut != juce::File() && ! sv::render::saveState (processor, options->stateOut, error))
        return fail (error, kExitFailure);
    if (capture && ! capture->write (options->controllerOut, error))
        return fail (error, kExitFailure);

    if (options->screensFolder != juce::File())
    {
        if (options->focus >= 0)
            processor.focus = options->focus;
        const auto& at = options->surface;
        if (at[0] >= 0)
        {
            processor.surface->setPosition (at[0], at[1], juce::jmax (at[2], 0));
        }
        if (! sv::render::writeScreens (processor, options->screensFolder, error))
            return fail (error);
    }

    if (options->stats)
        std::printf ("{\"seconds\": %.6f, \"peak\": %.6f, \"rms\": %.6f, \"realtime_factor\": %.3f, "
                     "\"max_voices\": %d, \"latency_samples\": %d}\n",
                     result.seconds, result.peak, result.rms, result.realtimeFactor, result.maxVoices,
                     result.latencySamples);
    return 0;
}
