// Speed of whole-file analysis as the file import runs it: a 4-minute stereo song at 44.1 kHz,
// synthesised here and decoded from an in-memory WAV, analysed as fast as the machine allows
// (goal: at least 50 times real time) and once more unhurried, with every read held back so
// that the listener always waits for audio. Both must give the same result. Then the whole
// import, opening included, of the same song written as a WAV and as a FLAC file, and of the
// MP3 that lame made of it once (bench/file-analysis-song.mp3: MPEG-1, stereo, 44.1 kHz, VBR
// of about 52 kbit/s with a Xing frame; see bench/CMakeLists.txt). Prints figures; never fails.

#include "HarmonicTone.h"
#include "analysis/FileAnalysis.h"
#include "import/FileImport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr double songSeconds = 240.0;
    constexpr double bpm = 112.0;
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

    double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    /** A song in D major: I-vi-IV-V a bar each, chords panned left of centre, a bass on the
        root, kick and snare on the beats and a closed hi-hat on the eighths, right of centre. */
    juce::AudioBuffer<float> makeSong()
    {
        constexpr int chords[4][3] = { { 62, 66, 69 }, { 59, 62, 66 }, { 67, 71, 74 }, { 69, 73, 76 } };
        constexpr int bass[4] = { 38, 35, 43, 45 };
        const HarmonicTone<>::Law chordPartials = [] (int k, double sine) { return 0.07 / k * sine; };
        const HarmonicTone<>::Law bassPartials = [] (int k, double sine) { return (k == 1 ? 0.25 : 0.08) * sine; };
        const auto beatSeconds = 60.0 / bpm;
        const auto length = (int) (songSeconds * sampleRate);

        juce::AudioBuffer<float> song (2, length);
        juce::Random noise (11);
        float snareNoise = 0.0f, hatNoise = 0.0f, previousNoise = 0.0f;

        for (int n = 0; n < length; ++n)
        {
            const auto t = n / sampleRate;
            const auto beats = t / beatSeconds;
            const auto bar = (int) (beats / 4.0) % 4;
            const auto beatPhase = beats - std::floor (beats);
            const auto sinceBeat = beatPhase * beatSeconds;
            const auto sinceEighth = std::fmod (beats, 0.5) * beatSeconds;
            const auto sinceBar = std::fmod (beats, 4.0) * beatSeconds;
            const auto beatInBar = (int) std::fmod (beats, 4.0);

            double harmony = 0.0;
            for (const auto note : chords[bar])
                harmony = HarmonicTone<> { midiToHz (note), 3, chordPartials }.atTime (t, harmony);
            harmony *= std::min (1.0, sinceBar / 0.02) * std::exp (-0.35 * sinceBar);

            const auto bassTone = HarmonicTone<> { midiToHz (bass[bar]), 2, bassPartials }.atTime (t);
            const auto bassLevel = std::min (1.0, sinceBeat / 0.01) * std::exp (-3.0 * sinceBeat);

            const auto white = (float) (noise.nextDouble() * 2.0 - 1.0);
            snareNoise = 0.7f * snareNoise + 0.3f * white;
            hatNoise = white - previousNoise;
            previousNoise = white;

            const auto kick = beatInBar % 2 == 0 ? 0.5 * std::sin (twoPi * (50.0 * sinceBeat + 60.0 * (1.0 - std::exp (-30.0 * sinceBeat)) / 30.0))
                                                        * std::exp (-12.0 * sinceBeat)
                                                 : 0.0;
            const auto snare = beatInBar % 2 == 1 ? 0.25 * snareNoise * std::exp (-18.0 * sinceBeat) : 0.0;
            const auto hat = 0.06 * hatNoise * std::exp (-60.0 * sinceEighth);

            const auto centre = bassTone * bassLevel + kick + snare;
            song.setSample (0, n, (float) (centre + 0.8 * harmony + 0.4 * hat));
            song.setSample (1, n, (float) (centre + 0.5 * harmony + 0.8 * hat));
        }

        return song;
    }

    juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& song)
    {
        juce::MemoryBlock data;
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (data, false), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
        return data;
    }

    std::unique_ptr<juce::AudioFormatReader> decodeWav (const juce::MemoryBlock& data)
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (data, false), true));
    }

    /** Holds every read back long enough for the listener to take all of its blocks. */
    class UnhurriedReader : public juce::AudioFormatReader
    {
    public:
        explicit UnhurriedReader (juce::AudioFormatReader& sourceToUse)
            : juce::AudioFormatReader (nullptr, sourceToUse.getFormatName()), source (sourceToUse)
        {
            sampleRate = source.sampleRate;
            bitsPerSample = source.bitsPerSample;
            lengthInSamples = source.lengthInSamples;
            numChannels = source.numChannels;
            usesFloatingPointData = source.usesFloatingPointData;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            juce::Thread::sleep (3);
            return source.readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        juce::AudioFormatReader& source;
    };

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    struct Run
    {
        FileAnalysisResult result;
        double wallSeconds = 0.0, cpuSeconds = 0.0;
    };

    template <typename Analysis>
    Run timed (Analysis&& analysis)
    {
        const auto cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();

        Run run;
        run.result = analysis();
        run.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        run.cpuSeconds = processCpuSeconds() - cpuStart;
        return run;
    }

    Run analyse (juce::AudioFormatReader& reader)
    {
        return timed ([&reader] { return analyseFile (reader, nullptr, nullptr); });
    }

    juce::File writeFile (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& song)
    {
        auto stream = file.createOutputStream();
        const std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
        return file;
    }

    /** Opening the file counts: the import may read it through before the analysis starts. */
    Run analyseImport (const juce::File& file)
    {
        return timed ([&file]
        {
            juce::AudioFormatManager formats;
            FileImport::registerFormats (formats);
            const auto reader = FileImport::createReader (formats, file);
            return reader != nullptr ? analyseFile (*reader, nullptr, nullptr) : FileAnalysisResult {};
        });
    }

    bool sameResult (const FileAnalysisResult& a, const FileAnalysisResult& b)
    {
        return a.key == b.key && a.scale == b.scale && a.note == b.note && a.verified == b.verified
               && a.relative == b.relative && a.completed == b.completed && a.bpm == b.bpm
               && a.evidence == b.evidence && a.waveform == b.waveform;
    }

    void printResult (const char* name, const Run& run)
    {
        const auto& r = run.result;
        std::printf ("  %-10s %6.2f s wall, %6.2f CPU s: %5.1fx real time | key %d scale %d note %d verified %d relative %d "
                     "bpm %.2f evidence %.4f%s\n",
                     name, run.wallSeconds, run.cpuSeconds, songSeconds / run.wallSeconds, r.key, r.scale, r.note,
                     (int) r.verified, (int) r.relative, (double) r.bpm, (double) r.evidence,
                     r.completed ? "" : " | NOT COMPLETED");
    }
}

int main()
{
    std::printf ("Whole-file analysis: a %.0f-s stereo song at %.0f Hz (D major, %.0f BPM), 16-bit WAV decoded from memory\n",
                 songSeconds, sampleRate, bpm);

    const auto song = makeSong();
    const auto wav = encodeWav (song);
    const auto fastReader = decodeWav (wav);
    const auto fast = analyse (*fastReader);
    printResult ("hurried", fast);

    const auto sourceReader = decodeWav (wav);
    UnhurriedReader unhurriedReader (*sourceReader);
    const auto unhurried = analyse (unhurriedReader);
    printResult ("unhurried", unhurried);

    std::printf ("  results %s; goal: at least 50x real time\n",
                 sameResult (fast.result, unhurried.result) ? "identical" : "DIFFER");

    std::printf ("Imported from a file, opening included\n");
    const juce::TemporaryFile wavFile (".wav"), flacFile (".flac");
    juce::WavAudioFormat wavFormat;
    juce::FlacAudioFormat flacFormat;
    const auto importedWav = analyseImport (writeFile (wavFile.getFile(), wavFormat, song));
    printResult ("WAV", importedWav);
    const auto importedFlac = analyseImport (writeFile (flacFile.getFile(), flacFormat, song));
    printResult ("FLAC", importedFlac);

    std::printf ("  results %s\n", sameResult (fast.result, importedWav.result) && sameResult (fast.result, importedFlac.result)
                                         ? "identical to the hurried run"
                                         : "DIFFER from the hurried run");

    // Lossy: its result is its own.
    const auto importedMp3 = analyseImport (juce::File (BRONDEL_BENCH_SONG_MP3));
    printResult ("MP3", importedMp3);
    return 0;
}
