#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "analysis/FileAnalysis.h"
#include "SignalReader.h"
#include "TestAudioFiles.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
    // Thread creation fails only when a test asks for it, the way it fails when the process
    // is out of threads or memory.
    std::atomic<int> threadStartsToRefuse { 0 };
}

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*body) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto create = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));

    auto refuse = threadStartsToRefuse.load();

    while (refuse > 0)
        if (threadStartsToRefuse.compare_exchange_weak (refuse, refuse - 1))
            return EAGAIN;

    return create (thread, attributes, body, argument);
}

// Without the listener's thread nothing would take a block or end the cycle: the analysis
// gives up at once instead of waiting for ever.
TEST (AnalyseFile, GivesUpWhenTheListenersThreadDoesNotStart)
{
    SignalReader reader (1, 44100, [] (int, juce::int64) { return 0.25f; });
    auto progressReports = 0;

    // Only a safety net: had the analysis waited for the thread, it would end here, after
    // reading the first blocks.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 5000;

    threadStartsToRefuse = 1;
    const auto result = analyseFile (reader, [&] { return juce::Time::getMillisecondCounter() > giveUpAt; },
                                     [&] (float) { ++progressReports; });
    threadStartsToRefuse = 0;

    EXPECT_FALSE (result.completed);
    EXPECT_EQ (progressReports, 0);

    // The same file analyses once threads start again.
    EXPECT_TRUE (analyseFile (reader, [] { return false; }, nullptr).completed);
}

using EditorFileImportThreadStart = EditorFixture;

TEST_F (EditorFileImportThreadStart, AWorkerThatCannotStartAsksForARetryAndTheNextFileStarts)
{
    TestAudioFiles files;
    const juce::StringArray song { files.write ("song.wav", TestAudioFiles::chords (1.0)).getFullPathName() };
    openEditor();

    threadStartsToRefuse = 1;
    editor->filesDropped (song, 0, 0);
    threadStartsToRefuse = 0;

    EXPECT_EQ (ui (*editor).fileWorker, nullptr);
    EXPECT_EQ (ui (*editor).listenerStatusLabel.getText(), "IMPORT FAILED | PLEASE RETRY");
    EXPECT_EQ (ui (*editor).importFailureTicksLeft, 72);

    // The held failure must not hide the next file's progress.
    editor->filesDropped (song, 0, 0);
    EXPECT_NE (ui (*editor).fileWorker, nullptr);
    EXPECT_EQ (ui (*editor).listenerStatusLabel.getText(), "ANALYZING FILE");
    EXPECT_EQ (ui (*editor).importFailureTicksLeft, 0);
    editor.reset();
}
