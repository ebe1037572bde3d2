#include "Options.h"

#include <cmath>

#include "model/Params.h"

namespace sv::render
{

namespace
{
    // Strict number parsing: the whole text must be a finite number.
    std::optional<double> parseNumber (const juce::String& text)
    {
        auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return std::nullopt;
        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);
        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    std::optional<int> parseInteger (const juce::String& text)
    {
        auto value = parseNumber (text);
        if (! value.has_value() || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
            return std::nullopt;
        return (int) *value;
    }
} // namespace

juce::String usageText()
{
    return "usage: sorvane-render [options] INPUT.mid OUTPUT.wav\n"
           "  --rate HZ          sample rate, default 48000\n"
           "  --block N          host block size, default 512\n"
           "  --hq on|off        high-quality voice rate, default on\n"
           "  --set ID=VALUE     set a parameter in its own unit (repeatable, applied in order)\n"
           "  --tail SECONDS     rendered after the last MIDI event, default 3\n"
           "  --max-length SECONDS  the longest render accepted (last MIDI event plus tail),\n"
           "                     default 3600; a longer render is refused before it starts\n"
           "  --bpm BPM          tempo the host reports, default 120; 0 means no tempo\n"
           "  --channels 1|2     width of the output bus, default 2\n"
           "  --stats            print one JSON line of statistics to stdout\n"
           "  --list-params      print the parameter table as tab-separated text\n"
           "  --patch NAME       start from a factory or user patch, by name (any letter case)\n"
           "  --program N        start from factory patch N, the host program number (0 to 111)\n"
           "  --patch-file FILE  start from a .svpatch file\n"
           "                     (one patch option at most; --set values apply after it)\n"
           "  --list-patches     print program number, category and name of every patch, tab-separated\n"
           "  --state-in FILE    restore a saved host state (sound, patch, focus, surface) before rendering\n"
           "  --state-out FILE   write the host state after rendering\n"
           "  --screens DIR      after the render, write the 16 OLED screens as DIR/screen-00.png ... screen-15.png\n"
           "  --focus upper|lower  the part the screens edit (default: as the patch sets it)\n"
           "  --surface S,P[,Y]  section 0-8, page 0-12 and play page 0-3 the screens show, as in the host state\n";
}

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        auto takeValue = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = "missing value after " + arg;
                return std::nullopt;
            }
            return args[++i];
        };

        auto bad = [&] (const juce::String& value, const juce::String& expected)
        {
            error = "invalid value for " + arg + ": \"" + value + "\" (expected " + expected + ")";
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--stats")
        {
            options.stats = true;
        }
        else if (arg == "--list-params")
        {
            options.listParams = true;
        }
        else if (arg == "--list-patches")
        {
            options.listPatches = true;
        }
        else if (arg == "--patch" || arg == "--program" || arg == "--patch-file")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (options.patchName.isNotEmpty() || options.program >= 0 || options.patchFile != juce::File())
            {
                error = "only one of --patch, --program and --patch-file may be given";
                return std::nullopt;
            }
            if (arg == "--patch")
            {
                if (text->trim().isEmpty())
                    return bad (*text, "a patch name");
                options.patchName = text->trim();
            }
            else if (arg == "--program")
            {
                auto value = parseInteger (*text);
                if (! value || *value < 0)
                    return bad (*text, "a program number from 0 to 111");
                options.program = *value;
            }
            else
            {
                if (text->isEmpty())
                    return bad (*text, "a .svpatch file");
                options.patchFile = juce::File::getCurrentWorkingDirectory().getChildFile (*text);
            }
        }
        else if (arg == "--state-in" || arg == "--state-out")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (text->isEmpty())
                return bad (*text, "a file");
            (arg == "--state-in" ? options.stateIn : options.stateOut)
                = juce::File::getCurrentWorkingDirectory().getChildFile (*text);
        }
        else if (arg == "--screens")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (text->isEmpty())
                return bad (*text, "a folder");
            options.screensFolder = juce::File::getCurrentWorkingDirectory().getChildFile (*text);
        }
        else if (arg == "--focus")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (*text == "upper")
                options.focus = 0;
            else if (*text == "lower")
                options.focus = 1;
            else
                return bad (*text, "upper or lower");
        }
        else if (arg == "--surface")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            const auto fields = juce::StringArray::fromTokens (*text, ",", "");
            const int limits[] = { 8, 12, 3 };
            if (fields.size() < 2 || fields.size() > 3)
                return bad (*text, "SECTION,PAGE or SECTION,PAGE,PLAY");
            for (int f = 0; f < fields.size(); ++f)
            {
                auto value = parseInteger (fields[f]);
                if (! value || *value < 0 || *value > limits[f])
                    return bad (*text, "section 0-8, page 0-12, play page 0-3");
                options.surface[(size_t) f] = *value;
            }
        }
        else if (arg == "--rate")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            auto value = parseNumber (*text);
            if (! value || *value < 8000.0 || *value > 384000.0)
                return bad (*text, "a sample rate from 8000 to 384000 Hz");
            options.sampleRate = *value;
        }
        else if (arg == "--block")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            auto value = parseInteger (*text);
            if (! value || *value < 1 || *value > 65536)
                return bad (*text, "a whole number from 1 to 65536");
            options.blockSize = *value;
        }
        else if (arg == "--hq")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (*text == "on")
                options.highQuality = true;
            else if (*text == "off")
                options.highQuality = false;
            else
                return bad (*text, "on or off");
        }
        else if (arg == "--set")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (! text->containsChar ('='))
                return bad (*text, "ID=VALUE");
            const auto id = text->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto valueText = text->fromFirstOccurrenceOf ("=", false, false);
            const int index = sv::indexOfId (id.toStdString());
            if (index < 0)
            {
                error = "unknown parameter id \"" + id + "\" (see --list-params)";
                return std::nullopt;
            }
            auto value = parseNumber (valueText);
            if (! value)
            {
                error = "value for " + id + " is not a number: \"" + valueText + "\"";
                return std::nullopt;
            }
            options.sets.emplace_back (index, (float) *value);
        }
        else if (arg == "--tail")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            auto value = parseNumber (*text);
            if (! value || *value < 0.0 || *value > 3600.0)
                return bad (*text, "seconds from 0 to 3600");
            options.tailSeconds = *value;
        }
        else if (arg == "--max-length")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            auto value = parseNumber (*text);
            if (! value || *value <= 0.0)
                return bad (*text, "a number of seconds greater than 0");
            options.maxLengthSeconds = *value;
        }
        else if (arg == "--bpm")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            auto value = parseNumber (*text);
            if (! value || *value < 0.0 || *value > 999.0)
                return bad (*text, "a tempo from 0 to 999");
            options.bpm = *value;
        }
        else if (arg == "--channels")
        {
            auto text = takeValue();
            if (! text) return std::nullopt;
            if (*text == "1")
                options.channels = 1;
            else if (*text == "2")
                options.channels = 2;
            else
                return bad (*text, "1 or 2");
        }
        else if (arg.startsWith ("--"))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.add (arg);
        }
    }

    if (options.help || options.listParams || options.listPatches)
        return options;

    if (positional.size() < 2)
    {
        error = positional.isEmpty() ? "missing INPUT.mid and OUTPUT.wav" : "missing OUTPUT.wav";
        return std::nullopt;
    }
    if (positional.size() > 2)
    {
        error = "unexpected argument \"" + positional[2] + "\"";
        return std::nullopt;
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

} // namespace sv::render
