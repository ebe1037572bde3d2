/*
 * Turns a captured controller stream back into screen pixels. readRowStream refuses missing or
 * oversized files, then splits the content into SysEx bodies: through the MIDI file parser for a
 * .mid/.midi name or an MThd header, otherwise by scanning raw bytes for F0...F7 pairs. decodeRows
 * passes each body to unpackRow, paints every accepted row onto one of the canvases it creates and
 * counts the rest as skipped. Bodies are applied in stream order, so a row sent twice shows its
 * last contents.
 */
#include "RowDecoder.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <juce_audio_basics/juce_audio_basics.h>

#include "surface/ScreenStream.h"

namespace sv::render
{

namespace
{
    // A capture of hours of controller traffic is a few MiB; anything far
    // larger is not a capture, and is refused before it is read into memory.
    constexpr juce::int64 kMaxStreamBytes = 64 * 1024 * 1024;
    constexpr std::uint8_t kSysExStart = 0xF0;
    constexpr std::uint8_t kSysExEnd = 0xF7;
    constexpr int kMainScreenHeight = 64; // pixels
    constexpr int kPotScreenHeight = 32;
    constexpr int kBandPixels = 8;        // one page-layout byte covers 8 pixel rows

    bool isMidiFile (const juce::File& file, const juce::MemoryBlock& content)
    {
        // Either test is enough: a MIDI file renamed to .syx is still recognised by its header.
        return file.hasFileExtension (".mid;.midi")
            || (content.getSize() >= 4 && std::memcmp (content.getData(), "MThd", 4) == 0);
    }

    /** SysEx bodies of every track, in time order; at equal times the earlier track first. */
    bool midiSysEx (const juce::File& file, const juce::MemoryBlock& content, std::vector<juce::MemoryBlock>& bodies,
                    juce::String& error)
    {
        juce::MemoryInputStream stream (content, false);
        juce::MidiFile midiFile;
        if (! midiFile.readFrom (stream, false))
        {
            error = "not a valid standard MIDI file: " + file.getFullPathName();
            return false;
        }
        // order is the arrival index across all tracks, and tracks are read in order, so sorting
        // on (ticks, order) puts an event from track 0 before one from track 1 at the same tick
        // and keeps each track's own order.
        struct Event
        {
            double ticks;
            int order;
            juce::MemoryBlock body;
        };
        std::vector<Event> events;
        for (int t = 0; t < midiFile.getNumTracks(); ++t)
            for (const auto* holder : *midiFile.getTrack (t))
                if (holder->message.isSysEx())
                    events.push_back ({ holder->message.getTimeStamp(), (int) events.size(),
                                        juce::MemoryBlock (holder->message.getSysExData(),
                                                           (size_t) holder->message.getSysExDataSize()) });
        std::stable_sort (events.begin(), events.end(),
                          [] (const Event& a, const Event& b) { return std::tie (a.ticks, a.order) < std::tie (b.ticks, b.order); });
        for (auto& event : events)
            bodies.push_back (std::move (event.body));
        return true;
    }

    // Row r is the 8-pixel band starting at y = r * 8, and bit 0 of each byte is its top pixel:
    // row 2 with data[3] = 0x05 lights (3, 16) and (3, 18) and darkens (3, 17) and (3, 19) to (3,
    // 23). Because dark pixels are written too, a later copy of a row replaces an earlier one
    // completely.
    void applyRow (OledCanvas& canvas, int row, const std::uint8_t* data)
    {
        // Clear the band, then light its set bits: the canvas takes pixels, not bytes.
        for (int x = 0; x < screenstream::kRowBytes; ++x)
            for (int bit = 0; bit < kBandPixels; ++bit)
            {
                canvas.setDrawColor ((data[x] >> bit) & 1);
                canvas.drawPixel (x, row * kBandPixels + bit);
            }
    }
} // namespace

// Only F7 ends a message, so an F0 inside an open message stays in its body. Example: 00 F0 01 02
// F7 F0 F7 gives the bodies {01 02} and an empty one.
bool splitSysEx (const juce::MemoryBlock& dump, std::vector<juce::MemoryBlock>& bodies, juce::String& error)
{
    const auto* bytes = static_cast<const std::uint8_t*> (dump.getData());
    const size_t size = dump.getSize();
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != kSysExStart)
            continue;
        size_t end = i + 1;
        while (end < size && bytes[end] != kSysExEnd)
            ++end;
        if (end >= size)
        {
            error = "unterminated SysEx message (F0 at byte " + juce::String ((juce::int64) i) + " has no F7)";
            return false;
        }
        bodies.emplace_back (bytes + i + 1, end - i - 1);
        i = end;
    }
    return true;
}

DecodedScreens decodeRows (const std::vector<juce::MemoryBlock>& bodies)
{
    DecodedScreens decoded;
    for (int s = 0; s < screenstream::kNumScreens; ++s)
        decoded.screens.emplace_back (s == screenstream::kMainScreen ? kMainScreenHeight : kPotScreenHeight);
    std::uint8_t data[screenstream::kRowBytes];
    for (const auto& body : bodies)
    {
        int screen = 0, row = 0;
        // A body that unpackRow rejects only raises skipped. The screen it reports indexes the
        // canvases directly.
        if (unpackRow (static_cast<const std::uint8_t*> (body.getData()), (int) body.getSize(), screen, row, data))
        {
            applyRow (decoded.screens[(size_t) screen], row, data);
            ++decoded.rows;
        }
        else
        {
            ++decoded.skipped;
        }
    }
    return decoded;
}

bool readRowStream (const juce::File& file, std::vector<juce::MemoryBlock>& bodies, juce::String& error)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
    {
        error = "cannot read " + name + ": no such file";
        return false;
    }
    if (file.getSize() > kMaxStreamBytes)
    {
        error = "cannot read " + name + ": over the limit of 64 MiB";
        return false;
    }
    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
    {
        error = "cannot read " + name;
        return false;
    }
    // This clear runs only after the file has loaded, so the earlier failures leave the caller's
    // vector untouched.
    bodies.clear();
    if (isMidiFile (file, content))
        return midiSysEx (file, content, bodies, error);
    if (! splitSysEx (content, bodies, error))
    {
        // The splitter's message carries no path, so the file name is added here.
        error = name + ": " + error;
        return false;
    }
    return true;
}

} // namespace sv::render
