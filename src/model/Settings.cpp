#include "model/Settings.h"

#include "model/AtomicFile.h"
#include "model/NumberText.h"
#include "model/XmlReading.h"

namespace sv::settings
{

namespace
{
    /** A damaged, hostile or huge settings file reads as no settings: the
        defaults apply and the file is left where it is. */
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file) { return xml::parseFile (file); }
} // namespace

juce::File defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Ferncastle Studio")
        .getChildFile ("Sorvane")
        .getChildFile ("settings.xml");
}

std::optional<juce::String> read (const juce::File& file, const juce::String& attribute)
{
    auto element = parse (file);
    if (element == nullptr || ! element->hasAttribute (attribute))
        return std::nullopt;
    return element->getStringAttribute (attribute);
}

bool write (const juce::File& file, const juce::String& attribute, const juce::String& value)
{
    auto element = parse (file);
    if (element == nullptr)
        element = std::make_unique<juce::XmlElement> ("SorvaneSettings");

    element->setAttribute (attribute, value);

    // Never replace a folder that happens to carry the settings file's name.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // Through a temporary sibling and a rename, so a crash or a full disk
    // mid-write never leaves a truncated settings file behind.
    return writeXmlAtomically (file, *element);
}

bool readHighQuality (const juce::File& file)
{
    auto text = read (file, "highQuality");
    if (! text.has_value())
        return true;

    auto trimmed = text->trimStart();
    if (trimmed.isEmpty())
        return false;
    return juce::String ("1tTyY").containsChar (trimmed[0]);
}

int readTakeover (const juce::File& file)
{
    auto text = read (file, "takeover");
    if (! text.has_value())
        return 1;
    return juce::jlimit (0, 2, parseInteger (*text));
}

} // namespace sv::settings
