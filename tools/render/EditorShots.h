#pragma once

// Pictures of the editor window for a starting sound, drawn by the framework's
// software renderer without a display server: for documentation and for
// looking at a patch's stage without opening the instrument.

#include <juce_core/juce_core.h>

#include "Options.h"
#include "PatchSelection.h"
#include "RenderSession.h"

namespace sv::render
{

/** Sets up the instrument as the options ask (--state-in, the patch choice,
    --set, --focus, --surface), opens the editor at scale 1, lets its stage
    settle on fixed steps, and writes into options.editorShotsFolder (created
    when missing) stage-sunset.png, stage-parts.png, browser.png and
    editor.png, each through a temporary file and a rename. The pictures are
    the same on every run. The user's settings file is neither read by the
    editor nor written.
    badInput: a bad state file or a folder that cannot be made, nothing
    written; failed: a picture could not be written. */
Outcome writeEditorShots (const Options& options, const PatchChoice& patch, juce::String& error);

} // namespace sv::render
