#pragma once

// Reviewed golden pictures of editor components: tests/golden/ui/NAME.png,
// drawn by the framework's software renderer at a given scale. The rules are
// those of the OLED goldens (GoldenSupport.h): a picture that differs fails
// and is written to golden-actual/ui/NAME.png; SORVANE_UPDATE_GOLDEN=1
// rewrites the goldens on purpose, to be reviewed before committing.
//
// Text draws from typefaces compiled into the program, so pictures are the
// same on every machine. Anti-aliased edges may still differ by a few levels
// between optimisation settings, so a pixel counts as different only beyond
// a small channel tolerance; a misplaced shape, a wrong colour or a missing
// text changes far more pixels than the few allowed.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GoldenSupport.h"

namespace sv::test
{

/** The component drawn alone at this scale (physical pixels per unit), on
    an opaque background of the given colour. */
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f,
                             juce::Colour background = juce::Colours::black)
{
    const int w = juce::roundToInt ((float) component.getWidth() * scale);
    const int h = juce::roundToInt ((float) component.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return image;
}

inline bool writeImage (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

/** Pixels whose colour differs by more than tolerance in any channel. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            n += d > tolerance ? 1 : 0;
        }
    return n;
}

/** Compares the image with tests/golden/ui/NAME.png (or rewrites it). */
inline void expectGoldenImage (const juce::Image& image, const std::string& name)
{
    constexpr int kChannelTolerance = 6;        // of 255: anti-aliasing noise
    constexpr double kDifferingShare = 0.0005;  // 0.05 % of the pixels
    const auto file = goldenFile ("ui/" + name);
    if (updatingGolden())
    {
        ASSERT_TRUE (writeImage (image, file)) << "cannot write " << file.getFullPathName();
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName() << " is missing (SORVANE_UPDATE_GOLDEN=1 writes it)";
    const auto stored = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (stored.isValid()) << file.getFullPathName() << " is not a picture";

    const bool sameSize = stored.getWidth() == image.getWidth() && stored.getHeight() == image.getHeight();
    const int differing = sameSize ? differingPixels (stored, image, kChannelTolerance) : -1;
    if (sameSize && differing <= (int) (kDifferingShare * image.getWidth() * image.getHeight()))
        return;

    const auto actualFile = actualPictureFile ("ui/" + name);
    const bool saved = writeImage (image, actualFile);
    ADD_FAILURE() << "picture differs from " << file.getFullPathName() << " ("
                  << (sameSize ? std::to_string (differing) + " pixels" : std::string ("a different size"))
                  << "); the picture drawn is "
                  << (saved ? actualFile.getFullPathName().toStdString() : std::string ("not saved"));
}

inline void expectGolden (juce::Component& component, const std::string& name, float scale = 1.0f)
{
    expectGoldenImage (snapshot (component, scale), name);
}

/** The display name the test runner sets when there is no display server:
    it never connects. With DISPLAY unset the framework would connect to ":0"
    as soon as a test asks for the screens, and an X server that comes and
    goes there (another test's Xvfb) would end the whole run. */
constexpr const char* kNoDisplay = "unix:65535";

inline bool hasDisplayServer()
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    return display.isNotEmpty() && display != kNoDisplay;
}

/** Tests that need a display server (tooltips, hover) call this first. */
#define SV_REQUIRE_DISPLAY()                                                         \
    do                                                                               \
    {                                                                                \
        if (! sv::test::hasDisplayServer())                                          \
            GTEST_SKIP() << "no display server (run under Xvfb to include this)";   \
    } while (false)

} // namespace sv::test
