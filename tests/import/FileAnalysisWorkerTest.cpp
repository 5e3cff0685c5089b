#include <gtest/gtest.h>

#include "import/FileAnalysisWorker.h"
#include "SignalReader.h"
#include "TestAudioFiles.h"
#include "WaitFor.h"

#include <atomic>
#include <chrono>
#include <thread>

TEST (FileAnalysisWorker, VerifiesTheKeyOfAChordProgressionFile)
{
    TestAudioFiles files;
    const auto file = files.write ("progression in G.wav", TestAudioFiles::chords (16.0));

    FileAnalysisWorker worker (file);
    EXPECT_EQ (worker.getThreadName(), "Brondel file analysis");
    EXPECT_EQ (worker.getFileName(), "progression in G.wav");
    ASSERT_TRUE (worker.startThread());
    ASSERT_TRUE (waitFor ([&] { return worker.isDone(); }, std::chrono::seconds (60)));

    const auto& result = worker.getResult();
    EXPECT_TRUE (result.completed);
    EXPECT_TRUE (result.verified);
    EXPECT_EQ (result.key, 7);
    EXPECT_EQ (result.scale, 0);
    EXPECT_EQ (worker.getProgress(), 1.0f);
}

// Closing the editor during a long file must not hang it: the worker stops at the next block
// and its private listener with it.
TEST (FileAnalysisWorker, DestroyedMidFileReturnsPromptly)
{
    /** An hour of chords whose reads fail once the test has given up on the close, so that a
        worker that would read on to the end stops there instead of an hour of audio later. */
    struct HourOfChords : SignalReader
    {
        explicit HourOfChords (const std::atomic<bool>& gaveUp)
            : SignalReader (1, 3600 * 44100, [chords = ChordProgression (44100.0)] (int, juce::int64) mutable { return chords.next(); }),
              testGaveUp (gaveUp) {}

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
        {
            return ! testGaveUp && SignalReader::readSamples (dest, numDest, offset, start, numSamples);
        }

        const std::atomic<bool>& testGaveUp;
    };

    std::atomic<bool> gaveUp { false };
    auto worker = std::make_unique<FileAnalysisWorker> (std::make_unique<HourOfChords> (gaveUp), "an hour.wav");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (worker->startThread());

    // Far enough in that the listener's onset history is full and its evaluations cost the most.
    ASSERT_TRUE (waitFor ([&] { return worker->getProgress() > 40.0f / 3600.0f; }, std::chrono::minutes (3)));

    // Reading on to the end would take 89 times as long as the first 40 s did.
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started) / 4;
    juce::WaitableEvent destroyed;
    std::thread closing ([&] { worker.reset(); destroyed.signal(); });
    const auto returned = destroyed.wait ((int) bound.count());
    gaveUp = true;
    closing.join();

    EXPECT_TRUE (returned) << "still closing after " << bound.count() << " ms, a quarter of the time the first 40 s took";
}
