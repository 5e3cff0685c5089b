/*
 * Decodes an audio file in 1024-sample chunks, folds each chunk to one detection signal (the mid
 * of two channels or the left channel alone), pushes it sample by sample into a ListeningAnalyzer
 * in whole-file mode and keeps a peak waveform along the way. After the last chunk it requests the
 * finish and waits until the listener stops, then returns its published estimate with the
 * waveform. An exit request, a failed read or a listener thread that did not start gives a default
 * result instead.
 */
#include "FileAnalysis.h"
#include "ListeningAnalyzer.h"
#include "shared/Numbers.h"
#include "shared/StereoDetection.h"

#include <cmath>

namespace
{
    constexpr int blockSize = 1024;
    // The decoding loop sleeps while more than this many blocks wait in the listener's queue.
    constexpr int maxQueuedBlocks = 8;
    constexpr int queueWaitMilliseconds = 1;
    constexpr int finishWaitMilliseconds = 2;

    /** Float files can carry infinities and NaN; the analysis and the preview take them as
        silence, as the processor does with live input. */
    void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int count) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < count; ++i)
                samples[i] = Numbers::finiteOrZero (samples[i]);
        }
    }

    FileAnalysisResult publishedResult (const ListeningAnalyzer& analyser)
    {
        // Read once, so every field of the result comes from the same snapshot.
        const auto analysis = analyser.getSnapshot();

        // The last estimate, whether or not it was verified: applying decides what it may drive.
        FileAnalysisResult result;
        result.completed = true;
        result.key = analysis.candidateKey;
        result.scale = analysis.candidateScale;
        result.note = analysis.note;
        result.verified = analysis.verified;
        result.relative = analysis.relative;
        result.evidence = analysis.evidence;
        result.bpm = analysis.bpm;
        return result;
    }
}

FileAnalysisResult analyseFile (juce::AudioFormatReader& reader,
                                const std::function<bool()>& shouldExit,
                                const std::function<void (float)>& reportProgress)
{
    const auto exitRequested = [&shouldExit] { return shouldExit != nullptr && shouldExit(); };

    ListeningAnalyzer analyser;
    analyser.wholeFileMode.exchange (true);
    analyser.prepare (reader.sampleRate);

    // Without its thread nothing would ever take a block or end the cycle.
    if (! analyser.isThreadRunning())
        return {};

    // A mono file reads one channel, so left and right below point to the same samples; channels
    // beyond the second are not read.
    const auto channels = juce::jlimit (1, 2, (int) reader.numChannels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    const auto length = reader.lengthInSamples;
    // Guards the divisions below; an empty file skips the loop and goes straight to the finish
    // request.
    const auto divisor = std::max (length, (juce::int64) 1);
    std::array<float, FileAnalysisResult::waveformSize> waveform {};

    for (juce::int64 pos = 0; pos < length; pos += blockSize)
    {
        if (exitRequested())
            return {};

        const auto count = (int) std::min (length - pos, (juce::int64) blockSize);
        // Cleared so a short last chunk leaves zeros beyond count.
        buffer.clear();

        if (! reader.read (&buffer, 0, count, pos, true, true))
            return {};

        zeroNonFiniteSamples (buffer, count);
        const auto mid = StereoDetection::usesMidSignal (buffer, count);
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (channels - 1);

        for (int j = 0; j < count; ++j)
        {
            const auto sample = mid ? (left[j] + right[j]) * 0.5f : left[j];
            analyser.pushSample (sample);

            const auto bin = juce::jlimit ((juce::int64) 0, (juce::int64) FileAnalysisResult::waveformSize - 1,
                                           (pos + j) * FileAnalysisResult::waveformSize / divisor);
            waveform[(size_t) bin] = std::max (waveform[(size_t) bin], std::abs (sample));
        }

        // Cut the listener's idle wait short: the blocks are there now.
        analyser.notify();

        if (reportProgress != nullptr)
            reportProgress ((float) ((double) (pos + count) / (double) divisor));

        // Decoding outruns the listener; holding its queue short loses no block.
        while (analyser.getQueuedBlockCount() > maxQueuedBlocks && ! exitRequested())
            juce::Thread::sleep (queueWaitMilliseconds);
    }

    analyser.finishRequested.exchange (true);
    analyser.notify();

    // Waits until the listener ends the cycle, or until the caller asks to exit.
    while (analyser.isListening() && ! exitRequested())
        juce::Thread::sleep (finishWaitMilliseconds);

    // Checked again because the wait above also ends on an exit request, and then the snapshot may
    // be unfinished.
    if (exitRequested())
        return {};

    auto result = publishedResult (analyser);
    result.waveform = waveform;
    return result;
}
