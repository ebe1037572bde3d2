/*
 * Turns OLED canvases into PNG pictures on disk. writeScreens has the processor's surface capture
 * its display state and render, then hands pointers to its canvases to writeCanvases.
 * writeCanvases makes the folder and writes one scaled picture per canvas through writePng.
 * Writing stops at the first failure, and pictures already written stay in place.
 */
#include "ScreenShots.h"

#include "PluginProcessor.h"
#include "model/AtomicFile.h"
#include "surface/Surface.h"

namespace sv::render
{

namespace
{
constexpr int kScale = 4;
const juce::Colour kDark (0xff05080a);  // an unlit OLED pixel
const juce::Colour kLit (0xff78e6ff);   // a lit one, the controller's cyan

juce::Image toImage (const OledCanvas& canvas)
{
    // Each canvas pixel becomes a kScale by kScale block, so canvas pixel (2, 1) fills image x
    // 8..11, y 4..7. The image is not cleared because the loop sets every pixel.
    juce::Image image (juce::Image::RGB, canvas.width() * kScale, canvas.height() * kScale, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.setPixelColour (x, y, canvas.pixel (x / kScale, y / kScale) ? kLit : kDark);
    return image;
}
} // namespace

bool writeScreens (SorvaneProcessor& processor, const juce::File& folder, juce::String& error)
{
    auto& surface = *processor.surface;
    surface.captureDisplayState();
    surface.renderAll();
    std::vector<const OledCanvas*> screens;
    for (int i = 0; i < Surface::kNumScreens; ++i)
        screens.push_back (&surface.screen (i));
    return writeCanvases (screens, folder, error);
}

bool writeCanvases (const std::vector<const OledCanvas*>& screens, const juce::File& folder, juce::String& error)
{
    if (! makeFolder (folder, error))
        return false;
    for (size_t i = 0; i < screens.size(); ++i)
    {
        // The index is padded to two digits, so 3 gives screen-03.png and the names sort in screen
        // order.
        const auto file = folder.getChildFile ("screen-" + juce::String ((int) i).paddedLeft ('0', 2) + ".png");
        if (! writePng (toImage (*screens[i]), file, error))
            return false;
    }
    return true;
}

bool makeFolder (const juce::File& folder, juce::String& error)
{
    if (folder.isDirectory())
        return true;
    // A file where a folder is needed is the usual cause: name it.
    auto ancestor = folder;
    // Walks up to the nearest path that exists. The root is its own parent, which ends the walk.
    while (! ancestor.exists() && ancestor.getParentDirectory() != ancestor)
        ancestor = ancestor.getParentDirectory();
    if (ancestor.existsAsFile())
    {
        error = "cannot create " + folder.getFullPathName() + ": " + ancestor.getFullPathName() + " is a file";
        return false;
    }
    const auto created = folder.createDirectory();
    // Both checks are needed: a reported success with no folder in place still fails, as "not a
    // folder".
    if (created.wasOk() && folder.isDirectory())
        return true;
    error = "cannot create " + folder.getFullPathName() + ": "
          + (created.failed() ? created.getErrorMessage() : juce::String ("not a folder"));
    return false;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    // Encoding into memory first means a picture that cannot be encoded never touches the file.
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    juce::String why;
    if (! png.writeImageToStream (image, bytes))
        why = "the picture could not be encoded";
    else if (writeFileAtomically (file, bytes.getData(), bytes.getDataSize(), &why))
        return true;
    error = "cannot write " + file.getFullPathName() + ": " + why;
    return false;
}

} // namespace sv::render
