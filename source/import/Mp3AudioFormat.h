#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** MPEG audio files (Layers I to III; MPEG-1, 2 and 2.5 at every rate they define), read with
    libmpg123. Writing is not offered.

    A reader's length is what decoding the file gives, counted by decoding it once when the
    reader is made: a frame count in the file's Info or Xing frame is only what the encoder meant
    to write, so a cut-short file would claim audio it does not hold. The encoder's delay and
    padding that a LAME tag names are left out.
*/
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    /** shouldExit, when set, is asked at every frame that a new reader counts: once it answers
        true the count stops there and no reader is made. */
    explicit Mp3AudioFormat (std::function<bool()> shouldExit = nullptr);

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double sampleRateToUse, unsigned int numberOfChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

private:
    class Reader;

    const std::function<bool()> shouldExit;
};
