#pragma once

// Reviewed golden pictures of the OLED screens: one PNG per picture in
// tests/golden, one image pixel per OLED pixel, lit white and unlit black.
//
// A picture that differs fails the test, and the picture actually drawn is
// written to the build folder (golden-actual/NAME.png) for a side-by-side
// look. After a deliberate change of a screen, run the tests with
// SORVANE_UPDATE_GOLDEN=1 in the environment: expectGolden then rewrites the
// golden files instead of comparing, and every changed picture is reviewed
// before it is committed.

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "surface/OledCanvas.h"

namespace sv::test
{

inline bool updatingGolden()
{
    const char* flag = std::getenv ("SORVANE_UPDATE_GOLDEN");
    return flag != nullptr && std::string (flag) == "1";
}

inline juce::File goldenFile (const std::string& name)
{
    return juce::File (SORVANE_SOURCE_DIR).getChildFile ("tests/golden").getChildFile (name + ".png");
}

/** Where a picture that differs from its golden is written. */
inline juce::File actualPictureFile (const std::string& name)
{
    return juce::File (SORVANE_GOLDEN_ACTUAL_DIR).getChildFile (name + ".png");
}

/** One image pixel per OLED pixel: lit white, unlit black. */
inline juce::Image toImage (const OledCanvas& canvas)
{
    juce::Image image (juce::Image::RGB, canvas.width(), canvas.height(), true);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            image.setPixelAt (x, y, canvas.pixel (x, y) ? juce::Colours::white : juce::Colours::black);
    return image;
}

/** The canvas as text, one line per row, '#' lit: easy to compare and to print. */
inline std::string picture (const OledCanvas& canvas)
{
    std::string text;
    for (int y = 0; y < canvas.height(); ++y)
    {
        for (int x = 0; x < canvas.width(); ++x)
            text += canvas.pixel (x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

/** A stored picture in the same text form: a pixel brighter than mid-grey is lit. */
inline std::string picture (const juce::Image& image)
{
    std::string text;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
            text += image.getPixelAt (x, y).getBrightness() > 0.5f ? '#' : '.';
        text += '\n';
    }
    return text;
}

/** False, with nothing written, when the file cannot be written. */
inline bool writePicture (const OledCanvas& canvas, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory() || (file.exists() && ! file.deleteFile()))
        return false;
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const bool written = stream.openedOk() && png.writeImageToStream (toImage (canvas), stream);
    stream.flush();
    return written && ! stream.getStatus().failed();
}

inline int differingPixels (const std::string& a, const std::string& b)
{
    int n = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

/** Compares the canvas with tests/golden/NAME.png (or rewrites it, see above). */
inline void expectGolden (const OledCanvas& canvas, const std::string& name)
{
    const auto file = goldenFile (name);
    if (updatingGolden())
    {
        ASSERT_TRUE (writePicture (canvas, file)) << "cannot write " << file.getFullPathName();
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " is missing (SORVANE_UPDATE_GOLDEN=1 writes it)";
    const auto stored = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (stored.isValid()) << file.getFullPathName() << " is not a picture";

    const auto actual = picture (canvas);
    const bool sameSize = stored.getWidth() == canvas.width() && stored.getHeight() == canvas.height();
    const auto expected = picture (stored);
    if (sameSize && expected == actual)
        return;

    const auto actualFile = actualPictureFile (name);
    const bool saved = writePicture (canvas, actualFile);
    ADD_FAILURE() << "screen differs from " << file.getFullPathName() << " ("
                  << (sameSize ? std::to_string (differingPixels (expected, actual)) + " pixels"
                               : std::string ("a different size"))
                  << "); the screen drawn is "
                  << (saved ? actualFile.getFullPathName().toStdString() : std::string ("not saved")) << "\n"
                  << actual;
}

/** Lit pixels in the rectangle x0..x1, y0..y1 (inclusive). */
inline int litIn (const OledCanvas& c, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += c.pixel (x, y) ? 1 : 0;
    return n;
}

} // namespace sv::test
