#include "ListeningAnalyzerProbe.h"
#include "TestSignals.h"
#include "support/RealtimeMonitor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Probe = ListeningAnalyzerProbe;
    using TestSignals::toneBlock;

    const std::initializer_list<TestSignals::Partial> voice = { { 220.0, 0.3 }, { 440.0, 0.1 }, { 660.0, 0.05 } };

    /** Feeds `count` blocks of the voice (or of silence) numbered on from `first`. */
    int64_t feedBlocks (ListeningAnalyzer& a, int64_t first, int64_t count, bool signal)
    {
        for (int64_t i = first; i < first + count; ++i)
            Probe::feed (a, signal ? toneBlock (i, voice) : AnalysisBlock {});

        return first + count;
    }
}

TEST (BlockAnalysis, FirstPitchFrameComesInsideThe35thBlockThenOneEvery512Samples)
{
    auto a = Probe::makeStopped();

    for (int block = 1; block <= 35 + 64; ++block)
    {
        Probe::feed (*a, toneBlock (block - 1, { { 440.0, 0.5 } }));

        if (block == 34)
        {
            EXPECT_EQ (Probe::chromaFrames (*a), 0u);
        }
    }

    // Frames at 4096 samples (block 35) and then every 512: 7680 samples later, 15 more.
    EXPECT_EQ (Probe::chromaFrames (*a), 16u);
    EXPECT_EQ (a->currentNote.load(), 9);
}

TEST (BlockAnalysis, MelFluxWaitsUntilThe24kRingHasFilled)
{
    auto a = Probe::makeStopped();
    juce::Random random (3);

    for (int block = 0; block < 12; ++block)
    {
        AnalysisBlock noise;

        for (auto& x : noise.samples12k) x = 0.2f * (random.nextFloat() - 0.5f);
        for (auto& x : noise.samples24k) x = 0.2f * (random.nextFloat() - 0.5f) * (float) (1 + block);

        Probe::feed (*a, noise);
    }

    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ (Probe::onset (*a, entry, 2), 0.0f) << "block " << entry + 1;

    for (int entry = 8; entry < 12; ++entry)
        EXPECT_GT (Probe::onset (*a, entry, 2), 0.0f) << "block " << entry + 1;
}

TEST (BlockAnalysis, ClickAfterSilenceSpreadsItsRiseOverTwoBlocks)
{
    auto a = Probe::makeStopped();
    constexpr int clickBlock = 10;
    constexpr float clickResidual = 1.0e-3f;

    for (int block = 0; block < clickBlock + 5; ++block)
    {
        AnalysisBlock b;

        if (block == clickBlock)
        {
            b.samples12k[0] = b.samples24k[0] = 1.0f;
            b.residualPower = clickResidual;
        }

        Probe::feed (*a, b);
    }

    // Residual detector: its level rises from the silence floor, ln (1e-20) / 2.
    const auto residualRise = 0.5f * std::log (clickResidual) - 0.5f * std::log (1.0e-20f) - 0.01f;
    EXPECT_NEAR (Probe::onset (*a, clickBlock, 3), 0.7f * residualRise, 1.0e-4f);
    EXPECT_NEAR (Probe::onset (*a, clickBlock + 1, 3), 0.3f * residualRise, 1.0e-4f);

    // The band detectors average three blocks: the level holds for two more and then falls,
    // none of which is an onset beyond the carried 0.3 of the rise.
    for (const int channel : { 0, 1, 3 })
    {
        SCOPED_TRACE (channel);
        const auto onset = Probe::onset (*a, clickBlock, channel);
        EXPECT_GT (onset, 1.0f);
        EXPECT_NEAR (Probe::onset (*a, clickBlock + 1, channel), onset * 0.3f / 0.7f, 1.0e-4f * onset);

        for (int block = 0; block < clickBlock + 5; ++block)
        {
            if (block != clickBlock && block != clickBlock + 1)
            {
                EXPECT_EQ (Probe::onset (*a, block, channel), 0.0f) << "block " << block;
            }
        }
    }
}

TEST (BlockAnalysis, TimingCountsFromTheFirstSignalBlockInExactSteps)
{
    auto a = Probe::makeStopped();
    auto next = feedBlocks (*a, 0, 100, false);
    EXPECT_EQ (a->analysedSeconds.load(), 0.0f) << "silence before the first note does not count";

    next = feedBlocks (*a, next, 150, true);
    EXPECT_EQ (a->analysedSeconds.load(), 1.5f);
    EXPECT_EQ (Probe::signalSeconds (*a), 1.5f);

    next = feedBlocks (*a, next, 50, false);
    EXPECT_EQ (a->analysedSeconds.load(), 2.0f);
    EXPECT_EQ (Probe::silenceSeconds (*a), 0.5f);

    next = feedBlocks (*a, next, 250, true);
    EXPECT_EQ (Probe::signalSeconds (*a), 4.0f);
    EXPECT_EQ (Probe::silenceSeconds (*a), 0.0f);
    EXPECT_EQ (Probe::elapsedSeconds (*a), 4.5f);
    EXPECT_EQ (a->analysedSeconds.load(), 4.5f);
}

TEST (BlockAnalysis, LiveCycleEndsAtTheEvaluationAfterFourSecondsOfSilence)
{
    struct Case { int signalBlocks; bool wholeFile; int endsAtBlock; };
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

TEST (BlockAnalysis, OnsetRingKeepsTheLast32Seconds)
{
    auto a = Probe::makeStopped();

    for (int block = 0; block < 4000; ++block)
    {
        AnalysisBlock b;
        b.residualPower = (block == 500 || block == 1000) ? 1.0e-3f : 0.0f;
        Probe::feed (*a, b);
    }

    EXPECT_EQ (Probe::onsetFramesAvailable (*a), 3200);
    EXPECT_EQ (Probe::onsetWriteIndex (*a), 800);
    EXPECT_GT (Probe::onset (*a, 1000, 3), 0.0f) << "8 s in: kept";
    EXPECT_EQ (Probe::onset (*a, 500, 3), 0.0f) << "5 s in: overwritten by the block of 37 s";
}

TEST (BlockAnalysis, MelFilterbankHasSlaneyTrianglesUpTo10kHz)
{
    auto a = Probe::makeStopped();

    struct Weight { int band, bin; float expected; };
    const Weight weights[] = {
        { 0, 1, 0.0186602f }, { 0, 2, 0.0373204f }, { 0, 3, 0.0238276f }, { 1, 3, 0.0160765f },   // 0, 25.1, 50.1, 75.2 Hz
        { 38, 85, 0.0101247f }, { 39, 85, 0.0290314f }, { 40, 85, 0.0f },                          // 996 Hz
        { 127, 800, 0.0f }, { 127, 853, 6.0788e-5f }, { 126, 853, 0.0f },                          // up to 10000 Hz
    };

    for (const auto& w : weights)
        EXPECT_NEAR (Probe::melWeight (*a, w.band, w.bin), w.expected, 2.0e-3f * w.expected + 2.0e-7f)
            << "band " << w.band << " bin " << w.bin;

    constexpr double binHz = 24000.0 / 2048.0;

    for (int band = 0; band < 128; ++band)
    {
        double area = 0.0;

        for (int bin = 0; bin <= 1024; ++bin)
            area += Probe::melWeight (*a, band, bin) * binHz;

        EXPECT_NEAR (area, 1.0, 0.03) << "band " << band;

        for (int bin = 854; bin <= 1024; ++bin)   // above 10 kHz
            ASSERT_EQ (Probe::melWeight (*a, band, bin), 0.0f) << "band " << band << " bin " << bin;
    }
}

TEST (BlockAnalysis, LostBlocksKeepTheTimingAndTheEvaluationCadence)
{
    auto a = Probe::makeStopped();
    feedBlocks (*a, 0, 120, true);
    const auto chromaFrames = Probe::chromaFrames (*a);
    ASSERT_GT (chromaFrames, 0u);

    AnalysisBlock late = toneBlock (130, voice);
    late.cycle = a->listenCycle.load();
    late.sequence = 130;                                // ten blocks lost
    Probe::consume (*a, late);

    EXPECT_EQ (Probe::evaluationCountdown (*a), 121 % 50);
    EXPECT_EQ (Probe::elapsedSeconds (*a), 1.21f);
    EXPECT_EQ (Probe::onsetFramesAvailable (*a), 1);
    EXPECT_EQ (Probe::chromaFrames (*a), chromaFrames);

    // The 12 kHz ring refills from zero: no pitch frame until 4096 new samples are in.
    feedBlocks (*a, 131, 33, true);
    EXPECT_EQ (Probe::chromaFrames (*a), chromaFrames);
    feedBlocks (*a, 164, 1, true);
    EXPECT_EQ (Probe::chromaFrames (*a), chromaFrames + 1);

    // The flux history refills as well.
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ (Probe::onset (*a, entry, 2), 0.0f);
}

TEST (BlockAnalysis, PrepareRestartsTheCycleEvidenceButKeepsItsVerification)
{
    auto a = Probe::makeStopped (48000.0);
    feedBlocks (*a, 0, 200, true);
    ASSERT_EQ (a->analysedSeconds.load(), 2.0f);
    a->verifiedCycle = 2;

    a->prepare (44100.0);
    a->stopThread (-1);
    EXPECT_EQ (a->analysedSeconds.load(), 2.0f) << "published results wait for the next block";

    feedBlocks (*a, 200, 1, true);
    EXPECT_EQ (a->analysedSeconds.load(), 0.01f);
    EXPECT_EQ (Probe::chromaFrames (*a), 0u);
    EXPECT_EQ (a->listenCycle.load(), 3);
    EXPECT_EQ (a->verifiedCycle.load(), 2);
}

TEST (BlockAnalysis, AnalysingBlocksAllocatesNothingAndTakesNoLock)
{
    auto a = Probe::makeStopped();
    juce::Random random (11);

    // The evaluation may allocate (tempo estimation): this measures the work of every block.
    Probe::evaluationCountdown (*a) = -1000000;

    std::vector<AnalysisBlock> blocks;

    for (int i = 0; i < 300; ++i)
    {
        auto block = toneBlock (i, { { 196.0, 0.3 }, { 392.0, 0.2 }, { 588.0, 0.1 }, { 784.0, 0.05 } });

        for (auto& x : block.samples12k)
            x += 0.05f * (random.nextFloat() - 0.5f);

        block.residualPower = 1.0e-4f * random.nextFloat();
        blocks.push_back (block);
    }

    RealtimeMonitor::Scope scope;

    for (const auto& block : blocks)
        Probe::feed (*a, block);

    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.locks(), 0);
    EXPECT_GT (Probe::chromaFrames (*a), 50u);
}

// A host re-prepare restarts the open cycle's analysis. Finishing it before new signal
// arrives keeps the tempo it published, with or without a verified key, and the verification.
TEST (BlockAnalysis, FinishAfterPrepareWithoutNewSignalKeepsTheCycleTempoAndVerification)
{
    for (const int64_t verifiedCycle : { 2, 0 })
    {
        SCOPED_TRACE (verifiedCycle != 0 ? "key verified" : "key not verified");
        auto a = Probe::makeStopped (48000.0);
        feedBlocks (*a, 0, 200, true);
        a->verifiedCycle = verifiedCycle;
        a->detectedBpm = 96.0f;
        a->hostAssisted = true;

        a->prepare (44100.0);
        a->stopThread (-1);
        a->finishRequested = true;
        Probe::analyseQueued (*a);

        EXPECT_EQ (a->listenCycle.load(), 2);
        EXPECT_TRUE (a->finishedEvent.load());
        EXPECT_EQ (a->verifiedCycle.load(), verifiedCycle);
        EXPECT_EQ (a->detectedBpm.load(), 96.0f);
        EXPECT_TRUE (a->hostAssisted.load());
    }
}
