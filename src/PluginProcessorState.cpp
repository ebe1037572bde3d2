// Host state: the current sound with the identity of its patch, the part in
// focus and where the control surface stood, wrapped in the framework's
// state block so the standalone application and plug-in hosts restore it.

#include "PluginProcessor.h"

#include <cmath>

#include "model/NumberText.h"
#include "model/PatchLibrary.h"
#include "model/XmlReading.h"
#include "surface/Surface.h"

namespace
{
constexpr int kStateVersion = 1;
const juce::Identifier kStateTag { "SorvaneState" };

/** The framework restores whatever number a stored tree holds, so every value
    goes through the storing rule first: a damaged or hand-edited state can
    never put a NaN or an out-of-range value into a parameter. */
void sanitiseParameterTree (juce::ValueTree& tree)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" };
    for (auto child : tree)
    {
        const int row = sv::indexOfId (child.getProperty (idKey).toString().toStdString());
        if (row < 0 || ! child.hasProperty (valueKey))
            continue;
        const auto& info = sv::params()[(size_t) row];
        const auto text = child.getProperty (valueKey).toString().trim();
        const double parsed = sv::parseNumber (text);
        const bool numeric = text.containsOnly ("0123456789+-.eE") && text.containsAnyOf ("0123456789");
        const float value = numeric && std::isfinite (parsed) ? (float) parsed : info.defaultValue;
        child.setProperty (valueKey, sv::sanitise (info, value), nullptr);
    }
}
int integerAttribute (const juce::XmlElement& xml, const char* name, int fallback)
{
    return xml.hasAttribute (name) ? sv::parseInteger (xml.getStringAttribute (name)) : fallback;
}

/** A restored user file counts only when it is a patch the library lists,
    directly inside the user patch folder: a state names a file by its path,
    and an overwrite save would otherwise write wherever that path points. */
juce::File listedUserFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    if (file.getParentDirectory() != sv::PatchLibrary::userFolder()
        || sv::PatchLibrary::get().userIndexOfFile (file) < 0)
        return {};
    return file;
}
} // namespace

void SorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto patch = current();

    juce::XmlElement xml (kStateTag);
    xml.setAttribute ("version", kStateVersion);
    xml.setAttribute ("patchName", patch.name);
    xml.setAttribute ("category", patch.category);
    xml.setAttribute ("index", patch.index);
    xml.setAttribute ("userFile", patch.file == juce::File() ? juce::String() : patch.file.getFullPathName());
    xml.setAttribute ("focus", focus.load());
    xml.setAttribute ("surface", "section=" + juce::String (surface->section()) + ";page="
                                     + juce::String (surface->page()) + ";play=" + juce::String (surface->playPage()));

    if (auto parameters = apvts.copyState().createXml())
        xml.addChildElement (parameters.release());

    copyXmlToBinary (xml, destData);
}

void SorvaneProcessor::restoreSurfacePosition (const juce::String& text)
{
    int section = surface->section(), page = surface->page(), play = surface->playPage();
    for (const auto& token : juce::StringArray::fromTokens (text, ";", ""))
    {
        const auto key = token.upToFirstOccurrenceOf ("=", false, false).trim();
        const int value = sv::parseInteger (token.fromFirstOccurrenceOf ("=", false, false));
        if (key == "section")
            section = value;
        else if (key == "page")
            page = value;
        else if (key == "play")
            play = value;
    }
    surface->setPosition (section, page, play); // clamps each to its range
    engine.rotaryOverrideReset = true;
}

void SorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Never the framework's unguarded reader: a hostile state must not crash the host.
    auto xml = sv::xml::parseStateBlock (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kStateTag.toString()))
        return;

    // A restored state is not undoable either: the history starts from it.
    beginFreshHistory();
    const auto parametersTag = apvts.state.getType().toString();
    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (parametersTag))
        {
            loading = true;
            auto tree = juce::ValueTree::fromXml (*child);
            // The stored tree may spell its type in another case; the state keeps its own.
            if (tree.getType() != apvts.state.getType())
            {
                juce::ValueTree renamed (apvts.state.getType());
                renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
                tree = renamed;
            }
            sanitiseParameterTree (tree);
            apvts.replaceState (tree);
            loading = false;
            break;
        }
    }

    juce::String name;
    int category, index;
    juce::File file;
    const auto restoredFile = listedUserFile (xml->getStringAttribute ("userFile"));
    {
        const juce::ScopedLock sl (currentLock);
        currentName = xml->getStringAttribute ("patchName", "INIT");
        currentCategory = juce::jlimit (0, sv::kNumCategories - 1, integerAttribute (*xml, "category", 0));
        currentIndex = integerAttribute (*xml, "index", -1);
        currentFile = restoredFile;
        if (currentCategory == sv::kUserCategory && currentFile == juce::File())
            currentIndex = -1; // not a user patch the library knows
        name = currentName;
        category = currentCategory;
        index = currentIndex;
        file = currentFile;
    }

    focus = sv::parseNumber (xml->getStringAttribute ("focus")) > 0.0 ? 1 : 0;
    restoreSurfacePosition (xml->getStringAttribute ("surface"));

    // The reference is the library's patch when it still exists, so a state saved
    // while a patch was edited shows it as edited again; otherwise the restored
    // sound itself counts as unedited.
    auto& library = sv::PatchLibrary::get();
    bool found = false;
    if (category < sv::kNumFactoryCategories && index >= 0 && index < library.count (category)
        && library.name (category, index) == name)
    {
        const auto patch = library.copy (category, index);
        for (int i = 0; i < sv::kNumParams; ++i)
            referenceValues[(size_t) i] = sanitisedValue (i, patch.values[(size_t) i]);
        found = true;
    }
    else if (category == sv::kUserCategory && file != juce::File())
    {
        const int userIndex = library.userIndexOfFile (file);
        if (userIndex >= 0)
        {
            const auto patch = library.copy (sv::kUserCategory, userIndex);
            for (int i = 0; i < sv::kNumParams; ++i)
                referenceValues[(size_t) i] = sanitisedValue (i, patch.values[(size_t) i]);
            const juce::ScopedLock sl (currentLock);
            currentIndex = userIndex;
            found = true;
        }
    }
    if (! found)
        for (int i = 0; i < sv::kNumParams; ++i)
            referenceValues[(size_t) i] = getValue (i);

    ++patchGeneration;
    finishFreshHistory();
}
