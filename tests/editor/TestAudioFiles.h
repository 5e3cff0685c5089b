#pragma once

#include "support/ChordProgression.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Audio files written for a test into a folder of their own, removed with it. */
class TestAudioFiles
{
public:
    TestAudioFiles()
    {
        folder.createDirectory();
        formats.registerBasicFormats();
    }

    ~TestAudioFiles() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Stereo 16-bit audio in the format that the name's extension picks (not mp3). */
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate = 44100.0)
    {
        const auto result = file (name);
        auto* format = formats.findFormatForFileExtension (result.getFileExtension());
        auto stream = result.createOutputStream();

        if (format == nullptr || stream == nullptr)
            return {};

        const std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return result;
    }

    /** MPEG-1 layer III at 44.1 kHz, 128 kbit/s, stereo: frames without coded data, which
        decode to silence. JUCE writes no MP3, and this is all a damaged-file test needs. */
    juce::File writeSilentMp3 (const juce::String& name, int frames)
    {
        constexpr int frameBytes = 417;   // 144 x 128000 / 44100, no padding
        juce::MemoryBlock data ((size_t) (frames * frameBytes), true);
        auto* bytes = static_cast<juce::uint8*> (data.getData());

        for (int f = 0; f < frames; ++f)
        {
            auto* header = bytes + f * frameBytes;
            header[0] = 0xff;
            header[1] = 0xfb;
            header[2] = 0x90;
            header[3] = 0x00;
        }

        return writeBytes (name, data);
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto result = file (name);
        result.replaceWithData (data.getData(), data.getSize());
        return result;
    }

    static juce::AudioBuffer<float> chords (double seconds, double sampleRate = 44100.0)
    {
        ChordProgression progression (sampleRate);
        juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto value = progression.next();
            audio.setSample (0, i, value);
            audio.setSample (1, i, value);
        }

        return audio;
    }

    juce::AudioFormatManager formats;

private:
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("BrondelAudioFiles", "") };
};
