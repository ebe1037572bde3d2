/*
 * Writes 32-bit float audio as a WAV file whose header always has the same size, so it is written
 * twice. The constructor writes it with zero sizes, which puts the samples after it. The
 * destructor seeks back to the start and writes it again with the final sizes, counted by each
 * write call as it interleaves and appends a block. When those sizes no longer fit in 32 bits, the
 * second header becomes RF64 with a ds64 chunk.
 */
#include "FloatWavWriter.h"

namespace sv::render
{

namespace
{
constexpr juce::uint32 kSpeakerFrontLeft = 0x1, kSpeakerFrontRight = 0x2, kSpeakerFrontCentre = 0x4;
// This adds up to 116 bytes. The reserved chunk is 28 bytes as either ds64 or JUNK, so both forms
// of the header are the same length.
constexpr int kHeaderBytes = 12 + (8 + 28) + (8 + 40) + (8 + 4) + 8; // RIFF, ds64 room, fmt, fact, data header
constexpr juce::int64 kLargestRiff = 0xFFFFFFFFLL;

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT: 00000003-0000-0010-8000-00aa00389b71.
const juce::uint8 kFloatSubFormat[16] { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

int chunkId (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }
} // namespace

FloatWavWriter::FloatWavWriter (juce::OutputStream* out, double rate, int numChannels)
    : juce::AudioFormatWriter (out, "WAV file", rate, (unsigned int) numChannels, 32)
{
    usesFloatingPointData = true;
    failed = ! writeHeader();
}

FloatWavWriter::~FloatWavWriter()
{
    if (output != nullptr && output->setPosition (0))
        writeHeader();
}

bool FloatWavWriter::writeHeader()
{
    const int channels = (int) numChannels;
    const juce::int64 dataBytes = framesWritten * channels * 4;
    // Counts everything after the RIFF size field, plus a pad byte for an odd data size. For
    // example, stereo with 1000 frames gives 8000 data bytes and 108 + 8000 = 8108.
    const juce::int64 riffBytes = kHeaderBytes - 8 + dataBytes + (dataBytes & 1);
    const bool rf64 = riffBytes > kLargestRiff;
    // In RF64 every 32-bit size is all ones, and the real sizes are in ds64.
    auto size32 = [rf64] (juce::int64 bytes) { return rf64 ? (int) 0xFFFFFFFF : (int) (juce::uint32) bytes; };

    auto& o = *output;
    bool ok = o.writeInt (chunkId (rf64 ? "RF64" : "RIFF")) && o.writeInt (size32 (riffBytes)) && o.writeInt (chunkId ("WAVE"));

    // The large sizes (RF64), or the same room as a chunk readers skip.
    ok = ok && o.writeInt (chunkId (rf64 ? "ds64" : "JUNK")) && o.writeInt (28);
    ok = ok && o.writeInt64 (rf64 ? riffBytes : 0) && o.writeInt64 (rf64 ? dataBytes : 0)
         && o.writeInt64 (rf64 ? framesWritten : 0) && o.writeInt (0);

    // Any other channel count gets a mask of 0, which assigns no speaker positions.
    const juce::uint32 mask = channels == 1 ? kSpeakerFrontCentre : channels == 2 ? (kSpeakerFrontLeft | kSpeakerFrontRight) : 0;
    ok = ok && o.writeInt (chunkId ("fmt ")) && o.writeInt (40);
    ok = ok && o.writeShort ((short) 0xFFFE) && o.writeShort ((short) channels) && o.writeInt ((int) sampleRate)
         && o.writeInt ((int) sampleRate * channels * 4) && o.writeShort ((short) (channels * 4)) && o.writeShort (32);
    // The 22 is the byte count of the extension that follows: valid bits (2), mask (4) and
    // sub-format (16).
    ok = ok && o.writeShort (22) && o.writeShort (32) && o.writeInt ((int) mask) && o.write (kFloatSubFormat, 16);

    ok = ok && o.writeInt (chunkId ("fact")) && o.writeInt (4) && o.writeInt (size32 (framesWritten));
    ok = ok && o.writeInt (chunkId ("data")) && o.writeInt (size32 (dataBytes));
    return ok;
}

bool FloatWavWriter::write (const int** samplesToWrite, int numSamples)
{
    // After one failed write, every later write fails too. An empty block succeeds without
    // touching the stream.
    if (failed || numSamples <= 0)
        return ! failed;
    // The framework hands float data through the int pointers of its interface.
    const auto** channelsIn = reinterpret_cast<const float**> (samplesToWrite);
    const int channels = (int) numChannels;
    // The buffer only grows. It is allocated without zeroing, because the loop below overwrites
    // every slot it uses.
    if (interleavedCapacity < numSamples * channels)
    {
        interleavedCapacity = numSamples * channels;
        interleaved.allocate ((size_t) interleavedCapacity, false);
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            interleaved[i * channels + c] = channelsIn[c] != nullptr ? channelsIn[c][i] : 0.0f;

    // Little-endian on disk, as on the machines this runs on; the framework converts elsewhere.
    static_assert (juce::ByteOrder::isBigEndian() == false, "float samples are written in the machine's order");
    const size_t bytes = (size_t) (numSamples * channels) * sizeof (float);
    if (! output->write (interleaved.getData(), bytes))
    {
        failed = true;
        return false;
    }
    // Frames are counted only after the whole block was written, so the final header covers what
    // reached the stream.
    framesWritten += numSamples;
    // An odd data size never happens with 4-byte samples, so no pad byte is needed.
    return true;
}

} // namespace sv::render
