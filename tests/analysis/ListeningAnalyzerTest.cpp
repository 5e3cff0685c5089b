/*
 * Tests ListeningAnalyzer's listening-cycle protocol and its consumer side, mostly with the thread
 * stopped through ListeningAnalyzerProbe so that the test alone feeds, analyses and finishes
 * blocks. The cases treat listenCycle as a counter that is open when odd and whose tag is the
 * counter with its low bit cleared. Start moves the counter to its tag plus 3, stopping an open
 * cycle adds 1, and finishing the analysed open cycle subtracts 1. A verification stored in
 * verifiedCycle counts while it is nonzero and equals the current tag, so it survives a finish and
 * lapses at the next start or at a stop of an open cycle. Blocks carry a cycle and a sequence
 * number: blocks of an old cycle are dropped, and a gap in the sequence restarts the signal
 * history.
 */
#include "ListeningAnalyzerProbe.h"
#include "TestSignals.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    using Probe = ListeningAnalyzerProbe;
    using TestSignals::toneBlock;

    const std::initializer_list<TestSignals::Partial> voice = { { 220.0, 0.3 }, { 440.0, 0.1 }, { 660.0, 0.05 } };

    /** Hands the consumer `count` blocks of the voice (or of silence) numbered on from `first`. */
    int64_t feedBlocks (ListeningAnalyzer& a, int64_t first, int64_t count, bool signal)
    {
        // Block i comes from toneBlock (i, …), and feed stamps it as the next block of the open
        // cycle, so consecutive calls leave no gap. The returned number lets calls chain.
        for (int64_t i = first; i < first + count; ++i)
            Probe::feed (a, signal ? toneBlock (i, voice) : AnalysisBlock {});

        return first + count;
    }

    /** Pushes whole blocks of a quiet tone until `count` more blocks were produced. */
    void pushBlocks (ListeningAnalyzer& a, int count, double sampleRate = 48000.0)
    {
        // A block is a hundredth of a second: 480 samples at 48 kHz or 441 at 44.1 kHz, so 200
        // blocks carry 2 s.
        const auto samples = (int) std::lround (sampleRate / 100.0) * count;

        for (int i = 0; i < samples; ++i)
            a.pushSample (0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / sampleRate));
    }

    /** A final pass over an analysis that saw no signal, as a finish request runs it: it
        finishes the analysed cycle if that is still the open one. */
    void finishAnalysedCycle (ListeningAnalyzer& a, int64_t analysedCycle)
    {
        // The pass is attributed to this cycle. If the analyser's open cycle differs, the finish
        // leaves the counter alone, as the case where the cycle moved on shows.
        Probe::analysedCycle (a) = analysedCycle;
        ListeningEvaluation::Pass pass;
        pass.finalPass = true;
        Probe::evaluate (a, pass, [] { return std::make_pair (KeyEstimate {}, TempoEstimate {}); });
    }
}

TEST (ListeningAnalyzer, NewInstanceHasTheStartValuesAndAnIdleThread)
{
    ListeningAnalyzer a;

    EXPECT_EQ (a.getThreadName(), "Brondel key and tempo verification");
    EXPECT_FALSE (a.isThreadRunning());
    // 3 is an open cycle with tag 2, and a verifiedCycle of 0 means no verification.
    EXPECT_EQ (a.listenCycle.load(), 3);
    EXPECT_EQ (a.verifiedCycle.load(), 0);
    EXPECT_FALSE (a.getSnapshot().verified);
    EXPECT_FALSE (a.finishedEvent.load() || a.finishRequested.load() || a.wholeFileMode.load()
                  || a.relativeUnresolved.load() || a.verifiedEvent.load() || a.hostAssisted.load());
    EXPECT_EQ (a.listeningState.load(), ListeningAnalyzer::noEstimate);
    EXPECT_EQ (a.verifiedKey.load(), 0);
    EXPECT_EQ (a.verifiedScale.load(), 0);
    EXPECT_EQ (a.currentNote.load(), -1);
    EXPECT_EQ (a.candidateKey.load(), -1);
    EXPECT_EQ (a.candidateScale.load(), -1);
    EXPECT_EQ (a.detectedBpm.load(), 0.0f);
    EXPECT_EQ (a.analysedSeconds.load(), 0.0f);
    EXPECT_EQ (a.getQueuedBlockCount(), 0);

    // The raw tempo and raw score print as juce::String formats a float; the other fields use
    // fixed decimals.
    const auto plain = juce::String (0.0f);
    EXPECT_EQ (a.getDiagnosticText(),
               "chroma=0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
               " raw-tempo=" + plain + " raw-score=" + plain + " attacks=0 candidate=-1/-1"
               " key-score=0.000 margin=0.000 tempo=0.00 tempo-score=0.000 stable=0/0"
               " spectral-score=0.000 spectral-relative-margin=0.000 mono-coverage=0.000 mono-notes=0");
}

TEST (ListeningAnalyzer, CycleQueriesReadTheCounterBits)
{
    using A = ListeningAnalyzer;

    // open and tag follow from the counter alone. keyVerified needs a nonzero verified equal to
    // the tag, and finished needs a closed cycle in the finished state.
    const struct
    {
        int64_t cycle, verified;
        int32_t state;
        bool open;
        int64_t tag;
        bool keyVerified, finished;
    } cases[] {
        { 3, 0, A::noEstimate, true,  2, false, false },
        { 3, 2, A::keySteady,  true,  2, true,  false },
        { 2, 2, A::finished,   false, 2, true,  true },    // a finished cycle keeps its verification
        { 2, 0, A::finished,   false, 2, false, true },
        { 2, 2, A::estimating, false, 2, true,  false },   // closed, but not by a finish
        { 4, 2, A::noEstimate, false, 4, false, false },   // stopped after the verification
        { 5, 4, A::estimating, true,  4, true,  false },
        { 7, 4, A::estimating, true,  6, false, false },   // an earlier cycle's verification
        { 1, 0, A::noEstimate, true,  0, false, false },   // 0 is no verification, even of tag 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cycle " << c.cycle << " verified " << c.verified << " state " << c.state);
        A a;
        a.listenCycle = c.cycle;
        a.verifiedCycle = c.verified;
        a.listeningState = c.state;

        EXPECT_EQ (A::isOpen (c.cycle), c.open);
        EXPECT_EQ (A::tagOf (c.cycle), c.tag);
        EXPECT_EQ (A::verifies (c.verified, c.cycle), c.keyVerified);
        EXPECT_EQ (a.isListening(), c.open);
        EXPECT_EQ (a.getSnapshot().verified, c.keyVerified);
        EXPECT_EQ (a.getSnapshot().finished, c.finished);
    }
}

TEST (ListeningAnalyzer, CycleCounterMovesByTheProtocol)
{
    enum class Step { start, stop, finish };

    struct Case
    {
        int64_t before;
        Step step;
        int64_t analysed;   // the cycle the analysis belongs to, for a finish
        int64_t after;
        bool finishes;
    };

    // Worked moves: start gives 5 from 3 or 2 (tag 2) and 7 from 4. Stop adds 1 only to an odd
    // counter. Finish turns 3 into 2 only when 3 is also the analysed cycle.
    const Case cases[] = {
        { 3, Step::start,  0, 5, false },
        { 2, Step::start,  0, 5, false },
        { 4, Step::start,  0, 7, false },
        { 5, Step::stop,   0, 6, false },
        { 6, Step::stop,   0, 6, false },
        { 3, Step::finish, 3, 2, true },
        { 5, Step::finish, 3, 5, false },   // the cycle moved on while the old one evaluated
        { 2, Step::finish, 3, 2, false },   // already finished
        { 4, Step::finish, 3, 4, false },   // stopped meanwhile
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.before << " step " << (int) c.step);
        ListeningAnalyzer a;
        a.listenCycle = c.before;
        // Starting from keySteady shows which steps reset the state: a finish sets finished, any
        // other change of the counter sets noEstimate, and no change leaves keySteady.
        a.listeningState = ListeningAnalyzer::keySteady;

        switch (c.step)
        {
            case Step::start:  a.startListening(); break;
            case Step::stop:   a.stopListening(); break;
            case Step::finish: finishAnalysedCycle (a, c.analysed); break;
        }

        EXPECT_EQ (a.listenCycle.load(), c.after);
        EXPECT_EQ (a.finishedEvent.load(), c.finishes);

        const auto expectedState = c.finishes ? ListeningAnalyzer::finished
                                   : c.after != c.before ? ListeningAnalyzer::noEstimate
                                                         : ListeningAnalyzer::keySteady;
        EXPECT_EQ (a.listeningState.load(), expectedState);
    }
}

TEST (ListeningAnalyzer, StartAndStopResetTheirPublishedFields)
{
    ListeningAnalyzer a;
    // Sets every published field away from its start value, so each reset can be seen.
    const auto raise = [&a]
    {
        a.relativeUnresolved = a.finishRequested = a.finishedEvent = a.verifiedEvent = a.hostAssisted = true;
        a.analysedSeconds = 7.0f;
        a.detectedBpm = 120.0f;
        a.keyScore = a.monoCoverage = 0.9f;
        a.listeningState = ListeningAnalyzer::keySteady;
        a.currentNote = a.candidateKey = 4;
        a.candidateScale = 1;
        a.monoNoteCount = 5;
        a.verifiedKey = 7;
        a.verifiedCycle = 2;
    };

    raise();
    // Start clears the events, requests, flags and published estimates; the verification stays and
    // lapses only through its tag.
    a.startListening();
    EXPECT_FALSE (a.relativeUnresolved || a.finishRequested || a.finishedEvent || a.verifiedEvent || a.hostAssisted);
    EXPECT_EQ (a.analysedSeconds.load(), 0.0f);
    EXPECT_EQ (a.detectedBpm.load(), 0.0f);
    EXPECT_EQ (a.keyScore.load(), 0.0f);
    EXPECT_EQ (a.monoCoverage.load(), 0.0f);
    EXPECT_EQ (a.listeningState.load(), 0);
    EXPECT_EQ (a.currentNote.load(), -1);
    EXPECT_EQ (a.candidateKey.load(), -1);
    EXPECT_EQ (a.candidateScale.load(), -1);
    EXPECT_EQ (a.monoNoteCount.load(), 0);
    EXPECT_EQ (a.verifiedKey.load(), 7) << "a verification is left to its tag";
    EXPECT_EQ (a.verifiedCycle.load(), 2);

    raise();
    // Stop clears only the state and the two events; the requests, flags and estimates stay.
    a.stopListening();
    EXPECT_FALSE (a.finishedEvent || a.verifiedEvent);
    EXPECT_EQ (a.listeningState.load(), 0);
    EXPECT_TRUE (a.finishRequested && a.hostAssisted && a.relativeUnresolved) << "stop touches only state and events";
    EXPECT_EQ (a.detectedBpm.load(), 120.0f);
    EXPECT_EQ (a.candidateKey.load(), 4);
}

TEST (ListeningAnalyzer, VerificationByTagSurvivesAFinishAndEndsWithTheNextStartOrStop)
{
    for (const bool endWithStart : { true, false })
    {
        ListeningAnalyzer a;
        a.startListening();                           // 5, tag 4
        a.verifiedCycle = 4;
        EXPECT_TRUE (a.getSnapshot().verified);

        // Finishing 5 gives 4, whose tag is still 4, so the verification holds.
        finishAnalysedCycle (a, a.listenCycle.load());
        EXPECT_EQ (a.listenCycle.load(), 4);
        EXPECT_TRUE (a.getSnapshot().verified) << "a finished cycle keeps its verified key";

        if (endWithStart)
            a.startListening();
        else
            a.stopListening();

        // Start from 4 gives 7 with tag 6, which ends the verification; a stop of the closed cycle
        // 4 leaves it in place.
        EXPECT_EQ (a.listenCycle.load(), endWithStart ? 7 : 4);
        EXPECT_EQ (a.getSnapshot().verified, ! endWithStart) << "stopping a closed cycle changes nothing";

        if (! endWithStart)
        {
            // Start from 4 gives 7 and stop then gives 8, whose tag is 8, so the verification of
            // tag 4 lapses.
            a.startListening();
            a.stopListening();
            EXPECT_EQ (a.listenCycle.load(), 8);
            EXPECT_FALSE (a.getSnapshot().verified);
        }

        EXPECT_EQ (a.verifiedCycle.load(), 4) << "verifiedCycle itself is never touched";
    }
}

TEST (ListeningAnalyzer, FinishRequestWaitsForEveryBlockQueuedBeforeIt)
{
    // 200 blocks are queued while the thread is stopped. The request is raised before the thread
    // restarts, yet the finish must come after all of them.
    auto a = Probe::makeStopped();
    pushBlocks (*a, 200);
    ASSERT_EQ (a->getQueuedBlockCount(), 200);

    a->finishRequested = true;
    a->startThread();
    // Waits until the open cycle 3 has been finished to 2.
    ASSERT_TRUE (waitFor ([&] { return a->listenCycle.load() == 2; }));
    a->stopThread (-1);

    EXPECT_EQ (Probe::expectedSequence (*a), 200u) << "every queued block was analysed first";
    EXPECT_EQ (a->getQueuedBlockCount(), 0);
    EXPECT_EQ (a->listeningState.load(), ListeningAnalyzer::finished);
    EXPECT_TRUE (a->finishedEvent.load());
    EXPECT_FALSE (a->finishRequested.load());
}

TEST (ListeningAnalyzer, FinishRequestForAClosedCycleIsDroppedAndForAnEmptyCycleFinishesIt)
{
    auto a = Probe::makeStopped();
    // 3 becomes 4, so the finish request below targets a closed cycle and is only consumed.
    a->stopListening();
    a->finishRequested = true;
    Probe::analyseQueued (*a);
    EXPECT_FALSE (a->finishRequested.load()) << "consumed";
    EXPECT_EQ (a->listenCycle.load(), 4);
    EXPECT_FALSE (a->finishedEvent.load());

    a->startListening();                                // 7, nothing analysed yet
    // A verification that does not match tag 6, and an unresolved flag; the empty finish clears
    // both along with the tempo.
    a->verifiedCycle = 2;
    a->relativeUnresolved = true;
    a->finishRequested = true;
    Probe::analyseQueued (*a);

    EXPECT_EQ (Probe::analysedCycle (*a), 7);
    EXPECT_EQ (a->listenCycle.load(), 6);
    EXPECT_EQ (a->listeningState.load(), ListeningAnalyzer::finished);
    EXPECT_TRUE (a->finishedEvent.load());
    EXPECT_EQ (a->detectedBpm.load(), 0.0f);
    EXPECT_EQ (a->verifiedCycle.load(), 0);
    EXPECT_FALSE (a->relativeUnresolved.load());
}

TEST (ListeningAnalyzer, BlocksOfAnEarlierCycleAreDropped)
{
    auto a = Probe::makeStopped();
    pushBlocks (*a, 3);
    a->startListening();                                // 5; the queued blocks carry cycle 3
    pushBlocks (*a, 2);
    a->stopListening();                                 // 6
    pushBlocks (*a, 2);                                 // closed: nothing is queued
    ASSERT_EQ (a->getQueuedBlockCount(), 5);

    // The three blocks of cycle 3 are skipped without making 3 the analysed cycle.
    for (int i = 0; i < 3; ++i)
        Probe::analyseNext (*a);

    EXPECT_EQ (Probe::analysedCycle (*a), 0) << "an old block resets nothing";

    a->startListening();                                // 9: the blocks of cycle 5 are old now
    // The blocks of cycle 5 are dropped as well, so cycle 9 has analysed nothing yet.
    Probe::analyseQueued (*a);
    EXPECT_EQ (Probe::analysedCycle (*a), 0);
    EXPECT_EQ (Probe::expectedSequence (*a), 0u);

    pushBlocks (*a, 1);
    const auto block = Probe::popBlock (*a);
    EXPECT_EQ (block.cycle, 9);
    EXPECT_EQ (block.sequence, 0u) << "a new cycle numbers its blocks from 0";
}

TEST (ListeningAnalyzer, LostBlocksRestartTheSignalHistoryButKeepTheKeyEvidence)
{
    auto a = Probe::makeStopped();
    pushBlocks (*a, 255 + 5);                           // five blocks find the queue full
    ASSERT_EQ (a->getQueuedBlockCount(), 255);

    // Leaves block 254, the last one queued, for later; blocks 255 to 259 were lost.
    while (a->getQueuedBlockCount() > 1)
        Probe::analyseNext (*a);

    // Passes with the same confident key and a steady beat.
    auto& evaluation = Probe::evaluation (*a);
    // Each call runs one evaluation with a confident key 2 in scale 0 and a tempo of 100 BPM;
    // three in a row bring both stable counts to at least 3.
    const auto steadyPass = [&evaluation]
    {
        KeyEstimate key;
        key.key = 2;
        key.scale = 0;
        key.confident = true;
        const ListeningEvaluation::Pass pass { false, true, 2.0f, 100, false };
        return evaluation.evaluate (pass, [&key] { return std::make_pair (key, TempoEstimate { 100.0f, 0.8f, true, false }); });
    };

    for (int i = 0; i < 2; ++i)
        steadyPass();

    const auto steady = steadyPass();
    ASSERT_GE (steady.keyStableCount, 3);
    ASSERT_GE (steady.tempoStableCount, 3);
    const auto elapsed = Probe::blockAnalysis (*a).getElapsedSeconds();
    a->detectedBpm = 100.0f;
    a->hostAssisted = true;

    // Block 254 follows 253, so nothing is reset.
    Probe::analyseNext (*a);                            // block 254: no gap yet
    EXPECT_EQ (a->detectedBpm.load(), 100.0f);

    // The 12-kHz ring refills after the gap, so its block adds no pitch frame either.
    const auto before = Probe::pitchFrames (*a).getEvidence (false);
    const std::vector<double> chromaSums (before.chromaASums, before.chromaASums + 12);
    ASSERT_GT (before.chromaFrames, 0u);

    // Its sequence is 260 because the lost blocks still took numbers, so the analyser sees a gap
    // of five.
    pushBlocks (*a, 1);                                 // block 260
    Probe::analyseNext (*a);

    // After the gap, the expected sequence follows the new block. The tempo, host assistance and
    // onset history restart, while the chroma totals and the elapsed time do not.
    EXPECT_EQ (Probe::expectedSequence (*a), 261u);
    EXPECT_EQ (a->detectedBpm.load(), 0.0f);
    EXPECT_FALSE (a->hostAssisted.load());
    EXPECT_LE (Probe::blockAnalysis (*a).getOnsetHistory().framesAvailable, 1) << "the onset history starts again";
    const auto after = Probe::pitchFrames (*a).getEvidence (false);
    EXPECT_EQ (after.chromaFrames, before.chromaFrames);
    EXPECT_EQ (std::vector<double> (after.chromaASums, after.chromaASums + 12), chromaSums);
    EXPECT_GE (Probe::blockAnalysis (*a).getElapsedSeconds(), elapsed);

    const auto next = steadyPass();
    EXPECT_EQ (next.tempoStableCount, 1) << "the tempo's steadiness starts again";
    EXPECT_EQ (next.keyStableCount, steady.keyStableCount + 1) << "the key's stays";
}

TEST (ListeningAnalyzer, ProducerConsumerAndCycleChangesRunTogetherSafely)
{
    // This one runs the real thread: a producer pushes 0.1-s chunks at 44.1 kHz every few
    // milliseconds while the main thread starts, stops and requests finishes.
    auto a = std::make_unique<ListeningAnalyzer>();
    a->prepare (44100.0);

    std::atomic<bool> producing { true };
    std::thread producer ([&]
    {
        // A fixed seed, so the noise is the same on every run.
        juce::Random random (7);
        int64_t n = 0;

        while (producing)
        {
            for (int i = 0; i < 4410; ++i, ++n)
                a->pushSample (0.3f * (float) std::sin (0.0627 * (double) n) + 0.05f * (random.nextFloat() - 0.5f));

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 150; ++i)
    {
        // Two starts, then a stop, in every three steps, so some starts land on cycles that are
        // already open.
        if (i % 3 == 2)
            a->stopListening();
        else
            a->startListening();

        a->hostBpm = 120.0f;
        a->hostBarSeconds = 2.0f;

        if (i % 10 == 0)
            a->finishRequested = true;

        std::this_thread::sleep_for (std::chrono::milliseconds (4));
    }

    producing = false;
    producer.join();
    a->startListening();
    a->finishRequested = true;
    // A final start and finish must close the cycle; then the analyser is destroyed while its
    // thread is still started.
    EXPECT_TRUE (waitFor ([&] { return ! a->isListening(); }));
    a.reset();
}

TEST (ListeningAnalyzer, FinishRequestTakenBeforeLateBlocksAnalysesThemFirst)
{
    auto a = Probe::makeStopped();
    pushBlocks (*a, 120);
    a->finishRequested = true;
    // The idle step alone still analyses the 120 queued blocks before finishing cycle 3 to 2.
    Probe::takeFinishRequest (*a);

    EXPECT_EQ (Probe::expectedSequence (*a), 120u);
    EXPECT_EQ (a->listenCycle.load(), 2);
    EXPECT_TRUE (a->finishedEvent.load());
}

TEST (ListeningAnalyzer, LiveCycleEndsAtTheEvaluationAfterFourSecondsOfSilence)
{
    struct Case { int signalBlocks; bool wholeFile; int endsAtBlock; };
    // The endings imply an evaluation every 50 blocks, half a second: 800 is 16 × 50, and 850 is
    // the first multiple of 50 after 830.
    const Case cases[] = {
        { 400, false, 800 },   // 4 s of signal, 4 s of silence: the 16th evaluation is final
        { 500, false, 900 },
        { 430, false, 850 },   // silence reaches 4 s at block 830: the next evaluation is final
        { 399, false, -1 },    // not 4 s of signal
        { 500, true,  -1 },    // a file ends only at its end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.signalBlocks << (c.wholeFile ? " whole file" : " live"));
        auto a = std::make_unique<ListeningAnalyzer>();
        a->wholeFileMode = c.wholeFile;
        a->prepare (48000.0);
        a->stopThread (-1);

        int endedAt = -1;

        // Up to 13 s of blocks; the loop stops at the block after which the cycle reads 2,
        // finished.
        for (int block = 1; block <= 1300 && endedAt < 0; ++block)
        {
            Probe::feed (*a, block <= c.signalBlocks ? toneBlock (block, voice) : AnalysisBlock {});

            if (a->listenCycle.load() == 2)
                endedAt = block;
        }

        EXPECT_EQ (endedAt, c.endsAtBlock);

        if (c.endsAtBlock > 0)
        {
            EXPECT_EQ (a->listeningState.load(), ListeningAnalyzer::finished);
            EXPECT_TRUE (a->finishedEvent.load());
        }
    }
}

TEST (ListeningAnalyzer, PrepareRestartsTheCycleEvidenceButKeepsItsVerification)
{
    auto a = Probe::makeStopped (48000.0);
    feedBlocks (*a, 0, 200, true);
    // 200 blocks of 480 samples at 48 kHz make 2 s.
    ASSERT_EQ (a->analysedSeconds.load(), 2.0f);
    a->verifiedCycle = 2;

    // Preparing starts the thread again, so it is stopped again to keep the test the only
    // consumer.
    a->prepare (44100.0);
    a->stopThread (-1);
    EXPECT_EQ (a->analysedSeconds.load(), 2.0f) << "published results wait for the next block";

    feedBlocks (*a, 200, 1, true);
    // The first block after prepare shows the restart: 0.01 s elapsed and no chroma frames, while
    // the open cycle 3 and the verification of tag 2 are kept.
    EXPECT_EQ (a->analysedSeconds.load(), 0.01f);
    EXPECT_EQ (Probe::pitchFrames (*a).getEvidence (false).chromaFrames, 0u);
    EXPECT_EQ (a->listenCycle.load(), 3);
    EXPECT_EQ (a->verifiedCycle.load(), 2);
}

// A host re-prepare restarts the open cycle's analysis. Finishing it before new signal
// arrives keeps the tempo it published, with or without a verified key, and the verification.
TEST (ListeningAnalyzer, FinishAfterPrepareWithoutNewSignalKeepsTheCycleTempoAndVerification)
{
    for (const int64_t verifiedCycle : { 2, 0 })
    {
        SCOPED_TRACE (verifiedCycle != 0 ? "key verified" : "key not verified");
        // 200 blocks are analysed before prepare, so the cycle is not empty; then it is prepared
        // at a new rate and finished with no further signal.
        auto a = Probe::makeStopped (48000.0);
        feedBlocks (*a, 0, 200, true);
        a->verifiedCycle = verifiedCycle;
        a->detectedBpm = 96.0f;
        a->hostAssisted = true;

        a->prepare (44100.0);
        a->stopThread (-1);
        a->finishRequested = true;
        Probe::analyseQueued (*a);

        // Cycle 3 finishes to 2 and keeps its published tempo, host assistance and verification,
        // whether or not a key was verified.
        EXPECT_EQ (a->listenCycle.load(), 2);
        EXPECT_TRUE (a->finishedEvent.load());
        EXPECT_EQ (a->verifiedCycle.load(), verifiedCycle);
        EXPECT_EQ (a->detectedBpm.load(), 96.0f);
        EXPECT_TRUE (a->hostAssisted.load());
    }
}
