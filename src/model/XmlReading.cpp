/*
 * Screens XML from outside before the framework's parser sees it. parse() first bounds the size,
 * then runs a linear pre-scan that tracks nesting depth and rejects declarations; only text that
 * passes both reaches juce::XmlDocument. parseFile() and parseStateBlock() each extract text under
 * the same byte limit and hand it to parse(), so every route shares one set of limits. Outcomes go
 * to an optional Status pointer, which parseStateBlock() never supplies.
 */
#include "model/XmlReading.h"

#include <cstring>

namespace sv::xml
{

namespace
{
    /** A coarse scan of the markup: counts nesting and refuses any "<!"
        declaration other than a comment or CDATA. Whatever passes still has
        to parse. */
    bool plausible (const juce::String& text)
    {
        // Counts open elements seen so far. Closing tags lower it and self-closing tags leave it
        // unchanged, so `<a><b/></a>` peaks at 1.
        int depth = 0;
        auto p = text.getCharPointer();

        // Moves past the next occurrence of terminator. If there is none, p runs to the end and
        // the scan finishes, leaving the unterminated construct to the parser.
        auto skipPast = [&p] (const char* terminator)
        {
            const int n = (int) std::strlen (terminator);
            while (! p.isEmpty())
            {
                if (p.compareUpTo (juce::CharPointer_ASCII (terminator), n) == 0)
                {
                    p += n;
                    return;
                }
                ++p;
            }
        };

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }
            ++p;
            const auto c = *p;
            if (c == '?')
            {
                skipPast ("?>");
            }
            else if (c == '!')
            {
                // Comments and CDATA may contain '<' and '>', so their bodies are skipped whole
                // rather than scanned as tags.
                if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
                    skipPast ("-->");
                else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
                    skipPast ("]]>");
                else
                    return false; // DOCTYPE, ENTITY and the like
            }
            else if (c == '/')
            {
                --depth;
                skipPast (">");
            }
            else
            {
                // An opening tag: walk to its end, stepping over quoted attribute values.
                juce::juce_wchar quote = 0, previous = 0;
                // Quotes are tracked so that a '>' or '/' inside an attribute value, as in `<a
                // x="/>">`, neither ends the tag nor marks it self-closing.
                while (! p.isEmpty())
                {
                    const auto ch = *p;
                    ++p;
                    if (quote != 0)
                    {
                        if (ch == quote)
                            quote = 0;
                    }
                    else if (ch == '"' || ch == '\'')
                    {
                        quote = ch;
                    }
                    else if (ch == '>')
                    {
                        break;
                    }
                    previous = ch;
                }
                // previous holds the last character before '>', so a tag ending in '/>' opens
                // nothing. Only opening tags are checked against kMaxDepth, so the seventeenth
                // nested open tag is the first refused.
                if (previous != '/' && ++depth > kMaxDepth)
                    return false;
            }
        }
        return true;
    }

    void report (Status* status, Status value)
    {
        if (status != nullptr)
            *status = value;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Status* status)
{
    // The size check comes first so that the scan's cost is bounded as well as the parser's.
    if (text.getNumBytesAsUTF8() > (size_t) kMaxBytes)
    {
        report (status, Status::tooLarge);
        return nullptr;
    }
    if (! plausible (text))
    {
        report (status, Status::refused);
        return nullptr;
    }
    auto root = juce::XmlDocument (text).getDocumentElement();
    report (status, root != nullptr ? Status::ok : Status::notXml);
    return root;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Status* status)
{
    if (! file.existsAsFile())
    {
        report (status, Status::missing);
        return nullptr;
    }

    const auto size = file.getSize();
    // Zero covers empty files and files that report no size; neither is ever opened.
    if (size <= 0)
    {
        report (status, Status::empty);
        return nullptr;
    }
    if (size > kMaxBytes)
    {
        report (status, Status::tooLarge);
        return nullptr;
    }

    juce::MemoryBlock data;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            report (status, Status::unreadable);
            return nullptr;
        }
        // Never more than the limit plus one byte, even if the file grew since it was measured.
        in.readIntoMemoryBlock (data, (ssize_t) kMaxBytes + 1);
    }
    // Checked again because the file may have shrunk or grown between being measured and being
    // read.
    if (data.getSize() == 0)
    {
        report (status, Status::empty);
        return nullptr;
    }
    if ((juce::int64) data.getSize() > kMaxBytes)
    {
        report (status, Status::tooLarge);
        return nullptr;
    }

    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()), status);
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, size_t sizeInBytes)
{
    // The framework's layout: little-endian magic number, little-endian text
    // length, then the text (usually with a terminating zero).
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr size_t kHeader = 8;
    if (data == nullptr || sizeInBytes <= kHeader)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return nullptr;

    const size_t declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Clamped to the bytes actually present, so a 20-byte block declaring 100 reads only its 12
    // text bytes.
    const size_t length = std::min (declared, sizeInBytes - kHeader);
    if (length == 0 || (juce::int64) length > kMaxBytes)
        return nullptr;

    // The text ends at its first zero byte, as the framework reads it.
    const auto* text = bytes + kHeader;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, length));
    // Without a zero byte, the whole clamped length is text. No status is passed, so a refusal and
    // a parse failure both just give nothing.
    const size_t textLength = zero != nullptr ? (size_t) (zero - text) : length;
    return parse (juce::String::fromUTF8 (text, (int) textLength));
}

} // namespace sv::xml
