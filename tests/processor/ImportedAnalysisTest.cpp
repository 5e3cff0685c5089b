#include <gtest/gtest.h>

#include "processor/TovarinAudioProcessor.h"

#include <functional>
#include <thread>

namespace
{
    FileAnalysisResult makeResult (int key, int scale, bool verified, bool relative)
    {
        FileAnalysisResult result;
        result.key = key;
        result.scale = scale;
        result.note = 4;
        result.verified = verified;
        result.relative = relative;
        result.completed = true;
        result.bpm = 96.0f;
        result.evidence = 0.8f;

        for (size_t i = 0; i < result.waveform.size(); ++i)
            result.waveform[i] = (float) i / 256.0f;

        return result;
    }
}

TEST (ImportedAnalysis, WaveformIsResampledFromAnyCount)
{
    TovarinAudioProcessor processor;

    std::vector<float> values (1000);
    std::iota (values.begin(), values.end(), 0.0f);
    processor.applyAnalysisResult (values.data(), (int) values.size(), 0.0f, 0, 0);
    EXPECT_EQ (processor.waveform[0].load(), 0.0f);
    EXPECT_EQ (processor.waveform[255].load(), 996.0f);

    values.resize (100);
    processor.applyAnalysisResult (values.data(), (int) values.size(), 0.0f, 0, 0);

    std::map<float, int> fills;
    for (auto& value : processor.waveform)
        ++fills[value.load()];

    EXPECT_EQ (fills.size(), 100u);
    for (const auto& [value, count] : fills)
        EXPECT_TRUE (count == 2 || count == 3) << value;

    EXPECT_TRUE (processor.filePreview.load());
    EXPECT_EQ (processor.waveformWriteCount.load(), 0u);
}

TEST (ImportedAnalysis, NormalisesTempoKeyAndScale)
{
    struct Case { float bpm; int key, scale; float expectedBpm; int expectedKey, expectedScale; bool keyValid; int candidateScale; };

    const std::vector<Case> cases
    {
        { 30.0f,  0, 0,  40.0f,  0, 0, true,  0 },
        { 300.0f, 0, 0,  240.0f, 0, 0, true,  0 },
        { 0.0f,   0, 0,  0.0f,   0, 0, true,  0 },
        { -12.0f, 0, 0,  0.0f,   0, 0, true,  0 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0, 0.0f, 0, 0, true, 0 },
        { 120.0f, -1, 1, 120.0f, 11, 1, false, -1 },
        { 120.0f, 14, 9, 120.0f, 2, 5, true, 5 },
        { 120.0f, 7, -3, 120.0f, 7, 0, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bpm " << c.bpm << " key " << c.key << " scale " << c.scale);
        TovarinAudioProcessor processor;
        const float values[] { 0.5f };
        processor.applyAnalysisResult (values, 1, c.bpm, c.key, c.scale);

        EXPECT_EQ (processor.importedBpm.load(), c.expectedBpm);
        EXPECT_EQ (processor.importedKey.load(), c.expectedKey);
        EXPECT_EQ (processor.importedScale.load(), c.expectedScale);
        EXPECT_EQ (processor.importedKeyValid.load(), c.keyValid);
        EXPECT_EQ (processor.importedCandidateKey.load(), c.key);
        EXPECT_EQ (processor.importedCandidateScale.load(), c.candidateScale);
        EXPECT_EQ (processor.isKeyVerified(), c.keyValid);
        EXPECT_TRUE (processor.importedActive.load());
        EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), 4) << "the live cycle ends";
    }
}

TEST (ImportedAnalysis, NoValuesChangesNothing)
{
    TovarinAudioProcessor processor;
    processor.applyAnalysisResult (nullptr, 256, 120.0f, 3, 0);
    const float values[] { 1.0f };
    processor.applyAnalysisResult (values, 0, 120.0f, 3, 0);

    EXPECT_FALSE (processor.importedActive.load());
    EXPECT_FALSE (processor.filePreview.load());
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), 3);
}

TEST (ImportedAnalysis, FileResultsBecomeDefiniteOnlyWhenVerified)
{
    struct Case { bool verified, relative, completed; bool active, keyVerified, relativeKey; int importedKey; };

    const std::vector<Case> cases
    {
        { true,  false, true,  true,  true,  false, 4 },
        { false, true,  true,  true,  false, true,  4 },
        { false, false, true,  true,  false, false, 11 },
        { true,  false, false, false, false, false, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "verified " << c.verified << " relative " << c.relative << " completed " << c.completed);
        TovarinAudioProcessor processor;
        auto result = makeResult (4, 1, c.verified, c.relative);
        result.completed = c.completed;
        processor.applyFileAnalysisResult (result);

        EXPECT_EQ (processor.importedActive.load(), c.active);
        EXPECT_EQ (processor.isKeyVerified(), c.keyVerified);
        EXPECT_EQ (processor.isRelativeKey(), c.relativeKey);
        EXPECT_EQ (processor.importedKey.load(), c.importedKey);

        if (c.completed)
        {
            EXPECT_EQ (processor.importedCandidateKey.load(), 4);
            EXPECT_EQ (processor.importedCandidateScale.load(), 1);
            EXPECT_EQ (processor.importedNote.load(), 4);
            EXPECT_FLOAT_EQ (processor.getAnalysisEvidence(), 0.8f);
            EXPECT_FLOAT_EQ (processor.importedBpm.load(), 96.0f);
            EXPECT_FLOAT_EQ (processor.waveform[100].load(), 100.0f / 256.0f);
        }
    }
}

// The audio thread asks isKeyVerified once per block; an undecided relative pair must never
// pass for a verified key while it is being applied.
TEST (ImportedAnalysis, RelativeResultNeverCountsAsVerifiedWhileApplied)
{
    TovarinAudioProcessor processor;
    std::atomic<bool> done { false };
    std::atomic<int> verifiedSightings { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
            if (processor.isKeyVerified())
                ++verifiedSightings;
    });

    const auto result = makeResult (4, 1, false, true);

    for (int i = 0; i < 100000; ++i)
    {
        processor.resumeListening();
        processor.applyFileAnalysisResult (result);
    }

    done = true;
    reader.join();
    EXPECT_EQ (verifiedSightings.load(), 0);
}

namespace
{
    FileAnalysisResult verifiedFile (int key, int scale, int note, float bpm, float evidence)
    {
        auto file = makeResult (key, scale, true, false);
        file.note = note;
        file.bpm = bpm;
        file.evidence = evidence;
        return file;
    }

    bool isReadWhole (const AnalysisSnapshot& snapshot, const FileAnalysisResult& file)
    {
        return snapshot.verified && snapshot.key == file.key && snapshot.scale == file.scale
               && snapshot.evidence == file.evidence && snapshot.candidateKey == file.key
               && snapshot.candidateScale == file.scale && snapshot.note == file.note && snapshot.bpm == file.bpm;
    }

    // Read while the import is inactive, these stay in the reader's cache, and the editor has to
    // take each line back to store to it: a field stored after the flag that turns the import
    // active then lags the flag long enough to be read, where otherwise only a stalled editor
    // would show it.
    void holdTheImportsFields (const TovarinAudioProcessor& processor)
    {
        (void) processor.importedKeyValid.load();
        (void) processor.importedRelative.load();
        (void) processor.importedKey.load();
        (void) processor.importedScale.load();
        (void) processor.importedCandidateKey.load();
        (void) processor.importedCandidateScale.load();
        (void) processor.importedNote.load();
        (void) processor.importedEvidence.load();
        (void) processor.importedBpm.load();
    }

    /** Round after round, another thread brings about `before` and then `after`, as the editor
        would, while this one hands snapshots to `look` from the moment `before` is in place until
        it has taken one after `after` was complete: only that change is read, never the way back,
        and every round reads its outcome. */
    void readWhileTheAnalysisChanges (TovarinAudioProcessor& processor, int rounds, const std::function<void()>& before,
                                      const std::function<void()>& after, const std::function<void (const AnalysisSnapshot&)>& look)
    {
        enum Stage { settingUp, beforeInPlace, reading, afterInPlace };
        std::atomic<Stage> stage { settingUp };
        std::atomic<bool> readingDone { false };

        const auto waitFor = [&] (Stage awaited)
        {
            while (stage != awaited && ! readingDone)
                std::this_thread::yield();
        };

        std::thread editor ([&]
        {
            while (! readingDone)
            {
                before();
                stage = beforeInPlace;
                waitFor (reading);

                if (readingDone)
                    break;

                after();
                stage = afterInPlace;
                waitFor (settingUp);
            }
        });

        for (int round = 0; round < rounds; ++round)
        {
            waitFor (beforeInPlace);
            stage = reading;

            // Now and then give way: sharing a core with the editor, as on a busy or a small
            // machine, this loop would otherwise keep it from its change for a whole time slice
            // in every round.
            for (int reads = 1;; ++reads)
            {
                const bool changed = stage == afterInPlace;
                look (processor.getAnalysisSnapshot());

                if (changed)
                    break;

                if (reads % 64 == 0)
                    std::this_thread::yield();
            }

            stage = settingUp;
        }

        readingDone = true;
        editor.join();
    }
}

// Files imported one after the other, each over live listening, while another thread reads the
// analysis as the audio thread and the editor do: an import is read whole, never with the
// evidence, note or tempo of the one before it.
TEST (ImportedAnalysis, AFreshImportIsReadWhole)
{
    TovarinAudioProcessor processor;
    const FileAnalysisResult files[] { verifiedFile (7, 1, 2, 96.0f, 0.91f), verifiedFile (2, 0, 9, 128.0f, 0.97f) };
    int n = 0, importedSnapshots = 0, mixedSnapshots = 0;

    readWhileTheAnalysisChanges (processor, 200000,
                                 [&] { processor.resumeListening(); },
                                 [&] { processor.applyFileAnalysisResult (files[n++ % 2]); },
                                 [&] (const AnalysisSnapshot& snapshot)
                                 {
                                     if (! snapshot.imported)
                                     {
                                         holdTheImportsFields (processor);
                                         return;
                                     }

                                     ++importedSnapshots;
                                     mixedSnapshots += isReadWhole (snapshot, files[0]) || isReadWhole (snapshot, files[1]) ? 0 : 1;
                                 });

    EXPECT_GT (importedSnapshots, 0) << "no snapshot read during the imports was imported, so none was judged";
    EXPECT_EQ (mixedSnapshots, 0) << "of " << importedSnapshots << " imported snapshots";
}

// An import over an active one may mix old and new fields for a block, but never an old key with
// a new verdict: a keyless import, whose key reads as B, replaced by a verified D major is never
// read as B verified. (The way back, from D major to keyless, is the mix that is allowed.)
TEST (ImportedAnalysis, AReimportsVerdictIsNeverPairedWithTheKeyBeforeIt)
{
    TovarinAudioProcessor processor;
    const float preview[] { 0.5f };
    int verifiedSnapshots = 0, misreadSnapshots = 0;

    readWhileTheAnalysisChanges (processor, 200000,
                                 [&] { processor.applyAnalysisResult (preview, 1, 0.0f, -1, 1); },
                                 [&] { processor.applyAnalysisResult (preview, 1, 0.0f, 2, 0); },
                                 [&] (const AnalysisSnapshot& snapshot)
                                 {
                                     if (snapshot.verified)
                                     {
                                         ++verifiedSnapshots;
                                         misreadSnapshots += snapshot.key == 2 && snapshot.scale == 0 ? 0 : 1;
                                     }
                                 });

    EXPECT_GT (verifiedSnapshots, 0) << "no snapshot read during the re-imports was verified, so none was judged";
    EXPECT_EQ (misreadSnapshots, 0) << "of " << verifiedSnapshots << " verified snapshots";
}

TEST (ImportedAnalysis, ResumeListeningDropsTheImportAndOpensANewCycle)
{
    TovarinAudioProcessor processor;
    processor.applyFileAnalysisResult (makeResult (4, 1, true, false));
    processor.importedHostAssisted = true;
    ASSERT_EQ (processor.listeningAnalyzer.listenCycle.load(), 4);

    processor.resumeListening();
    EXPECT_FALSE (processor.importedActive.load());
    EXPECT_FALSE (processor.filePreview.load());
    EXPECT_FALSE (processor.importedHostAssisted.load());
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), 7);
    EXPECT_FALSE (processor.isKeyVerified());
    EXPECT_EQ (processor.importedKey.load(), 4) << "kept, but no longer read";
    EXPECT_FLOAT_EQ (processor.waveform[100].load(), 100.0f / 256.0f) << "the preview stays until live samples replace it";
}

TEST (ImportedAnalysis, LiveAnswersComeFromTheAnalyser)
{
    TovarinAudioProcessor processor;
    auto& analyser = processor.listeningAnalyzer;
    analyser.keyScore = 0.42f;
    analyser.verifiedScore = 0.9f;
    EXPECT_FLOAT_EQ (processor.getAnalysisEvidence(), 0.42f);
    EXPECT_FALSE (processor.isKeyVerified());

    analyser.verifiedCycle = 2;                       // the open cycle 3 has tag 2
    EXPECT_TRUE (processor.isKeyVerified());
    EXPECT_FLOAT_EQ (processor.getAnalysisEvidence(), 0.9f);

    analyser.listenCycle = 2;                         // finished: the verification still counts
    EXPECT_TRUE (processor.isKeyVerified());
    analyser.listeningState = 3;
    EXPECT_FALSE (processor.isRelativeKey());
    analyser.relativeUnresolved = true;
    EXPECT_TRUE (processor.isRelativeKey());

    analyser.startListening();
    EXPECT_FALSE (processor.isKeyVerified());
    EXPECT_FALSE (processor.isRelativeKey());
}

// Every field of the analysis that counts comes from the import while it is active, else from
// the analyser; the live cycle here is verified and the import an undecided relative pair.
TEST (ImportedAnalysis, SnapshotTakesEveryFieldFromTheActiveImportElseFromTheAnalyser)
{
    TovarinAudioProcessor processor;
    auto& analyser = processor.listeningAnalyzer;
    analyser.verifiedKey = 2;
    analyser.verifiedScale = 3;
    analyser.candidateKey = 4;
    analyser.candidateScale = 0;
    analyser.currentNote = 6;
    analyser.verifiedCycle = 2;                       // the open cycle 3 has tag 2
    analyser.relativeUnresolved = true;               // not relative while the cycle is open
    analyser.verifiedScore = 0.9f;
    analyser.keyScore = 0.3f;
    analyser.detectedBpm = 100.0f;
    analyser.hostAssisted = true;

    processor.importedKey = 7;
    processor.importedScale = 5;
    processor.importedCandidateKey = 8;
    processor.importedCandidateScale = 1;
    processor.importedNote = 10;
    processor.importedKeyValid = true;
    processor.importedRelative = true;
    processor.importedEvidence = 0.55f;
    processor.importedBpm = 132.0f;
    processor.importedHostAssisted = false;

    struct Row { const char* field; std::function<double (const AnalysisSnapshot&)> read; double live, imported; };

    const std::vector<Row> rows
    {
        { "key",             [] (auto& s) { return s.key; },            2,    7 },
        { "scale",           [] (auto& s) { return s.scale; },          3,    5 },
        { "candidate key",   [] (auto& s) { return s.candidateKey; },   4,    8 },
        { "candidate scale", [] (auto& s) { return s.candidateScale; }, 0,    1 },
        { "note",            [] (auto& s) { return s.note; },           6,    10 },
        { "verified",        [] (auto& s) { return s.verified; },       1,    0 },
        { "relative",        [] (auto& s) { return s.relative; },       0,    1 },
        { "evidence",        [] (auto& s) { return s.evidence; },       0.9,  0.55 },
        { "bpm",             [] (auto& s) { return s.bpm; },            100,  132 },
        { "host-assisted",   [] (auto& s) { return s.hostAssisted; },   1,    0 },
        { "imported",        [] (auto& s) { return s.imported; },       0,    1 },
    };

    for (const auto imported : { false, true })
    {
        SCOPED_TRACE (imported ? "imported" : "live");
        processor.importedActive = imported;
        const auto snapshot = processor.getAnalysisSnapshot();

        for (const auto& row : rows)
            EXPECT_FLOAT_EQ ((float) row.read (snapshot), (float) (imported ? row.imported : row.live)) << row.field;

        EXPECT_EQ (processor.isKeyVerified(), snapshot.verified);
        EXPECT_EQ (processor.isRelativeKey(), snapshot.relative);
        EXPECT_EQ (processor.getAnalysisEvidence(), snapshot.evidence);
    }
}
