/*
 * Turns the command-line arguments into an Options value, or into one line of error text. Each
 * option's spelling, value name, usage text and setter share one row of a table, used both for
 * parsing and for printing the usage. Arguments are applied left to right. Words that are not
 * options are gathered as file names. Checks that span several options run only after every
 * argument has been applied: value ranges, and options that a rendering-free mode would ignore.
 * File names are checked last, and only for the modes that need them.
 */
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
        // Surrounding spaces are allowed, but nothing else may follow the number. For example,
        // "12abc" is refused. strtod also reads forms such as "1e3", and "inf" or "nan" fail the
        // finiteness test.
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
        // Requires a whole number of at most a billion in size, so the cast below cannot leave
        // int's range. For example, "3.0" gives 3 and "2.5" is refused.
        if (! value.has_value() || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
            return std::nullopt;
        return (int) *value;
    }

    bool failWith (juce::String& error, const juce::String& message)
    {
        error = message;
        return false;
    }

    juce::File fromWorkingFolder (const juce::String& path)
    {
        // Relative paths resolve against the folder the tool was started in, not the executable's
        // folder.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** The value given to one option, and the means to refuse it. A refusal
        names the option as it was typed, so every option's message reads alike. */
    struct OptionValue
    {
        // These three references point at the caller's locals, so a value lives only for the one
        // setter call it is built for.
        const juce::String& option;
        const juce::String& text;
        juce::String& error;

        bool refuse (const juce::String& expected) const
        {
            return fail ("invalid value for " + option + ": \"" + text + "\" (expected " + expected + ")");
        }

        bool fail (const juce::String& message) const { return failWith (error, message); }
    };

    /** Sets what one option asks for; false once the error is set. */
    using ApplyOption = bool (*) (Options&, const OptionValue&);

    // The pointer to member produces one setter per flag, so a flag row fits the same function
    // pointer type as the options that take values. The value text is ignored.
    template <bool Options::*flag>
    bool setFlag (Options& options, const OptionValue&)
    {
        options.*flag = true;
        return true;
    }

    bool setPath (juce::File& target, const OptionValue& value, const char* expected)
    {
        if (value.text.isEmpty())
            return value.refuse (expected);
        target = fromWorkingFolder (value.text);
        return true;
    }

    // The three ways to choose the starting sound would contradict each other:
    // the second is refused before its value is looked at.
    bool noSoundChosenYet (const Options& options, const OptionValue& value)
    {
        // Checks that all three fields still hold their defaults. A second patch option is
        // therefore refused even when its own value is valid, and so is the same option given
        // twice.
        if (options.patchName.isEmpty() && options.program < 0 && options.patchFile == juce::File())
            return true;
        return value.fail ("only one of --patch, --program and --patch-file may be given");
    }

    bool setPatchName (Options& options, const OptionValue& value)
    {
        if (! noSoundChosenYet (options, value))
            return false;
        if (value.text.trim().isEmpty())
            return value.refuse ("a patch name");
        // The name is stored trimmed. PatchSelection trims it again before matching.
        options.patchName = value.text.trim();
        return true;
    }

    bool setProgram (Options& options, const OptionValue& value)
    {
        if (! noSoundChosenYet (options, value))
            return false;
        auto program = parseInteger (value.text);
        // Only negative numbers are refused here. The upper bound depends on the factory library's
        // size, and resolvePatch checks it.
        if (! program || *program < 0)
            return value.refuse ("a program number from 0 to 111");
        options.program = *program;
        return true;
    }

    bool setPatchFile (Options& options, const OptionValue& value)
    {
        if (! noSoundChosenYet (options, value))
            return false;
        return setPath (options.patchFile, value, "a .svpatch file");
    }

    bool setStateIn (Options& options, const OptionValue& value) { return setPath (options.stateIn, value, "a file"); }
    bool setStateOut (Options& options, const OptionValue& value) { return setPath (options.stateOut, value, "a file"); }
    bool setScreens (Options& options, const OptionValue& value) { return setPath (options.screensFolder, value, "a folder"); }
    bool setEditorShots (Options& options, const OptionValue& value)
    {
        return setPath (options.editorShotsFolder, value, "a folder");
    }
    bool setController (Options& options, const OptionValue& value)
    {
        return setPath (options.controllerScript, value, "a file");
    }

    bool setControllerOut (Options& options, const OptionValue& value)
    {
        return setPath (options.controllerOut, value, "a MIDI file");
    }

    bool setRowStream (Options& options, const OptionValue& value)
    {
        return setPath (options.rowStream, value, "a MIDI or .syx file");
    }

    bool setFocus (Options& options, const OptionValue& value)
    {
        // Matching is exact and case-sensitive, so "Upper" is refused.
        if (value.text != "upper" && value.text != "lower")
            return value.refuse ("upper or lower");
        options.focus = value.text == "upper" ? 0 : 1;
        return true;
    }

    bool setSurface (Options& options, const OptionValue& value)
    {
        // For example, "4,12" sets section 4 and page 12 and leaves the play page at -1. A third
        // field, if given, sets the play page.
        const auto fields = juce::StringArray::fromTokens (value.text, ",", "");
        if (fields.size() < 2 || fields.size() > 3)
            return value.refuse ("SECTION,PAGE or SECTION,PAGE,PLAY");
        // Each field's limit is indexed by its position, so field f is checked against highest[f].
        const int highest[] = { 8, 12, 3 }; // section, page, play page
        for (int f = 0; f < fields.size(); ++f)
        {
            auto number = parseInteger (fields[f]);
            if (! number || *number < 0 || *number > highest[f])
                return value.refuse ("section 0-8, page 0-12, play page 0-3");
            options.surface[(size_t) f] = *number;
        }
        return true;
    }

    bool setRate (Options& options, const OptionValue& value)
    {
        auto rate = parseNumber (value.text);
        // Both ends are inclusive, and fractional rates are accepted.
        if (! rate || *rate < 8000.0 || *rate > 384000.0)
            return value.refuse ("a sample rate from 8000 to 384000 Hz");
        options.sampleRate = *rate;
        return true;
    }

    bool setBlock (Options& options, const OptionValue& value)
    {
        auto size = parseInteger (value.text);
        if (! size || *size < 1 || *size > 65536)
            return value.refuse ("a whole number from 1 to 65536");
        options.blockSize = *size;
        return true;
    }

    bool setHighQuality (Options& options, const OptionValue& value)
    {
        if (value.text != "on" && value.text != "off")
            return value.refuse ("on or off");
        options.highQuality = value.text == "on";
        return true;
    }

    bool addSet (Options& options, const OptionValue& value)
    {
        if (! value.text.containsChar ('='))
            return value.refuse ("ID=VALUE");
        // The text splits at the first '=', so "ID=a=b" gives the value "a=b". The ID is trimmed,
        // and parseNumber trims the value itself.
        const auto id = value.text.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto valueText = value.text.fromFirstOccurrenceOf ("=", false, false);
        const int index = sv::indexOfId (id.toStdString());
        if (index < 0)
            return value.fail ("unknown parameter id \"" + id + "\"; --list-params lists them");
        const auto& row = sv::params()[(size_t) index];
        // A number is tried before a choice name, so a value that parses as a number is always
        // taken as one. Its range is checked later by checkRanges.
        if (auto number = parseNumber (valueText))
        {
            options.sets.emplace_back (index, (float) *number);
            return true;
        }
        const auto names = choiceNames (row);
        // The stored value is the name's position added to the row's minimum. For example, "on"
        // for a switch gives minValue + 1.
        const int choice = names.indexOf (valueText.trim(), true); // any letter case
        if (choice >= 0)
        {
            options.sets.emplace_back (index, row.minValue + (float) choice);
            return true;
        }
        if (names.isEmpty())
            return value.fail ("value for " + id + " is not a number: \"" + valueText + "\"");
        return value.fail ("value for " + id + " is neither a number nor one of " + names.joinIntoString (", ") + ": \""
                           + valueText + "\"");
    }

    /** Values outside their row's range are an error unless --clamp, which may come after them. */
    bool checkRanges (const Options& options, juce::String& error)
    {
        // This runs after every argument has been applied, so --clamp takes effect wherever it
        // appears. With --clamp the values are left as given here.
        if (options.clamp)
            return true;
        for (const auto& [index, value] : options.sets)
        {
            const auto& row = sv::params()[(size_t) index];
            // Values are checked in the order they were given, and only the first one out of range
            // is reported.
            if (value < row.minValue || value > row.maxValue)
                return failWith (error, "value for " + juce::String (row.id) + " is outside its range "
                                            + juce::String (row.minValue) + " to " + juce::String (row.maxValue) + ": "
                                            + juce::String (value) + " (--clamp takes the nearest end)");
        }
        return true;
    }

    bool setTail (Options& options, const OptionValue& value)
    {
        auto seconds = parseNumber (value.text);
        if (! seconds || *seconds < 0.0 || *seconds > 3600.0)
            return value.refuse ("seconds from 0 to 3600");
        options.tailSeconds = *seconds;
        return true;
    }

    bool setMaxLength (Options& options, const OptionValue& value)
    {
        auto seconds = parseNumber (value.text);
        // No upper limit is set here; the default of 3600 applies only when the option is absent.
        if (! seconds || *seconds <= 0.0)
            return value.refuse ("a number of seconds greater than 0");
        options.maxLengthSeconds = *seconds;
        return true;
    }

    bool setBpm (Options& options, const OptionValue& value)
    {
        auto bpm = parseNumber (value.text);
        if (! bpm || *bpm < 0.0 || *bpm > 999.0)
            return value.refuse ("a tempo from 0 to 999");
        options.bpm = *bpm;
        return true;
    }

    bool setChannels (Options& options, const OptionValue& value)
    {
        // Only the exact texts "1" and "2" are accepted; "2.0" is refused.
        if (value.text != "1" && value.text != "2")
            return value.refuse ("1 or 2");
        options.channels = value.text == "1" ? 1 : 2;
        return true;
    }

    struct OptionRow
    {
        const char* name;
        const char* valueName; // as the usage names it; "" for a flag, which takes none
        const char* description; // further lines after '\n'; "" leaves the option out of the usage
        ApplyOption apply;
        const char* alias = nullptr; // another spelling, as "-h" is of "--help"

        // Whether the option takes a value depends only on the value name. --decode-rows therefore
        // consumes one argument, its FILE, and DIR arrives among the file names.
        bool takesValue() const { return *valueName != '\0'; }
    };

    // In the order the usage lists them.
    constexpr OptionRow kOptions[] {
        { "--help", "", "", setFlag<&Options::help>, "-h" },
        { "--rate", "HZ", "sample rate, default 48000", setRate },
        { "--block", "N", "host block size, default 512", setBlock },
        { "--hq", "on|off", "high-quality voice rate, default on", setHighQuality },
        { "--set", "ID=VALUE",
          "set a parameter in its own unit, or a choice by its name (repeatable,\n"
          "applied in order); a value outside the range is an error",
          addSet },
        { "--clamp", "", "a --set value outside its range takes the nearest end instead", setFlag<&Options::clamp> },
        { "--tail", "SECONDS", "rendered after the last MIDI event, default 3", setTail },
        { "--max-length", "SECONDS",
          "the longest render accepted (last MIDI event plus tail),\n"
          "default 3600; a longer render is refused before it starts",
          setMaxLength },
        { "--bpm", "BPM", "tempo the host reports, default 120; 0 means no tempo", setBpm },
        { "--channels", "1|2", "width of the output bus, default 2", setChannels },
        { "--stats", "", "print one JSON line of statistics to stdout", setFlag<&Options::stats> },
        { "--list-params", "", "print the parameter table as tab-separated text", setFlag<&Options::listParams> },
        { "--patch", "NAME", "start from a factory or user patch, by name (any letter case)", setPatchName },
        { "--program", "N", "start from factory patch N, the host program number (0 to 111)", setProgram },
        { "--patch-file", "FILE",
          "start from a .svpatch file\n"
          "(one patch option at most; --set values apply after it)",
          setPatchFile },
        { "--list-patches", "", "print program number, category and name of every patch, tab-separated",
          setFlag<&Options::listPatches> },
        { "--state-in", "FILE", "restore a saved host state (sound, patch, focus, surface) before rendering", setStateIn },
        { "--state-out", "FILE", "write the host state after rendering", setStateOut },
        { "--screens", "DIR", "after the render, write the 16 OLED screens as DIR/screen-00.png ... screen-15.png",
          setScreens },
        { "--editor-shots", "DIR",
          "render nothing: draw the editor at scale 1 for the starting sound (the patch and\n"
          "state options, --set, --focus, --surface) and write DIR/stage-sunset.png,\n"
          "stage-parts.png, browser.png and editor.png; no MIDI or WAV file is given",
          setEditorShots },
        { "--focus", "upper|lower", "the part the screens edit (default: as the patch sets it)", setFocus },
        { "--surface", "S,P[,Y]", "section 0-8, page 0-12 and play page 0-3 the screens show, as in the host state",
          setSurface },
        { "--controller", "FILE",
          "play controller messages during the render: one a line, \"SECONDS cc NUMBER VALUE\"\n"
          "(channel 15) or \"SECONDS sysex F0 ... F7\"; the render lasts until the last one plus the tail",
          setController },
        { "--controller-out", "FILE",
          "write the SysEx the instrument sends its controller during the render (display rows,\n"
          "keep-alives) as a type-0 MIDI file, as if the controller were there from the start;\n"
          "120 bpm, 960 ticks a quarter note (1920 a second); --decode-rows reads it back",
          setControllerOut },
        { "--decode-rows", "FILE DIR",
          "render nothing: read the SysEx the instrument sends the controller from FILE\n"
          "(a MIDI file or a .syx dump) and write the 16 screens it leaves into DIR\n"
          "as --screens does; the only file name given is then DIR",
          setRowStream },
    };

    const OptionRow* findOption (const juce::String& arg)
    {
        // The search is linear over a short table. Arguments must match a name or alias exactly.
        for (const auto& row : kOptions)
            if (arg == row.name || (row.alias != nullptr && arg == row.alias))
                return &row;
        return nullptr;
    }

    /** Applies the options in the order given and collects the other
        arguments, the file names, and the names of the options given. */
    bool applyArguments (const juce::StringArray& args, Options& options, juce::StringArray& files,
                         juce::StringArray& given, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto* row = findOption (arg);
            // Only a word starting with "--" is an unknown option. Any other unrecognised word,
            // including "-x", becomes a file name.
            if (row == nullptr && arg.startsWith ("--"))
                return failWith (error, "unknown option " + arg);
            if (row == nullptr)
            {
                files.add (arg);
                continue;
            }
            if (row->takesValue() && i + 1 >= args.size())
                return failWith (error, "missing value after " + arg);
            // The next argument is taken as the value even if it looks like an option. For
            // example, "--tail --stats" refuses "--stats" as the tail's value.
            const auto value = row->takesValue() ? args[++i] : juce::String();
            if (! row->apply (options, { arg, value, error }))
                return false;
            // The canonical name is recorded, so "-h" counts as "--help". Each option is recorded
            // once, however often it was given.
            given.addIfNotAlreadyThere (row->name);
        }
        return true;
    }

    /** Exactly two file names: the MIDI file to read, then the WAV file to write;
        with --decode-rows, the one folder the screens go into. */
    bool setFiles (Options& options, const juce::StringArray& files, juce::String& error)
    {
        if (options.rowStream != juce::File())
        {
            if (files.isEmpty())
                return failWith (error, "missing DIR after --decode-rows FILE");
            if (files.size() > 1)
                return failWith (error, "unexpected argument \"" + files[1] + "\"");
            // For example, "--decode-rows in.syx out" reads in.syx, and the screens go into out.
            options.screensFolder = fromWorkingFolder (files[0]);
            return true;
        }
        if (files.isEmpty())
            return failWith (error, "missing INPUT.mid and OUTPUT.wav");
        if (files.size() == 1)
            return failWith (error, "missing OUTPUT.wav");
        if (files.size() > 2)
            return failWith (error, "unexpected argument \"" + files[2] + "\"");
        options.input = fromWorkingFolder (files[0]);
        options.output = fromWorkingFolder (files[1]);
        return true;
    }

    // What the two modes that render nothing read besides their own option;
    // anything else given with them would be silently ignored, so it is an
    // error instead.
    const juce::StringArray kEditorShotsTakes { "--patch", "--program", "--patch-file", "--state-in",
                                                "--set",   "--clamp",   "--focus",      "--surface" };
    const juce::StringArray kDecodeRowsTakes {};

    bool checkNothingIgnored (const juce::StringArray& given, juce::String& error)
    {
        // Each mode present is checked on its own. With both modes given, the --editor-shots pass
        // already refuses --decode-rows, because that name is not in its list.
        for (const auto* mode : { "--editor-shots", "--decode-rows" })
        {
            if (! given.contains (mode))
                continue;
            // --decode-rows takes nothing besides itself, so any other option given with it is
            // refused.
            const auto& takes = juce::String (mode) == "--editor-shots" ? kEditorShotsTakes : kDecodeRowsTakes;
            for (const auto& option : given)
                if (option != mode && ! takes.contains (option))
                    return failWith (error, option + " has no effect with " + mode);
        }
        return true;
    }

    // Descriptions line up in this column, or start two spaces after a longer
    // option; their further lines start in it too.
    constexpr int kDescriptionColumn = 21;

    juce::String usageLines (const OptionRow& row)
    {
        auto option = "  " + juce::String (row.name) + (row.takesValue() ? " " + juce::String (row.valueName) : "");
        const auto indent = juce::String::repeatedString (" ", kDescriptionColumn);
        // For example, "  --rate HZ" is 11 characters and is padded to column 21. "  --max-length
        // SECONDS" is 22 characters and is padded to 24, two spaces past its end.
        return option.paddedRight (' ', juce::jmax (kDescriptionColumn, option.length() + 2))
             + juce::String (row.description).replace ("\n", "\n" + indent) + "\n";
    }
} // namespace

juce::StringArray choiceNames (const ParamInfo& row)
{
    juce::StringArray names;
    // The OFF-then-ON order is what makes "on" land at minimum + 1 in addSet. Rows of any other
    // kind get no names.
    if (row.kind == ParamKind::Toggle)
        names.addArray ({ "OFF", "ON" });
    else if (row.kind == ParamKind::Choice)
        for (const auto& choice : row.choices)
            names.add (juce::String (choice));
    return names;
}

juce::String usageText()
{
    juce::String text = "usage: sorvane-render [options] INPUT.mid OUTPUT.wav\n"
                        "       sorvane-render --decode-rows FILE DIR\n"
                        "       sorvane-render --editor-shots DIR [patch and state options]\n";
    for (const auto& row : kOptions)
        if (*row.description != '\0')
            text << usageLines (row);
    return text;
}

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Options options;
    juce::StringArray files, given;
    // Ranges are checked before the help and listing modes return, so a bad --set fails even with
    // --help.
    if (! applyArguments (args, options, files, given, error) || ! checkRanges (options, error))
        return std::nullopt;
    // Help and the listings render nothing, so they need no files.
    if (options.help || options.listParams || options.listPatches)
        return options;
    // The help and listing modes have already returned above, so the ignored-option check never
    // applies to them.
    if (! checkNothingIgnored (given, error))
        return std::nullopt;
    if (options.editorShotsFolder != juce::File())
    {
        if (! files.isEmpty())
        {
            error = "unexpected argument \"" + files[0] + "\" (--editor-shots takes no MIDI or WAV file)";
            return std::nullopt;
        }
        return options;
    }
    if (! setFiles (options, files, error))
        return std::nullopt;
    return options;
}

} // namespace sv::render
