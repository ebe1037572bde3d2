#pragma once

// A WAV writer for 32-bit float audio with the extensible header: format
// WAVE_FORMAT_EXTENSIBLE, the IEEE float sub-format, 32 valid bits and the
// speakers' channel mask (centre for mono, left and right for stereo), plus
// the sample count in a "fact" chunk, as the format asks of float data. The
// framework's own writer leaves mono and stereo files in the older float
// format, which some tools read only with a warning.
//
// Past 4 GiB of audio the file becomes RF64: the header keeps room for the
// large sizes from the start, as a JUNK chunk that readers skip.

#include <juce_audio_formats/juce_audio_formats.h>

namespace sv::render
{

class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    /** Writes into out, which it owns from here on, and which must be able to
        seek back to its start (the sizes are written last). */
    FloatWavWriter (juce::OutputStream* out, double sampleRate, int numChannels);
    /** Writes the header with the final sizes. */
    ~FloatWavWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

private:
    bool writeHeader();

    juce::int64 framesWritten = 0;
    juce::HeapBlock<float> interleaved;
    int interleavedCapacity = 0;
    bool failed = false;
};

} // namespace sv::render
