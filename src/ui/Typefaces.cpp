#include "ui/Typefaces.h"

#include <array>

#include "SorvaneFonts.h"

namespace sv::typefaces
{

namespace
{
    constexpr size_t kFaces = 5;

    struct Loaded
    {
        std::array<juce::Typeface::Ptr, kFaces> faces;

        Loaded()
        {
            struct Embedded
            {
                const char* data;
                int size;
            };
            // In the order of Face, with each file's weight class. The humanist
            // roles are Inter, the geometric ones League Spartan (which has no
            // condensed cut: display is its heaviest weight instead).
            const std::array<Embedded, kFaces> files {{
                { sv_fonts::InterMedium_otf, sv_fonts::InterMedium_otfSize },                 // text, 500
                { sv_fonts::InterSemiBold_otf, sv_fonts::InterSemiBold_otfSize },             // textBold, 600
                { sv_fonts::InterExtraLight_otf, sv_fonts::InterExtraLight_otfSize },         // light, 200
                { sv_fonts::LeagueSpartanMedium_otf, sv_fonts::LeagueSpartanMedium_otfSize }, // caps, 500
                { sv_fonts::LeagueSpartanBlack_otf, sv_fonts::LeagueSpartanBlack_otfSize },   // display, 900
            }};

            for (size_t i = 0; i < kFaces; ++i)
            {
                faces[i] = juce::Typeface::createSystemTypefaceFor (files[i].data, (size_t) files[i].size);
                // Cannot fail for the files compiled in; the framework's default
                // face keeps the promise of a typeface all the same.
                jassert (faces[i] != nullptr && faces[i]->getName().isNotEmpty());
                if (faces[i] == nullptr)
                    faces[i] = juce::Font::getDefaultTypefaceForFont (juce::Font());
            }
        }
    };
} // namespace

juce::Typeface::Ptr get (Face face)
{
    static const Loaded loaded; // one-time initialisation, thread-safe since C++11
    return loaded.faces[(size_t) face];
}

} // namespace sv::typefaces
