#include <gtest/gtest.h>

#include "analysis/FileAnalysis.h"
#include "import/FileImport.h"
#include "TestAudioFiles.h"

#include <complex>

// The MP3s in tests/fixtures/mp3 were made once with LAME 3.100, which the build does not need,
// from WAVs that TestAudioFiles writes: chords-RATE.wav is
//   files.write ("chords-RATE.wav", TestAudioFiles::chords (1.0, RATE), RATE)
// (a second of stereo), chords-16s-22050.wav the same with TestAudioFiles::chords (16.0, 22050.0),
// and cover.png a 48 x 48 PNG of random pixels, 7 KB, written by JUCE's PNGImageFormat:
//   lame --noreplaygain --resample 44.1 -b 64 chords-44100.wav mpeg1-44100-cbr-stereo.mp3
//   lame --noreplaygain --resample 48 -V 9 -m m chords-48000.wav mpeg1-48000-vbr-mono.mp3
//   lame --noreplaygain --resample 32 -t -b 32 chords-32000.wav mpeg1-32000-cbr-no-info-stereo.mp3
//   lame --noreplaygain --resample 24 -b 64 -m m chords-24000.wav mpeg2-24000-cbr-mono.mp3
//   lame --noreplaygain --resample 22.05 -V 6 chords-22050.wav mpeg2-22050-vbr-stereo.mp3
//   lame --noreplaygain --resample 16 -t -b 8 -m m chords-16000.wav mpeg2-16000-cbr-no-info-mono.mp3
//   lame --noreplaygain --resample 12 -V 9 -m m chords-12000.wav mpeg25-12000-vbr-mono.mp3
//   lame --noreplaygain --resample 11.025 -b 32 chords-11025.wav mpeg25-11025-cbr-stereo.mp3
//   lame --noreplaygain --resample 8 -t -b 8 chords-8000.wav mpeg25-8000-cbr-no-info-stereo.mp3
//   lame --noreplaygain --resample 44.1 -b 64 --ti cover.png --tt Chords chords-44100.wav id3v2-picture.mp3
//   lame --noreplaygain --resample 44.1 -b 64 --id3v1-only --tt Chords chords-44100.wav id3v1.mp3
//   lame --noreplaygain --resample 22.05 -b 24 -m m chords-16s-22050.wav progression-in-g-22050.mp3
// The CBR rows with an Info frame have frames large enough to hold it: lame leaves it out of
// smaller ones (below 64 kbit/s for MPEG-1 stereo), as -t does.
// The tones are a second of TestAudioFiles::tone: tone-right-44100.wav stereo, the left channel
// silent and the right tone (440.0, 44100, 44100.0); tone-660-22050.wav tone (660.0, 22050, 22050.0),
// mono. Two files joined end to end (cat) make one whose rate and channels change part-way:
//   lame --noreplaygain --resample 44.1 -b 64 tone-right-44100.wav mpeg1-44100-stereo-right-only.mp3
//   lame --noreplaygain --resample 22.05 -t -b 32 -m m tone-660-22050.wav tone-660-22050.mp3
//   lame --noreplaygain --resample 44.1 -t -b 64 tone-right-44100.wav tone-right-44100-no-info.mp3
//   cat mpeg1-44100-stereo-right-only.mp3 tone-660-22050.mp3 > mpeg1-44100-stereo-then-mpeg2-22050-mono.mp3
//   cat tone-660-22050.mp3 tone-right-44100-no-info.mp3 > mpeg2-22050-mono-then-mpeg1-44100-stereo.mp3
// Only the first file's LAME tag is read: the second part keeps its delay (576 + 529 samples)
// and padding, and the 22050 Hz part is 41 frames of 576.

namespace
{
    juce::File fixture (const char* name)
    {
        return juce::File (BRONDEL_MP3_FIXTURE_DIR).getChildFile (name);
    }

    std::unique_ptr<juce::AudioFormatReader> importReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        FileImport::registerFormats (formats);
        return FileImport::createReader (formats, file);
    }

    /** The import's reader for a fixture, its rate, channels and length checked; none when refused. */
    std::unique_ptr<juce::AudioFormatReader> checkedReader (const char* name, double sampleRate, unsigned int numChannels, juce::int64 length)
    {
        auto reader = importReader (fixture (name));

        if (reader == nullptr)
        {
            ADD_FAILURE() << "refused";
            return {};
        }

        EXPECT_EQ (reader->sampleRate, sampleRate);
        EXPECT_EQ (reader->numChannels, numChannels);
        EXPECT_EQ (reader->lengthInSamples, length);
        return reader;
    }

    /** Every sample frame the reader offers, read in the import's blocks; empty when a read fails. */
    juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);

        for (int pos = 0; pos < audio.getNumSamples(); pos += 1024)
            if (! reader.read (&audio, pos, std::min (1024, audio.getNumSamples() - pos), pos, true, true))
                return {};

        return audio;
    }

    /** How closely the first channel follows the source from `offset` on: 1 for the same shape. */
    double correlation (const juce::AudioBuffer<float>& decoded, const juce::AudioBuffer<float>& source, int offset)
    {
        double both = 0.0, decodedEnergy = 0.0, sourceEnergy = 0.0;

        for (int i = 0; i + offset < decoded.getNumSamples() && i < source.getNumSamples(); ++i)
        {
            const double d = decoded.getSample (0, i + offset), s = source.getSample (0, i);
            both += d * s;
            decodedEnergy += d * d;
            sourceEnergy += s * s;
        }

        return both / std::sqrt (std::max (decodedEnergy * sourceEnergy, 1.0e-30));
    }

    /** The amplitude of the sine at hz in a channel's frames from start: a whole number of its
        periods long, else the rest of the sound leaks in. */
    double amplitudeAt (double hz, const juce::AudioBuffer<float>& audio, int channel, int start, int frames, double sampleRate)
    {
        std::complex<double> sum;

        for (int i = 0; i < frames; ++i)
            sum += (double) audio.getSample (channel, start + i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / sampleRate);

        return 2.0 * std::abs (sum) / frames;
    }
}

// Every MPEG version at each of its rates, CBR with and without the Info frame, VBR, mono and
// stereo, and tags at either end. Where the LAME tag names the encoder's delay and padding the
// length is the second that was encoded and the audio starts with it; without the tag it is what
// the frames decode to, the delay (576 + 529 samples) included.
TEST (Mp3AudioFormat, ReadsEveryRateAsTheEncoderMadeIt)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        unsigned int numChannels;
        juce::int64 length;
        int delay;
    };

    const Case cases[] = {
        { "mpeg1-44100-cbr-stereo.mp3", 44100.0, 2, 44100, 0 },
        { "mpeg1-48000-vbr-mono.mp3", 48000.0, 1, 48000, 0 },
        { "mpeg1-32000-cbr-no-info-stereo.mp3", 32000.0, 2, 29 * 1152, 1105 },
        { "mpeg2-24000-cbr-mono.mp3", 24000.0, 1, 24000, 0 },
        { "mpeg2-22050-vbr-stereo.mp3", 22050.0, 2, 22050, 0 },
        { "mpeg2-16000-cbr-no-info-mono.mp3", 16000.0, 1, 30 * 576, 1105 },
        { "mpeg25-12000-vbr-mono.mp3", 12000.0, 1, 12000, 0 },
        { "mpeg25-11025-cbr-stereo.mp3", 11025.0, 2, 11025, 0 },
        { "mpeg25-8000-cbr-no-info-stereo.mp3", 8000.0, 2, 16 * 576, 1105 },
        { "id3v2-picture.mp3", 44100.0, 2, 44100, 0 },
        { "id3v1.mp3", 44100.0, 2, 44100, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reader = checkedReader (c.name, c.sampleRate, c.numChannels, c.length);

        if (reader == nullptr)
            continue;

        EXPECT_TRUE (analyseFile (*reader, nullptr, nullptr).completed);

        const auto audio = readAll (*reader);

        if (audio.getNumSamples() != reader->lengthInSamples || reader->lengthInSamples < 1000)
        {
            ADD_FAILURE() << "a read within the length failed";
            continue;
        }

        EXPECT_GT (correlation (audio, TestAudioFiles::chords (1.0, c.sampleRate), c.delay), 0.9);

        // Out of order, as in order.
        juce::AudioBuffer<float> part ((int) reader->numChannels, 1000);

        for (const auto start : { reader->lengthInSamples - 1000, (juce::int64) 0, reader->lengthInSamples / 2 })
        {
            EXPECT_TRUE (reader->read (&part, 0, 1000, start, true, true)) << start;

            for (int channel = 0; channel < part.getNumChannels(); ++channel)
                EXPECT_EQ (std::memcmp (part.getReadPointer (channel), audio.getReadPointer (channel, (int) start), 1000 * sizeof (float)), 0)
                    << start;
        }
    }
}

// Each channel holds its own sound, and a file whose rate and channels change part-way (two files
// joined end to end) is read at the first frame's: the later part in full, converted to them, at
// its own pitch, a stereo part mixed to mono at half the level of a tone on one side.
TEST (Mp3AudioFormat, EachChannelHoldsItsOwnSoundWhereverTheFormatChanges)
{
    struct Tone
    {
        double hz;
        double amplitude;   // 0: silence
    };

    struct Part
    {
        int start, end;   // where the tone is, in the reader's frames
        std::vector<Tone> channels;
    };

    struct Case
    {
        const char* name;
        double sampleRate;
        unsigned int numChannels;
        juce::int64 length;
        std::vector<Part> parts;
    };

    const Tone silence { 440.0, 0.0 }, a440 { 440.0, 0.5 }, e660 { 660.0, 0.5 };

    const Case cases[] = {
        { "mpeg1-44100-stereo-right-only.mp3", 44100.0, 2, 44100, { { 0, 44100, { silence, a440 } } } },
        // The second part at twice its rate: 41 frames of 576, after the second the first gave.
        { "mpeg1-44100-stereo-then-mpeg2-22050-mono.mp3", 44100.0, 2, 44100 + 2 * 41 * 576,
          { { 0, 44100, { silence, a440 } }, { 44100 + 2 * 1105, 44100 + 2 * (1105 + 22050), { e660, e660 } } } },
        // The second part at half its rate: 40 frames of 1152, after the first part's 41 of 576.
        { "mpeg2-22050-mono-then-mpeg1-44100-stereo.mp3", 22050.0, 1, 41 * 576 + 40 * 576,
          { { 1105, 1105 + 22050, { e660 } }, { 41 * 576 + 1105 / 2, 41 * 576 + 1105 / 2 + 22050, { { 440.0, 0.25 } } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reader = checkedReader (c.name, c.sampleRate, c.numChannels, c.length);

        if (reader == nullptr)
            continue;

        const auto audio = readAll (*reader);

        if (audio.getNumSamples() != c.length || audio.getNumChannels() != (int) c.numChannels)
        {
            ADD_FAILURE() << "not read to the length expected";
            continue;
        }

        // Tenths of a second, a whole number of periods of either tone; the first and the last of
        // each part are left out, where the encoder and the decoder start and stop. The tones come
        // back at 95 % of their amplitude.
        const auto window = (int) c.sampleRate / 10;

        for (const auto& part : c.parts)
            for (auto start = part.start + window; start + 2 * window <= part.end; start += window)
                for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                {
                    const auto& tone = part.channels[(size_t) channel];
                    const auto level = std::sqrt (2.0) * audio.getRMSLevel (channel, start, window);
                    EXPECT_NEAR (level, tone.amplitude, 0.05) << "channel " << channel << " at " << start;
                    EXPECT_NEAR (amplitudeAt (tone.hz, audio, channel, start, window, c.sampleRate), tone.amplitude, 0.05)
                        << tone.hz << " Hz in channel " << channel << " at " << start;
                }
    }
}

// A cut-short file holds fewer frames than its Info or Xing frame counts: it is read up to its
// last whole frame, less the start's delay (576 + 529), and reads there what the whole file does.
TEST (Mp3AudioFormat, ACutShortFileIsReadAsFarAsItHolds)
{
    TestAudioFiles files;

    struct Case
    {
        const char* name;
        juce::int64 length;
    };

    const Case cases[] = {
        { "mpeg1-44100-cbr-stereo.mp3", 23 * 1152 - 1105 },   // Info frame
        { "mpeg2-22050-vbr-stereo.mp3", 22 * 576 - 1105 },    // Xing frame
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock whole;
        fixture (c.name).loadFileAsData (whole);
        const auto cut = files.writeBytes (juce::String ("cut ") + c.name, { whole.getData(), whole.getSize() * 6 / 10 });

        const auto reader = importReader (cut);

        if (reader == nullptr)
        {
            ADD_FAILURE() << "refused";
            continue;
        }

        EXPECT_EQ (reader->lengthInSamples, c.length);
        EXPECT_TRUE (analyseFile (*reader, nullptr, nullptr).completed);

        const auto audio = readAll (*reader);
        const auto intact = readAll (*importReader (fixture (c.name)));

        if (audio.getNumSamples() != reader->lengthInSamples || intact.getNumSamples() < audio.getNumSamples())
        {
            ADD_FAILURE() << "a read within the length failed";
            continue;
        }

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            EXPECT_EQ (std::memcmp (audio.getReadPointer (channel), intact.getReadPointer (channel),
                                    (size_t) audio.getNumSamples() * sizeof (float)),
                       0);
    }
}

TEST (Mp3AudioFormat, A22kHzMp3GivesTheKeyOfTheSameSongAsAWav)
{
    TestAudioFiles files;
    const auto wav = files.write ("progression in G.wav", TestAudioFiles::chords (16.0, 22050.0), 22050.0);

    const auto fromWav = analyseFile (*importReader (wav), nullptr, nullptr);
    const auto mp3Reader = importReader (fixture ("progression-in-g-22050.mp3"));
    ASSERT_NE (mp3Reader, nullptr);
    const auto fromMp3 = analyseFile (*mp3Reader, nullptr, nullptr);

    for (const auto& result : { fromWav, fromMp3 })
    {
        EXPECT_TRUE (result.completed);
        EXPECT_TRUE (result.verified);
        EXPECT_EQ (result.key, 7);     // G
        EXPECT_EQ (result.scale, 0);   // major
    }
}
