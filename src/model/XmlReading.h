#pragma once

// The one way the program reads XML that came from outside: patch files, the
// settings file and host state. The framework's parser recurses once per
// nesting level and expands entities declared in a document type, so a small
// hostile text (a self-referencing entity, a few thousand nested tags) can
// exhaust the stack or memory. Text is therefore checked before it is parsed:
// bounded in size, bounded in depth, and without a DOCTYPE or other
// declarations. Everything the program reads is two or three levels deep and
// declares nothing, so the limits refuse nothing it writes.

#include <memory>

#include <juce_core/juce_core.h>

namespace sv::xml
{

/** No file or state the program reads may be larger than this: a patch is
    about 10 kB and a host state about 15 kB, so a megabyte leaves room for
    hand-edited files while keeping a stray huge file from stalling a load. */
constexpr juce::int64 kMaxBytes = 1 << 20;

/** Deepest element nesting accepted (the program's own documents use three). */
constexpr int kMaxDepth = 16;

enum class Status
{
    ok,
    missing,    // no such file, or not a file
    empty,
    tooLarge,   // over kMaxBytes
    unreadable,
    refused,    // nests too deeply or declares a document type or entities
    notXml      // does not parse
};

/** The text's root element, or nothing when the text is refused or does not parse. */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Status* status = nullptr);

/** Reads a file of at most kMaxBytes and parses it as above. The size is
    checked before opening, so special files that report no size (pipes,
    devices behind a link) are never read and cannot block. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Status* status = nullptr);

/** The XML inside the framework's plug-in state block (a magic number, a
    length, then UTF-8 text), parsed as above; nothing when the block is too
    short, not a state block, too large or refused. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, size_t sizeInBytes);

} // namespace sv::xml
