#pragma once

// The per-user settings file shared by every instance: quality, takeover mode
// and the editor's preferences, one attribute each on a single XML element.
// Every owner of an attribute writes it with the same read-modify-write, so
// writing one attribute never loses the others.

#include <optional>

#include <juce_core/juce_core.h>

namespace sv::settings
{

/** <application data>/Application Support/Ferncastle Studio/Sorvane/settings.xml */
juce::File defaultFile();

/** The attribute's text, or nothing when the file, its element or the attribute is missing. */
std::optional<juce::String> read (const juce::File& file, const juce::String& attribute);

/** Sets one attribute, keeping every other attribute and the element's own tag.
    Returns false when the file could not be written. */
bool write (const juce::File& file, const juce::String& attribute, const juce::String& value);

/** "highQuality": true unless the first non-blank character says otherwise. */
bool readHighQuality (const juce::File& file);

/** "takeover": 0..2, 1 when absent, an empty value reads as 0. */
int readTakeover (const juce::File& file);

} // namespace sv::settings
