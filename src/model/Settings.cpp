#include "model/Settings.h"

namespace sv::settings
{

namespace
{
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
    {
        if (! file.existsAsFile())
            return nullptr;
        return juce::XmlDocument::parse (file);
    }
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

    // writeTo goes through a temporary sibling and a move, so a crash or a
    // full disk mid-write never leaves a truncated settings file behind.
    return element->writeTo (file);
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
    return juce::jlimit (0, 2, text->getIntValue());
}

} // namespace sv::settings
