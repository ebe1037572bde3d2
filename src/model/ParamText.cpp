/*
 * Turns a parameter's stored value into display text, chosen first by its kind and then by its
 * unit. formatValue replaces a non-finite value with the row's default and handles toggles,
 * choices and integers itself. It passes continuous values to formatContinuous. The small helpers
 * fix rounding, clamp conversions, strip trailing zeros and drop the sign of a printed zero, so
 * every caller gets the same text for the same value.
 */
#include "model/ParamText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sv
{

namespace
{
/** Nearest integer with exact halves going to the even neighbour. */
double roundHalfEven (double x)
{
    const double r = std::round (x); // halves away from zero
    // For 2.5 the plain round gives 3, but 2 * round(1.25) gives 2; for 3.5 it gives 2 *
    // round(1.75) = 4.
    if (std::abs (x - std::trunc (x)) == 0.5)
        return 2.0 * std::round (x / 2.0);
    return r;
}

/** Whole-number conversion that cannot overflow on out-of-range values. */
int toInt (double x)
{
    if (! std::isfinite (x))
        return 0;
    return (int) std::clamp (x, -1.0e9, 1.0e9);
}

/** Fixed notation with exactly `decimals` digits after the point. A value that
    prints as zero loses its sign, so tiny negatives never read "-0.0". */
juce::String fixed (double value, int decimals)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    juce::String text (buffer);

    // For example -0.004 at two decimals prints "-0.00", which becomes "0.00".
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0."))
        text = text.substring (1);

    return text;
}

juce::String signedInt (int n)
{
    return (n > 0 ? "+" : "") + juce::String (n);
}

juce::String formatContinuous (const ParamInfo& info, float value, bool compact)
{
    switch (info.unit)
    {
        case Unit::Percent:
            return juce::String (toInt (roundHalfEven (value * 100.0f))) + "%";

        case Unit::BipolarPercent:
            return signedInt (toInt (roundHalfEven (value * 100.0f))) + "%";

        case Unit::Hertz:
            if (value >= 1000.0f)
                return trimZeros (fixed (value / 1000.0f, value >= 10000.0f ? 1 : 2)) + " kHz";
            if (value >= 10.0f)
                return juce::String (toInt (roundHalfEven (value))) + " Hz";
            return trimZeros (fixed (value, 2)) + " Hz";

        case Unit::Seconds:
            // Only ranges that start above zero read NATURAL. An attack at its 0.001 s floor shows
            // NATURAL, while a predelay of 0 shows "0 ms".
            if (value < 0.0015f && info.minValue > 0.0f)
                return "NATURAL";
            if (value < 0.1f)
                return trimZeros (fixed (value * 1000.0f, 1)) + " ms";
            if (value < 1.0f)
                return juce::String (toInt (roundHalfEven (value * 1000.0f))) + " ms";
            return trimZeros (fixed (value, value < 10.0f ? 2 : 1)) + " s";

        case Unit::Semitones:
        {
            const float m = std::round (value * 10.0f) / 10.0f;
            auto text = trimZeros (fixed (m, 1));
            if (m > 0.0f)
                text = "+" + text;
            return compact ? text : text + " st";
        }

        case Unit::Cents:
            return signedInt (toInt (roundHalfEven (value))) + " ct";

        case Unit::Decibels:
        {
            // OFF applies only to rows whose range reaches -40 dB; an amp or EQ band at -12 dB
            // still reads as a number.
            if (value <= -39.95f && info.minValue <= -40.0f)
                return "OFF";
            float m = std::round (value * 10.0f) / 10.0f;
            if (std::abs (m) < 0.05f)
                m = 0.0f;
            // Decibel text is not trimmed, so 3 reads "+3.0 dB" and 0 reads "0.0 dB".
            return (m > 0.0f ? "+" : "") + fixed (m, 1) + " dB";
        }

        case Unit::Pan:
        {
            const int p = toInt (roundHalfEven (value * 100.0f));
            // Rounding to whole percent first means 0.004 reads CENTER and -0.25 reads L25.
            if (p == 0)
                return "CENTER";
            return p < 0 ? "L" + juce::String (-p) : "R" + juce::String (p);
        }

        case Unit::None:
        case Unit::Octaves:
        case Unit::Number:
        case Unit::Note:
        case Unit::Drawbar:
        default:
            return trimZeros (fixed (value, 2));
    }
}

} // namespace

juce::String trimZeros (const juce::String& text)
{
    // Text without a point is returned untouched, so "100" never loses its zeros; "1.50" becomes
    // "1.5" and "2.00" becomes "2".
    if (! text.containsChar ('.'))
        return text;

    auto trimmed = text.trimCharactersAtEnd ("0");
    if (trimmed.endsWithChar ('.'))
        trimmed = trimmed.dropLastCharacters (1);
    return trimmed;
}

juce::String noteName (int note)
{
    static const char* const kNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    note = std::clamp (note, 0, 127);
    // Note 60 gives "C" and octave 60 / 12 - 1 = 4, so "C4". The clamp keeps both the table index
    // and the octave in range, with 0 reading "C-1".
    return juce::String (kNames[note % 12]) + juce::String (note / 12 - 1);
}

juce::String formatValue (const ParamInfo& info, float value, bool compact)
{
    // A display never shows "nan": an unusable value reads as the row's default,
    // the same value the storing rule would put there.
    if (! std::isfinite (value))
        value = info.defaultValue;

    switch (info.kind)
    {
        case ParamKind::Toggle:
            return value > 0.5f ? "ON" : "OFF";

        case ParamKind::Choice:
        {
            if (info.choices.empty())
                return {};
            const int last = (int) info.choices.size() - 1;
            // Choices round halves away from zero like sanitise, so the name shown matches the
            // index stored. A value of 1.5 selects entry 2, and the clamp keeps the index inside
            // the list.
            const int index = std::clamp (toInt (roundHalfAway (value)), 0, last);
            const auto& text = info.choices[(size_t) index];
            if (compact && text == "OUT OF PHASE")
                return "PHASE";
            return juce::String (text);
        }

        case ParamKind::Integer:
        {
            const int n = toInt (roundHalfAway (value));
            switch (info.unit)
            {
                case Unit::Semitones: return compact ? signedInt (n) : signedInt (n) + " st";
                case Unit::Octaves:   return signedInt (n) + " OCT";
                case Unit::Note:      return noteName (n);
                default:              return juce::String (n);
            }
        }

        case ParamKind::Continuous:
        default:
            return formatContinuous (info, value, compact);
    }
}

} // namespace sv
