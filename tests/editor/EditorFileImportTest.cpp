#include "EditorFixture.h"
#include "SignalReader.h"
#include "TestAudioFiles.h"
#include "WaitFor.h"
#include "analysis/FileAnalysis.h"
#include "import/FileImport.h"
#include "processor/ParameterLayout.h"
#include "support/MessageLoop.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace id = ParameterIDs;

namespace
{
    juce::StringArray pathsOf (const juce::File& file) { return { file.getFullPathName() }; }

    template <typename Work>
    std::chrono::steady_clock::duration timed (Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::steady_clock::now() - start;
    }

    long long ms (std::chrono::steady_clock::duration duration)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (duration).count();
    }
}

class EditorFileImport : public EditorFixture
{
protected:
    void SetUp() override
    {
        setRaw (id::key, 2.0f);     // D minor, so that a G major file shows
        setRaw (id::scale, 1.0f);
    }

    // Before the files go: a worker may still be reading one.
    void TearDown() override { editor.reset(); }

    /** Ticks as the timer would, until the worker is gone; false if it never finished. */
    bool pollUntilTheWorkerIsGone()
    {
        return waitFor ([this]
        {
            ui (*editor).pollFileAnalysis();
            return ui (*editor).fileWorker == nullptr;
        }, std::chrono::seconds (60));
    }

    juce::String listenerLine() const { return ui (*editor).listenerStatusLabel.getText(); }

    void expectNothingApplied (const GestureCounter& gestures)
    {
        EXPECT_EQ (gestures.totalBegun(), 0);
        EXPECT_EQ (raw (id::key), 2.0f);
        EXPECT_EQ (raw (id::scale), 1.0f);
        EXPECT_FALSE (processor.importedActive.load());
        EXPECT_FALSE (processor.filePreview.load());
    }

    TestAudioFiles files;
    const juce::File songInG = files.write ("progression in G.wav", TestAudioFiles::chords (16.0));
};

TEST_F (EditorFileImport, ADroppedSongVerifiesItsKeyAndSetsKeyAndScale)
{
    const auto otherSong = files.write ("other.wav", TestAudioFiles::chords (2.0));
    openEditor();
    GestureCounter gestures (processor);

    ASSERT_TRUE (editor->isInterestedInFileDrag (pathsOf (songInG)));
    editor->filesDropped (pathsOf (songInG), 10, 10);
    ASSERT_NE (ui (*editor).fileWorker, nullptr);
    EXPECT_EQ (listenerLine(), "ANALYZING FILE");

    // One file at a time: a second drop or a chosen file while the first is analysed is refused.
    const auto* running = ui (*editor).fileWorker.get();
    EXPECT_FALSE (editor->isInterestedInFileDrag (pathsOf (otherSong)));
    editor->filesDropped (pathsOf (otherSong), 10, 10);
    TovarinAudioProcessorEditorTestAccess::onFileChosen (editor.get(), otherSong);
    EXPECT_EQ (ui (*editor).fileWorker.get(), running);
    EXPECT_EQ (listenerLine(), "ANALYZING FILE");

    ASSERT_TRUE (pollUntilTheWorkerIsGone());

    EXPECT_EQ (listenerLine(), "FILE KEY | progression in G.wav");
    EXPECT_TRUE (processor.importedActive.load());
    EXPECT_TRUE (processor.isKeyVerified());
    EXPECT_EQ (raw (id::key), 7.0f);
    EXPECT_EQ (raw (id::scale), 0.0f);
    EXPECT_EQ (gestures.begun (id::key), 1);
    EXPECT_EQ (gestures.begun (id::scale), 1);
    EXPECT_TRUE (gestures.balanced());
    EXPECT_EQ (ui (*editor).importFailureTicksLeft, 0);

    // The worker is gone, so the next file is welcome.
    EXPECT_TRUE (editor->isInterestedInFileDrag (pathsOf (otherSong)));
}

TEST_F (EditorFileImport, WithTheScaleLockedAVerifiedFileKeyChangesNoParameter)
{
    setRaw (id::scaleLock, 1.0f);
    openEditor();
    GestureCounter gestures (processor);

    editor->filesDropped (pathsOf (songInG), 0, 0);
    ASSERT_TRUE (pollUntilTheWorkerIsGone());

    EXPECT_EQ (listenerLine(), "FILE KEY | progression in G.wav");
    EXPECT_TRUE (processor.importedActive.load());
    EXPECT_EQ (processor.importedKey.load(), 7);
    EXPECT_EQ (gestures.totalBegun(), 0);
    EXPECT_EQ (raw (id::key), 2.0f);
    EXPECT_EQ (raw (id::scale), 1.0f);
}

// An unreadable file, or one whose reading fails part-way, applies nothing and says so long
// enough for someone to read it.
TEST_F (EditorFileImport, AFileThatCannotBeReadShowsTheFailureAndChangesNothing)
{
    juce::MemoryBlock garbage (65536);
    juce::Random (19).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const auto garbageFile = files.writeBytes ("garbage.wav", garbage);
    const auto framesWithoutBytes = files.writeBytes ("frames without bytes.aif", TestAudioFiles::aifcOfFramesWithoutBytes());

    struct Case
    {
        const char* name;
        std::function<void (TovarinAudioProcessorEditor&)> import;
    };

    const Case cases[] = {
        { "no format reads it", [&] (TovarinAudioProcessorEditor& e) { e.filesDropped (pathsOf (garbageFile), 0, 0); } },
        { "its header gives a frame no bytes", [&] (TovarinAudioProcessorEditor& e) { e.filesDropped (pathsOf (framesWithoutBytes), 0, 0); } },
        { "reading fails part-way",
          [] (TovarinAudioProcessorEditor& e)
          {
              ui (e).fileWorker = std::make_unique<FileAnalysisWorker> (
                  std::make_unique<SignalReader> (2, 441000, [] (int, juce::int64 i) { return 0.3f * std::sin (0.06f * (float) i); },
                                                  100000),
                  "broken.wav");
              ui (e).fileWorker->startThread();
              ui (e).listenerStatusLabel.setText (FileImport::progressText (0.2f), juce::dontSendNotification);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openEditor();
        GestureCounter gestures (processor);

        c.import (*editor);
        ASSERT_TRUE (pollUntilTheWorkerIsGone());

        EXPECT_EQ (listenerLine(), "IMPORT FAILED | AUDIO FILE COULD NOT BE READ");
        EXPECT_EQ (ui (*editor).importFailureTicksLeft, 72);
        expectNothingApplied (gestures);
        editor.reset();
    }
}

TEST_F (EditorFileImport, TheChoosersAnswerStartsTheAnalysisUnlessCancelledOrTheEditorIsGone)
{
    openEditor();
    const auto lineBefore = listenerLine();

    TovarinAudioProcessorEditorTestAccess::onFileChosen (editor.get(), juce::File());
    EXPECT_EQ (ui (*editor).fileWorker, nullptr);
    EXPECT_EQ (listenerLine(), lineBefore);
    EXPECT_EQ (ui (*editor).importFailureTicksLeft, 0);

    juce::Component::SafePointer<TovarinAudioProcessorEditor> closed (editor.get());
    editor.reset();
    TovarinAudioProcessorEditorTestAccess::onFileChosen (closed, songInG);

    openEditor();
    TovarinAudioProcessorEditorTestAccess::onFileChosen (editor.get(), songInG);
    ASSERT_NE (ui (*editor).fileWorker, nullptr);
    EXPECT_EQ (listenerLine(), "ANALYZING FILE");
}

// Where no desktop dialog program is installed, JUCE shows its own dialog, whose filter can be asked.
TEST_F (EditorFileImport, TheImportButtonOffersTheFiveAudioTypes)
{
    openEditor();
    ui (*editor).importButton.onClick();
    dispatchPendingMessages();

    const juce::FileBrowserComponent* browser = nullptr;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents() && browser == nullptr; ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            if (dialog->getName() == "Import audio for key analysis")
                browser = dynamic_cast<juce::FileBrowserComponent*> (dialog->getContentComponent()->getChildComponent (0));

    if (browser == nullptr)
        GTEST_SKIP() << "a desktop dialog program answers here, not JUCE's own dialog";

    struct Case { const char* name; bool offered; };
    for (const auto& c : { Case { "take.wav", true }, Case { "take.aif", true }, Case { "take.aiff", true },
                           Case { "take.flac", true }, Case { "take.mp3", true }, Case { "take.ogg", false },
                           Case { "take.txt", false }, Case { "take", false } })
        EXPECT_EQ (browser->isFileSuitable (files.file (c.name)), c.offered) << c.name;

    editor.reset();
    dispatchPendingMessages();
}

// The host closes the editor while a long file is far from its end: the close must not wait for
// the analysis, and the half-analysed file must not become the imported key.
TEST_F (EditorFileImport, ClosingTheEditorMidFileReturnsPromptlyAndAppliesNothing)
{
    const auto song = TestAudioFiles::chords (120.0);
    juce::AudioBuffer<float> mono (1, song.getNumSamples());
    mono.copyFrom (0, 0, song, 0, 0, song.getNumSamples());
    const auto longFile = files.write ("long.wav", mono);

    openEditor();
    GestureCounter gestures (processor);
    const auto dropped = std::chrono::steady_clock::now();
    editor->filesDropped (pathsOf (longFile), 0, 0);
    ASSERT_NE (ui (*editor).fileWorker, nullptr);

    // Far enough in that the listener's onset history is full and its evaluations cost the most.
    ASSERT_TRUE (waitFor ([&]
    {
        ui (*editor).pollFileAnalysis();
        return ui (*editor).fileWorker->getProgress() >= 40.0f / 120.0f;
    }, std::chrono::minutes (3)));

    const auto analysedSoFar = std::chrono::steady_clock::now() - dropped;
    ASSERT_NE (ui (*editor).fileWorker, nullptr);
    ASSERT_LT (ui (*editor).fileWorker->getProgress(), 0.5f);

    // Reading on to the end would take at least as long again.
    const auto closing = std::chrono::steady_clock::now();
    editor.reset();
    const auto closeTime = std::chrono::steady_clock::now() - closing;

    EXPECT_LT (ms (closeTime), ms (analysedSoFar) / 4) << "the close against the first 40 s, in ms";
    expectNothingApplied (gestures);
}

// Opening a file takes as long as the file makes it: a FLAC's frames are counted one by one. The
// editor hands the file to its worker at once, and a close part-way through stops the count.
TEST_F (EditorFileImport, TheWorkerOpensTheFileAndAClosedEditorStopsItsCount)
{
    // Opening either counts every frame: a FLAC's by decoding it, an MP3's as its reader is made.
    for (const auto& file : { files.writeLongSilentFlac ("hours of silence.flac", 10.0),
                              files.writeSilentMp3 ("minutes of silence.mp3", 40000) })
    {
        SCOPED_TRACE (file.getFileName());

        // What the message thread would wait for, were it to open the file itself.
        const auto opening = timed ([&] { EXPECT_NE (FileImport::createReader (files.formats, file), nullptr); });

        openEditor();
        GestureCounter gestures (processor);
        const auto starting = timed ([&] { editor->filesDropped (pathsOf (file), 0, 0); });
        ASSERT_NE (ui (*editor).fileWorker, nullptr);
        EXPECT_EQ (listenerLine(), "ANALYZING FILE");
        EXPECT_LT (ms (starting), ms (opening) / 10) << "the drop against opening the file, in ms";

        // A quarter into the count, finishing it would take three times as long again.
        std::this_thread::sleep_for (opening / 4);
        const auto closing = timed ([&] { editor.reset(); });
        EXPECT_LT (ms (closing), ms (opening) / 4) << "the close against opening the file, in ms " << ms (opening);
        expectNothingApplied (gestures);
    }
}

// The worker parses a WAV's iXML chunk as it opens the file, and JUCE's parser recursed for every
// element: 200,000 nested ones overflowed the worker's stack. Closed at once, the editor waits for
// the parse at most, never for the analysis it skips.
TEST_F (EditorFileImport, ClosingAtOnceOnASongOfDeeplyNestedXmlReturnsPromptly)
{
    const auto document = juce::String::repeatedString ("<a>", 200000);
    const auto song = files.writeWavWithChunk ("nested.wav", TestAudioFiles::chords (16.0), 44100.0, "iXML",
                                               { document.toRawUTF8(), document.getNumBytesAsUTF8() });

    const auto importing = timed ([&]
    {
        const auto reader = FileImport::createReader (files.formats, song);
        ASSERT_NE (reader, nullptr);
        analyseFile (*reader, nullptr, nullptr);
    });

    openEditor();
    GestureCounter gestures (processor);
    editor->filesDropped (pathsOf (song), 0, 0);
    ASSERT_NE (ui (*editor).fileWorker, nullptr);
    const auto closing = timed ([&] { editor.reset(); });

    EXPECT_LT (ms (closing), ms (importing) / 4) << "the close against importing the song, in ms";
    expectNothingApplied (gestures);
}
