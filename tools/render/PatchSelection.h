#pragma once

// The sound a render starts from: a factory or user patch by name, a host
// program number, or a ".svpatch" file; resolved before rendering so that a
// bad choice fails with one line and nothing rendered.

#include <optional>

#include <juce_core/juce_core.h>

#include "Options.h"
#include "model/Patch.h"

class SorvaneProcessor;

namespace sv::render
{

struct PatchChoice
{
    enum class Source
    {
        none,    // no patch option: the processor's own start-up sound
        library, // (category, index) in the patch library
        file     // `patch` read from a file
    };

    Source source = Source::none;
    int category = 0;
    int index = 0;
    Patch patch;
};

/** Resolves --patch, --program or --patch-file; on failure sets error to one line. */
std::optional<PatchChoice> resolvePatch (const Options& options, juce::String& error);

/** Loads the choice into the processor (before any --set is applied). */
void applyPatch (SorvaneProcessor& processor, const PatchChoice& choice);

/** One line per patch: program number ("-" for user patches), category name, name; tab-separated. */
juce::String patchListText();

} // namespace sv::render
