#include "FileImport.h"

#include "AudioFileChunkCheck.h"
#include "FlacFrameCounter.h"
#include "Mp3AudioFormat.h"

namespace
{
    /** JUCE's WAV, AIFF and FLAC readers take the sample count from the header and read silence
        past the end of the file, so a header claiming 4 GB turns a short file into hours of zeros.
        A WAV or AIFF's memory-mapped reader maps only the bytes the file has. A FLAC has no such
        reader: its frames are counted by decoding it once, a small cost beside the analysis of
        those frames. An MP3's reader counts its frames itself. */
    juce::int64 framesTheFileHolds (juce::AudioFormat& format, const juce::File& file, const juce::AudioFormatReader& reader,
                                    const std::function<bool()>& shouldExit)
    {
        if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
        {
            juce::FileInputStream stream (file);
            return stream.openedOk() ? FlacFrameCounter::countFrames (stream, shouldExit) : 0;
        }

        const std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

        if (mapped == nullptr)
            return reader.lengthInSamples;

        if (mapped->mapEntireFile())
            return mapped->getMappedSection().getEnd();

        // Nothing could be mapped (no sample data at all, or no mapping to be had): the whole
        // file as sample frames is still a bound.
        const auto bytesPerFrame = std::max (1, (int) reader.numChannels * (int) reader.bitsPerSample / 8);
        return file.getSize() / bytesPerFrame;
    }

    /** Channels that a 16-bit count can name, samples of up to 32 bits that give a frame at least
        one byte, and a rate. JUCE's AIFF and WAV readers take a count as a signed 16-bit number, so
        a negative one comes out above 4 billion, and an AIFF's sample size may be anything: the
        memory-mapped readers would then divide by frames of no bytes. */
    bool describesAudio (const juce::AudioFormatReader& reader)
    {
        return reader.numChannels >= 1 && reader.numChannels <= 65535
               && reader.bitsPerSample <= 32 && reader.numChannels * reader.bitsPerSample >= 8
               && reader.sampleRate > 0;
    }
}

namespace FileImport
{
    bool isImportableDrop (const juce::StringArray& paths, bool fileAnalysisRunning)
    {
        if (fileAnalysisRunning || paths.size() != 1)
            return false;

        const juce::File file (paths[0]);
        return file.hasFileExtension (fileExtensions) && file.existsAsFile();
    }

    void registerFormats (juce::AudioFormatManager& formats, const std::function<bool()>& shouldExit)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new Mp3AudioFormat (shouldExit), false);
    }

    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                           const std::function<bool()>& shouldExit)
    {
        juce::FileInputStream stream (file);

        if (stream.openedOk() && ! AudioFileChunkCheck::isSafeToRead (stream))
            return {};

        const auto exitRequested = [&shouldExit] { return shouldExit != nullptr && shouldExit(); };
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || exitRequested() || ! describesAudio (*reader))
            return {};

        auto* format = formats.findFormatForFileExtension (file.getFileExtension());

        if (format == nullptr)
            return reader;

        const auto frames = framesTheFileHolds (*format, file, *reader, shouldExit);

        if (exitRequested())
            return {};

        if (frames >= reader->lengthInSamples)
            return reader;

        return std::make_unique<juce::AudioSubsectionReader> (reader.release(), 0, std::max (frames, (juce::int64) 0), true);
    }

    juce::String progressText (float progress)
    {
        return "IMPORT " + juce::String (juce::roundToInt (100.0 * progress)) + "% | FULL FILE ANALYSIS";
    }

    juce::String resultText (const FileAnalysisResult& result, const juce::String& fileName)
    {
        const auto* prefix = result.verified ? "FILE KEY | " : result.note >= 0 ? "FILE NOTES | " : "FILE | ";
        return prefix + fileName;
    }
}
