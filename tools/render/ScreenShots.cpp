#include "ScreenShots.h"

#include <juce_graphics/juce_graphics.h>

#include "PluginProcessor.h"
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
    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
        {
            error = "cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage();
            return false;
        }
    }

    juce::PNGImageFormat png;
    for (size_t i = 0; i < screens.size(); ++i)
    {
        const auto file = folder.getChildFile ("screen-" + juce::String ((int) i).paddedLeft ('0', 2) + ".png");
        file.deleteFile(); // an output stream would otherwise write into the old file
        juce::FileOutputStream stream (file);
        const bool written = stream.openedOk() && png.writeImageToStream (toImage (*screens[i]), stream);
        stream.flush();
        if (! written || stream.getStatus().failed())
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }
    return true;
}

} // namespace sv::render
