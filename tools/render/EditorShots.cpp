#include "EditorShots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"
#include "ScreenShots.h"
#include "surface/Surface.h"
#include "ui/SorvaneEditor.h"

namespace sv::render
{

namespace
{
// The stage animates only when ticked: 188 steps of the editor timer's 16 ms
// make 3 s, long enough for a new patch's sign to drop in and every easing to
// settle. Fixed steps make every run's pictures identical.
constexpr double kTickSeconds = 0.016;
constexpr int kSettleTicks = 188;

/** The instrument with a settings file of its own: the editor reads its
    preferences from there (so a user's scale or keyboard choice never
    changes the pictures) and writes its scale there when it closes, so the
    user's settings are left as they were. */
class ShotProcessor final : public SorvaneProcessor
{
public:
    explicit ShotProcessor (const juce::File& settings) : settings (settings) {}
    juce::File settingsFile() const override { return settings; }

private:
    const juce::File settings;
};

/** The component drawn alone at scale 1 on black, as an opaque picture. */
juce::Image pictureOf (juce::Component& component)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paintEntireComponent (g, true);
    return image;
}

} // namespace

Outcome writeEditorShots (const Options& options, const PatchChoice& patch, juce::String& error)
{
    juce::TemporaryFile scratchSettings (".xml"); // removed when the pictures are done
    ShotProcessor processor (scratchSettings.getFile());
    if (options.stateIn != juce::File() && ! restoreState (processor, options.stateIn, error))
        return Outcome::badInput;
    applyPatch (processor, patch);
    for (const auto& [index, value] : options.sets)
        processor.setValue (index, value);
    if (options.focus >= 0)
        processor.setFocus (options.focus);
    const auto& at = options.surface;
    if (at[0] >= 0)
        processor.surface->setPosition (at[0], at[1], juce::jmax (at[2], 0));
    processor.runSurface (processor.surfaceClock().nowMs() + 1000.0); // publishes the screens the panel shows

    const auto& folder = options.editorShotsFolder;
    if (! makeFolder (folder, error))
        return Outcome::badInput;

    SorvaneEditor editor (processor, processor);
    editor.setSize (SorvaneEditor::kWidth, SorvaneEditor::kHeight); // scale 1, whatever the display
    auto& content = editor.getContent();
    content.browser.setClock ([] { return 0.0; });
    for (int tick = 0; tick < kSettleTicks; ++tick)
        editor.advance (kTickSeconds);

    const auto window = pictureOf (editor);
    const auto sunset = pictureOf (content.sunset);
    const auto parts = pictureOf (content.parts);
    content.openBrowser (false);
    // As it stands once faded in, over the dimmed panel; the fade is not left
    // running on an editor about to close.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&content.browser, false);
    content.browser.setAlpha (1.0f);
    const auto browser = pictureOf (editor);

    const std::pair<const char*, const juce::Image*> pictures[] = {
        { "stage-sunset.png", &sunset }, { "stage-parts.png", &parts }, { "browser.png", &browser }, { "editor.png", &window }
    };
    for (const auto& [name, image] : pictures)
        if (! writePng (*image, folder.getChildFile (name), error))
            return Outcome::failed;
    return Outcome::done;
}

} // namespace sv::render
