/*
 * Parses a controller script into timed MIDI messages. Each line is cut into blank-separated
 * tokens. readLine checks the time and dispatches on the second word to the cc or sysex reader.
 * Each reader returns either a message or a one-line problem. parseControllerScript stops at the
 * first problem and keeps none of the messages. readControllerScript bounds and reads the file
 * before handing its text over.
 */
#include "ControllerScript.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace sv::render
{

namespace
{
    constexpr std::uint8_t kControlChangeChannel15 = 0xBE;
    constexpr std::uint8_t kSysExStart = 0xF0, kSysExEnd = 0xF7;
    constexpr int kHighestDataByte = 0x7F;
    constexpr size_t kLongestQuotedToken = 24; // characters of a bad token an error repeats

    // '\r' counts as blank, so lines ending in CRLF tokenise the same as LF lines.
    bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

    std::vector<std::string> tokensOf (const std::string& line)
    {
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && isBlank (line[i]))
                ++i;
            const size_t start = i;
            while (i < line.size() && ! isBlank (line[i]))
                ++i;
            if (i > start)
                tokens.push_back (line.substr (start, i - start));
        }
        return tokens;
    }

    /** A token as an error repeats it: shortened, and printable whatever bytes the file held. */
    juce::String quoted (const std::string& token)
    {
        std::string shown;
        // Bytes outside printable ASCII show as '?', and only the first 24 characters are kept, so
        // a binary or very long token cannot flood the error.
        for (size_t i = 0; i < token.size() && i < kLongestQuotedToken; ++i)
        {
            const auto c = (unsigned char) token[i];
            shown += c >= 0x20 && c < 0x7F ? (char) c : '?';
        }
        if (token.size() > kLongestQuotedToken)
            shown += "...";
        return "\"" + juce::String (shown) + "\"";
    }

    /** Seconds: a finite number of at least 0, the whole token. */
    bool parseSeconds (const std::string& token, double& seconds)
    {
        char* end = nullptr;
        seconds = std::strtod (token.c_str(), &end);
        // The whole token must be a number: "1.5" is read but "1.5s" is refused, and strtod's
        // "inf" and "nan" fail the finiteness test.
        return end != token.c_str() && *end == '\0' && std::isfinite (seconds) && seconds >= 0.0;
    }

    /** A data byte 0..127, written in decimal digits only. */
    bool parseDataByte (const std::string& token, int& value)
    {
        // Capping the length at three digits keeps the value from overflowing; "007" is read as 7,
        // while "128", "-1" and "0x10" are refused.
        if (token.empty() || token.size() > 3)
            return false;
        value = 0;
        for (char c : token)
        {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return value <= kHighestDataByte;
    }

    int hexDigit (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** What one line says, or why it cannot be read. */
    struct LineReading
    {
        ControllerMessage message;
        juce::String problem; // empty when the line is good
    };

    // A reading with a problem carries an empty message.
    LineReading refuse (const juce::String& problem) { return { {}, problem }; }

    LineReading readControlChange (double seconds, const std::vector<std::string>& tokens)
    {
        if (tokens.size() != 4)
            return refuse ("cc takes a controller number and a value, as in \"1.5 cc 16 127\"");
        int number = 0, value = 0;
        if (! parseDataByte (tokens[2], number))
            return refuse ("controller number " + quoted (tokens[2]) + " is not a whole number from 0 to 127");
        if (! parseDataByte (tokens[3], value))
            return refuse ("controller value " + quoted (tokens[3]) + " is not a whole number from 0 to 127");
        return { { seconds, { kControlChangeChannel15, (std::uint8_t) number, (std::uint8_t) value } }, {} };
    }

    LineReading readSysEx (double seconds, const std::vector<std::string>& tokens)
    {
        // readLine has already checked that there are at least two tokens, so this cannot wrap;
        // the size limit is checked before any byte is converted.
        const size_t count = tokens.size() - 2;
        if (count > (size_t) kMaxSysExBytes)
            return refuse ("sysex of " + juce::String ((juce::int64) count) + " bytes, over the limit of "
                           + juce::String (kMaxSysExBytes));

        std::vector<std::uint8_t> bytes;
        bytes.reserve (count);
        for (size_t i = 2; i < tokens.size(); ++i)
        {
            const auto& token = tokens[i];
            const int high = token.size() == 2 ? hexDigit (token[0]) : -1;
            const int low = token.size() == 2 ? hexDigit (token[1]) : -1;
            if (high < 0 || low < 0)
                return refuse ("sysex byte " + quoted (token) + " is not two hex digits");
            bytes.push_back ((std::uint8_t) (high * 16 + low));
        }
        // The count is checked after the hex, so "sysex F0 ZZ" reports the bad byte first; "sysex"
        // with nothing after it ends up here.
        if (count < 2)
            return refuse ("sysex takes the whole message in hex, F0 first and F7 last");
        if (bytes.front() != kSysExStart)
            return refuse ("sysex must begin with F0");
        if (bytes.back() != kSysExEnd)
            return refuse ("sysex must end with F7");
        // Only the bytes between the first and the last must be data bytes. For "F0 7E 80 F7", the
        // 80 at index 2 is reported as byte 3, taken from token 4.
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            if (bytes[i] > kHighestDataByte)
                return refuse ("sysex byte " + quoted (tokens[i + 2]) + " (byte " + juce::String ((juce::int64) i + 1)
                               + ") is above 7F; only F0 and F7 may be");
        return { { seconds, std::move (bytes) }, {} };
    }

    LineReading readLine (const std::vector<std::string>& tokens, double earliest)
    {
        double seconds = 0.0;
        if (! parseSeconds (tokens[0], seconds))
            return refuse ("time " + quoted (tokens[0]) + " is not a number of seconds from 0 up");
        // The comparison is strict, so a line may repeat the previous time.
        if (seconds < earliest)
            return refuse ("time " + juce::String (seconds) + " is earlier than the line before ("
                           + juce::String (earliest) + "); times must not go backwards");
        if (tokens.size() < 2)
            return refuse ("a time and nothing after it (expected cc or sysex)");

        // The word is matched without regard to case, so "CC" and "SysEx" are accepted.
        const auto word = juce::String (tokens[1]).toLowerCase();
        if (word == "cc")
            return readControlChange (seconds, tokens);
        if (word == "sysex")
            return readSysEx (seconds, tokens);
        return refuse ("unknown word " + quoted (tokens[1]) + " (expected cc or sysex)");
    }
} // namespace

ParsedScript parseControllerScript (const std::string& text)
{
    ParsedScript parsed;
    double earliest = 0.0;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The count includes blank and comment lines, so badLine matches the line number a text
        // editor shows.
        ++lineNumber;
        const auto tokens = tokensOf (text.substr (start, end - start));
        start = end + 1;
        // Tokens are never empty, so their first character always exists; only '#' at the start of
        // the first token marks a comment.
        if (tokens.empty() || tokens[0][0] == '#')
            continue;

        auto reading = readLine (tokens, earliest);
        if (reading.problem.isNotEmpty())
        {
            // A bad line leaves no messages, so a caller cannot play half a script.
            parsed.messages.clear();
            parsed.badLine = lineNumber;
            parsed.problem = reading.problem;
            return parsed;
        }
        // Later lines are measured against the time of the last good message.
        earliest = reading.message.seconds;
        parsed.messages.push_back (std::move (reading.message));
    }
    return parsed;
}

bool readControllerScript (const juce::File& file, ControllerMessages& messages, juce::String& error)
{
    // A regular file only (a pipe would block), and its size checked before a
    // byte is read, so a huge file is refused without loading it.
    const auto path = file.getFullPathName();
    struct stat info;
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        error = "cannot read controller file " + path + ": no such file";
        return false;
    }
    if (! S_ISREG (info.st_mode))
    {
        error = "cannot read controller file " + path + ": not a regular file";
        return false;
    }
    if ((juce::int64) info.st_size > kMaxScriptBytes)
    {
        error = "controller file " + path + " is larger than " + juce::String (kMaxScriptBytes / (1 << 20))
              + " MiB: not a controller script";
        return false;
    }

    juce::MemoryBlock block;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot read controller file " + path + ": " + stream.getStatus().getErrorMessage();
        return false;
    }
    // Reading one byte past the limit catches a file that grew after stat, without reading more
    // than that.
    if (stream.readIntoMemoryBlock (block, (ssize_t) kMaxScriptBytes + 1) > (size_t) kMaxScriptBytes)
    {
        error = "controller file " + path + " grew past " + juce::String (kMaxScriptBytes / (1 << 20))
              + " MiB while it was read";
        return false;
    }

    auto parsed = parseControllerScript (std::string (static_cast<const char*> (block.getData()), block.getSize()));
    if (! parsed.ok())
    {
        error = "controller file " + path + ", line " + juce::String (parsed.badLine) + ": " + parsed.problem;
        return false;
    }
    messages = std::move (parsed.messages);
    return true;
}

} // namespace sv::render
