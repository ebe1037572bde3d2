// sorvane-lv2-fixup BUNDLE URI: corrects the description the framework's LV2
// helper wrote into the bundle (see Lv2Description.h). Runs at build time,
// right after the helper; each file is replaced in one step.

#include <iostream>

#include <juce_core/juce_core.h>

#include "Lv2Description.h"
#include "model/AtomicFile.h"

namespace
{
bool rewrite (const juce::File& file, const std::function<std::string (const std::string&)>& fix)
{
    if (! file.existsAsFile())
    {
        std::cerr << "sorvane-lv2-fixup: " << file.getFullPathName() << " is missing\n";
        return false;
    }
    const auto before = file.loadFileAsString().toStdString();
    const auto after = fix (before);
    if (after == before)
        return true;
    juce::String error;
    if (! sv::writeFileAtomically (file, after.data(), after.size(), &error))
    {
        std::cerr << "sorvane-lv2-fixup: cannot write " << file.getFullPathName() << ": " << error << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sorvane-lv2-fixup BUNDLE_FOLDER PLUGIN_URI\n";
        return 2;
    }
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const std::string uri = argv[2];
    const bool ok = rewrite (bundle.getChildFile ("dsp.ttl"), [&] (const std::string& t) { return sv::lv2::fixPluginDescription (t, uri); })
                 && rewrite (bundle.getChildFile ("manifest.ttl"), [&] (const std::string& t) { return sv::lv2::fixManifest (t, uri); });
    return ok ? 0 : 1;
}
