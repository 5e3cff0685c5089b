#include <gtest/gtest.h>

#include "editor/FileAnalysisWorker.h"
#include "editor/FileImport.h"
#include "SignalReader.h"
#include "TestAudioFiles.h"
#include "WaitFor.h"

#include <thread>

TEST (FileAnalysisWorker, VerifiesTheKeyOfAChordProgressionFile)
{
    TestAudioFiles files;
    const auto file = files.write ("progression in G.wav", TestAudioFiles::chords (16.0));

    FileAnalysisWorker worker (FileImport::createReader (files.formats, file), file.getFileName());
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
    constexpr juce::int64 anHour = 3600 * 44100;
    auto worker = std::make_unique<FileAnalysisWorker> (
        std::make_unique<SignalReader> (1, anHour, [chords = ChordProgression (44100.0)] (int, juce::int64) mutable { return chords.next(); }),
        "an hour.wav");

    ASSERT_TRUE (worker->startThread());

    // Far enough in that the listener's onset history is full and its evaluations cost the most.
    ASSERT_TRUE (waitFor ([&] { return worker->getProgress() > 40.0f / 3600.0f; }, std::chrono::seconds (60)));

    juce::WaitableEvent destroyed;
    std::thread closing ([&] { worker.reset(); destroyed.signal(); });
    const auto returned = destroyed.wait (200);
    closing.join();

    EXPECT_TRUE (returned);
}
