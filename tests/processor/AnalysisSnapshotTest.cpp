#include <gtest/gtest.h>

#include "analysis/ListeningAnalyzerProbe.h"
#include "processor/TovarinAudioProcessor.h"

#include <algorithm>
#include <thread>

namespace
{
    struct PublishedKey
    {
        int key, scale;
        float score;

        bool matches (int otherKey, int otherScale, float evidence) const
        {
            return key == otherKey && scale == otherScale && score == evidence;
        }
    };

    // Neither is the C major that a fresh analyser holds before its first verification.
    constexpr PublishedKey alternatingKeys[] { { 7, 1, 0.91f }, { 2, 0, 0.97f } };

    bool isPublished (int key, int scale, float evidence)
    {
        return std::any_of (std::begin (alternatingKeys), std::end (alternatingKeys),
                            [&] (const PublishedKey& k) { return k.matches (key, scale, evidence); });
    }

    ListeningEvaluation::Outcome verifying (const PublishedKey& k, bool atTheFinish)
    {
        ListeningEvaluation::Outcome outcome;
        outcome.estimated = true;
        outcome.key.key = k.key;
        outcome.key.scale = k.scale;
        outcome.key.keyScore = k.score;
        outcome.state = ListeningEvaluation::keySteady;
        outcome.verifiedEarly = ! atTheFinish;
        outcome.finishes = atTheFinish;
        outcome.finalKey = atTheFinish ? ListeningEvaluation::FinalKey::verified : ListeningEvaluation::FinalKey::kept;
        return outcome;
    }

    // A key that a cycle only proposes: read with a verdict, it can only be an old cycle's verdict.
    constexpr PublishedKey proposedKey { 4, 0, 0.55f };

    ListeningEvaluation::Outcome proposing (const PublishedKey& k)
    {
        ListeningEvaluation::Outcome outcome;
        outcome.key.key = k.key;
        outcome.key.scale = k.scale;
        outcome.key.keyScore = k.score;
        outcome.finishes = true;
        outcome.finalKey = ListeningEvaluation::FinalKey::proposed;
        return outcome;
    }

    ListeningEvaluation::Outcome finishingWithTheKeyKept()
    {
        ListeningEvaluation::Outcome outcome;
        outcome.finishes = true;
        return outcome;
    }

    /** The saved analysis, as the next load would read it. */
    juce::ValueTree savedAnalysis (TovarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::ValueTree::readFromData (block.getData(), block.getSize()).getChildWithName ("AnalysisResult");
    }
}

// The analyser thread's publishing, replayed cycle after cycle on one thread: alternating keys,
// each verified for its own cycle (one early, the next at the finish), with a cycle between them
// that only proposes a key, while another thread takes snapshots and saves: whatever says verified
// holds the key verified with it, never a key of another cycle.
TEST (AnalysisSnapshot, AVerifiedKeyIsAlwaysReadWithItsOwnCycle)
{
    TovarinAudioProcessor processor;   // never prepared: this test is the analyser thread
    auto& analyser = processor.listeningAnalyzer;
    std::atomic<bool> readingDone { false };
    std::atomic<bool> replaying { false };

    std::thread analyserThread ([&]
    {
        for (int n = 0; ! readingDone; ++n)
        {
            analyser.startListening();
            ListeningAnalyzerProbe::analysedCycle (analyser) = analyser.listenCycle.load();

            if (n % 2 != 0)
            {
                ListeningAnalyzerProbe::publish (analyser, proposing (proposedKey));
            }
            else
            {
                const auto& k = alternatingKeys[(n / 2) % 2];
                const bool atTheFinish = n % 4 == 2;
                ListeningAnalyzerProbe::publish (analyser, verifying (k, atTheFinish));

                if (! atTheFinish)
                    ListeningAnalyzerProbe::publish (analyser, finishingWithTheKeyKept());
            }

            replaying = true;
        }
    });

    int verifiedSnapshots = 0, mispairedSnapshots = 0, verifiedSaves = 0, mispairedSaves = 0;

    while (! replaying)
        std::this_thread::yield();

    // Until enough verified readings were seen, however the threads are scheduled.
    for (int round = 0; round < 1000000 && (verifiedSnapshots < 400000 || verifiedSaves < 100); ++round)
    {
        for (int i = 0; i < 1024; ++i)
        {
            const auto snapshot = processor.getAnalysisSnapshot();

            if (snapshot.verified)
            {
                ++verifiedSnapshots;
                mispairedSnapshots += isPublished (snapshot.key, snapshot.scale, snapshot.evidence) ? 0 : 1;
            }
        }

        const auto saved = savedAnalysis (processor);

        if (saved["verified"])
        {
            ++verifiedSaves;
            mispairedSaves += isPublished (saved["key"], saved["scale"], (float) (double) saved["evidence"]) ? 0 : 1;
        }
    }

    readingDone = true;
    analyserThread.join();

    EXPECT_EQ (mispairedSnapshots, 0) << "of " << verifiedSnapshots << " verified snapshots";
    EXPECT_EQ (mispairedSaves, 0) << "of " << verifiedSaves << " verified saves";
    EXPECT_GE (verifiedSnapshots, 400000);
    EXPECT_GE (verifiedSaves, 100);
}
