#include "ParameterLayout.h"

#include <cmath>

#include "model/ParamText.h"

namespace sv
{

namespace
{
/** Whole-number conversion that cannot overflow on out-of-range values. */
int toInt (double x)
{
    if (! std::isfinite (x))
        return 0;
    return (int) std::clamp (x, -1.0e9, 1.0e9);
}

/** Host parameter groups, one per section of the panel: each starts at its
    first row and runs to the next, so the host's flat order is row order. */
struct HostGroup
{
    const char* id;
    const char* name;
    int firstRow;
};

constexpr HostGroup kHostGroups[] {
    { "upper", "Upper", row::u_on },        { "lower", "Lower", row::l_on },
    { "keyboard", "Keyboard", row::kb_mode }, { "amp", "Amp", row::dr_on },
    { "phaser", "Phaser", row::ph_on },     { "chorus", "Chorus", row::ch_on },
    { "rotary", "Rotary", row::ro_on },     { "echo", "Echo", row::ec_on },
    { "reverb", "Reverb", row::rv_on },     { "master", "EQ and Master", row::eq_bass },
};

/** The version hint of every parameter: all of them exist since the first release. */
constexpr int kParameterVersion = 1;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamInfo& row)
{
    const juce::ParameterID pid { juce::String (row.id), kParameterVersion };
    const juce::String name (row.name);
    const ParamInfo* info = &row; // the table outlives every processor

    // The host's text is the panel's text; a host that asks for a short
    // string gets it cut the way the framework's own formatters do.
    auto text = [info] (float value, int maximumLength)
    {
        auto s = formatValue (*info, value, false);
        return maximumLength > 0 ? s.substring (0, maximumLength) : s;
    };

    switch (row.kind)
    {
        case ParamKind::Continuous:
        {
            juce::NormalisableRange<float> range (row.minValue, row.maxValue, 0.0f, 1.0f);

            if (row.logarithmic)
            {
                // Geometric mapping, identical to toNorm/fromNorm, so the
                // host's normalised value is the program's.
                range = juce::NormalisableRange<float> (
                    row.minValue, row.maxValue,
                    [] (float start, float end, float x) { return start * std::pow (end / start, x); },
                    [] (float start, float end, float v)
                    { return std::log (std::max (v, start) / start) / std::log (end / start); });
            }

            return std::make_unique<juce::AudioParameterFloat> (
                pid, name, range, row.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (text));
        }

        case ParamKind::Choice:
        {
            juce::StringArray options;
            for (const auto& option : row.choices)
                options.add (juce::String (option));

            return std::make_unique<juce::AudioParameterChoice> (pid, name, options,
                                                                 toInt (roundHalfAway (row.defaultValue)));
        }

        case ParamKind::Toggle:
            return std::make_unique<juce::AudioParameterBool> (pid, name, row.defaultValue > 0.5f);

        case ParamKind::Integer:
        default:
            return std::make_unique<juce::AudioParameterInt> (
                pid, name, toInt (row.minValue), toInt (row.maxValue), toInt (roundHalfAway (row.defaultValue)),
                juce::AudioParameterIntAttributes().withStringFromValueFunction (
                    [info] (int value, int maximumLength)
                    {
                        auto s = formatValue (*info, (float) value, false);
                        return maximumLength > 0 ? s.substring (0, maximumLength) : s;
                    }));
    }
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& rows = params();
    const int numGroups = (int) std::size (kHostGroups);
    for (int g = 0; g < numGroups; ++g)
    {
        const auto& group = kHostGroups[g];
        const int end = g + 1 < numGroups ? kHostGroups[g + 1].firstRow : kNumParams;
        auto parameters = std::make_unique<juce::AudioProcessorParameterGroup> (group.id, group.name, "|");
        for (int i = group.firstRow; i < end; ++i)
            parameters->addChild (makeParameter (rows[(size_t) i]));
        layout.add (std::move (parameters));
    }
    return layout;
}

} // namespace sv
