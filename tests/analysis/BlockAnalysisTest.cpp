/*
 * Checks BlockAnalysis as the analyser drives it: one 10 ms AnalysisBlock at a time, with the
 * PitchFrameAnalysis it cuts frames into. The Blocks helper owns both, runs each block through
 * analyseBlock, keeps the last non-negative note and records which blocks were due for an
 * evaluation. The tests read back the onset ring, the pitch evidence, the mel weights and the
 * signal and silence clocks. One test also checks that analysing allocates nothing and takes no
 * lock.
 */
#include "analysis/BlockAnalysis.h"
#include "TestSignals.h"
#include "support/RealtimeMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using TestSignals::toneBlock;

    // A 220 Hz tone with partials at 440 and 660 Hz, falling in amplitude from 0.3 to 0.05.
    const std::initializer_list<TestSignals::Partial> voice = { { 220.0, 0.3 }, { 440.0, 0.1 }, { 660.0, 0.05 } };

    /** A cycle's block analysis with the pitch frames it cuts, as the analyser runs them. */
    struct Blocks
    {
        std::unique_ptr<BlockAnalysis> analysis = std::make_unique<BlockAnalysis>();
        std::unique_ptr<PitchFrameAnalysis> pitchFrames = std::make_unique<PitchFrameAnalysis>();
        // A result below 0 means no frame was accepted in that block, so it leaves the stored note
        // as it was.
        int currentNote = -1;   // as the analyser publishes it: the last accepted frame's
        int analysed = 0;
        // Numbered by the analysed counter, so blocks that are never analysed take no number here.
        std::vector<int> evaluations;   // the blocks (counted from 1) that were due for one

        Blocks()
        {
            analysis->prepare();
            evaluations.reserve (1024);   // no allocation while blocks are analysed
        }

        void analyse (const AnalysisBlock& block)
        {
            const auto result = analysis->analyseBlock (block, *pitchFrames);
            ++analysed;

            if (result.currentNote >= 0)
                currentNote = result.currentNote;

            if (result.evaluationDue)
                evaluations.push_back (analysed);
        }

        /** Feeds `count` blocks of the voice (or of silence) numbered on from `first`. */
        int64_t feed (int64_t first, int64_t count, bool signal)
        {
            // Block indices come from the caller, so a test can leave a gap between feeds; the
            // returned index chains into the next call.
            for (int64_t i = first; i < first + count; ++i)
                analyse (signal ? toneBlock (i, voice) : AnalysisBlock {});

            return first + count;
        }

        // The ring entry is read by index, which equals the block index counted from 0 until the
        // ring wraps after 3200 entries.
        float onset (int entry, int channel) const { return analysis->getOnsetHistory().ring[entry][channel]; }
        uint64_t chromaFrames() const              { return pitchFrames->getEvidence (false).chromaFrames; }
    };
}

TEST (BlockAnalysis, FirstPitchFrameComesInsideThe35thBlockThenOneEvery512Samples)
{
    Blocks a;

    for (int block = 1; block <= 35 + 64; ++block)
    {
        a.analyse (toneBlock (block - 1, { { 440.0, 0.5 } }));

        // 34 blocks hold 4080 samples at 12 kHz (120 per block), short of 4096; the 35th brings
        // 4200.
        if (block == 34)
        {
            EXPECT_EQ (a.chromaFrames(), 0u);
        }
    }

    // Frames at 4096 samples (block 35) and then every 512: 7680 samples later, 15 more.
    EXPECT_EQ (a.chromaFrames(), 16u);
    // 440 Hz is an A, and 9 is A's place among the pitch classes.
    EXPECT_EQ (a.currentNote, 9);
}

TEST (BlockAnalysis, MelFluxWaitsUntilThe24kRingHasFilled)
{
    Blocks a;
    juce::Random random (3);

    for (int block = 0; block < 12; ++block)
    {
        AnalysisBlock noise;

        for (auto& x : noise.samples12k) x = 0.2f * (random.nextFloat() - 0.5f);
        // The 24 kHz noise grows louder each block, so the flux is positive from the first block
        // at which it is computed.
        for (auto& x : noise.samples24k) x = 0.2f * (random.nextFloat() - 0.5f) * (float) (1 + block);

        a.analyse (noise);
    }

    // Eight blocks bring 1920 samples at 24 kHz (240 each), short of 2048; the ninth block, entry
    // 8, brings 2160.
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ (a.onset (entry, 2), 0.0f) << "block " << entry + 1;

    for (int entry = 8; entry < 12; ++entry)
        EXPECT_GT (a.onset (entry, 2), 0.0f) << "block " << entry + 1;
}

TEST (BlockAnalysis, ClickAfterSilenceSpreadsItsRiseOverTwoBlocks)
{
    Blocks a;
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

        a.analyse (b);
    }

    // Residual detector: its level rises from the silence floor, ln (1e-20) / 2.
    const auto residualRise = 0.5f * std::log (clickResidual) - 0.5f * std::log (1.0e-20f) - 0.01f;
    EXPECT_NEAR (a.onset (clickBlock, 3), 0.7f * residualRise, 1.0e-4f);
    EXPECT_NEAR (a.onset (clickBlock + 1, 3), 0.3f * residualRise, 1.0e-4f);

    // The band detectors average three blocks: the level holds for two more and then falls,
    // none of which is an onset beyond the carried 0.3 of the rise.
    for (const int channel : { 0, 1, 3 })
    {
        SCOPED_TRACE (channel);
        const auto onset = a.onset (clickBlock, channel);
        EXPECT_GT (onset, 1.0f);
        EXPECT_NEAR (a.onset (clickBlock + 1, channel), onset * 0.3f / 0.7f, 1.0e-4f * onset);

        for (int block = 0; block < clickBlock + 5; ++block)
        {
            if (block != clickBlock && block != clickBlock + 1)
            {
                // Outside the two blocks that carry the rise, a detector must read exactly zero.
                EXPECT_EQ (a.onset (block, channel), 0.0f) << "block " << block;
            }
        }
    }
}

TEST (BlockAnalysis, TimingCountsFromTheFirstSignalBlockInExactSteps)
{
    Blocks a;
    auto next = a.feed (0, 100, false);
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 0.0f) << "silence before the first note does not count";

    // Each block counts 0.01 s, so 150 signal blocks give 1.5 s, both elapsed and of signal.
    next = a.feed (next, 150, true);
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 1.5f);
    EXPECT_EQ (a.analysis->getSignalSeconds(), 1.5f);

    next = a.feed (next, 50, false);
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 2.0f);
    EXPECT_EQ (a.analysis->getSilenceSeconds(), 0.5f);

    // Returning signal sets the silence clock back to 0, while the signal clock runs on from 1.5
    // to 4.0 s and elapsed from 2.0 to 4.5 s.
    next = a.feed (next, 250, true);
    EXPECT_EQ (a.analysis->getSignalSeconds(), 4.0f);
    EXPECT_EQ (a.analysis->getSilenceSeconds(), 0.0f);
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 4.5f);
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 4.5f);
}

TEST (BlockAnalysis, OnsetRingKeepsTheLast32Seconds)
{
    Blocks a;

    for (int block = 0; block < 4000; ++block)
    {
        AnalysisBlock b;
        b.residualPower = (block == 500 || block == 1000) ? 1.0e-3f : 0.0f;
        a.analyse (b);
    }

    // 3200 entries hold 32 s at 100 blocks per second, and the write index is 4000 - 3200 = 800,
    // so entry 500 now holds block 3700 while entry 1000 still holds block 1000.
    EXPECT_EQ (a.analysis->getOnsetHistory().framesAvailable, 3200);
    EXPECT_EQ (a.analysis->getOnsetHistory().writeIndex, 800);
    EXPECT_GT (a.onset (1000, 3), 0.0f) << "8 s in: kept";
    EXPECT_EQ (a.onset (500, 3), 0.0f) << "5 s in: overwritten by the block of 37 s";
}

TEST (BlockAnalysis, MelFilterbankHasSlaneyTrianglesUpTo10kHz)
{
    Blocks a;

    struct Weight { int band, bin; float expected; };
    // Bin k sits at k × 24000 / 2048 Hz, 11.72 Hz apart: bin 85 is 996 Hz, and bin 853 is 9996 Hz,
    // the last below 10 kHz.
    const Weight weights[] = {
        { 0, 1, 0.0186602f }, { 0, 2, 0.0373204f }, { 0, 3, 0.0238276f }, { 1, 3, 0.0160765f },   // 0, 25.1, 50.1, 75.2 Hz
        { 38, 85, 0.0101247f }, { 39, 85, 0.0290314f }, { 40, 85, 0.0f },                          // 996 Hz
        { 127, 800, 0.0f }, { 127, 853, 6.0788e-5f }, { 126, 853, 0.0f },                          // up to 10000 Hz
    };

    for (const auto& w : weights)
        EXPECT_NEAR (a.analysis->getMelWeight (w.band, w.bin), w.expected, 2.0e-3f * w.expected + 2.0e-7f)
            << "band " << w.band << " bin " << w.bin;

    constexpr double binHz = 24000.0 / 2048.0;

    for (int band = 0; band < 128; ++band)
    {
        double area = 0.0;

        // Weight times bin width, summed over all 1025 bins, approximates each triangle's area in
        // Hz, which the Slaney normalisation makes 1.
        for (int bin = 0; bin <= 1024; ++bin)
            area += a.analysis->getMelWeight (band, bin) * binHz;

        EXPECT_NEAR (area, 1.0, 0.03) << "band " << band;

        for (int bin = 854; bin <= 1024; ++bin)   // above 10 kHz
            ASSERT_EQ (a.analysis->getMelWeight (band, bin), 0.0f) << "band " << band << " bin " << bin;
    }
}

TEST (BlockAnalysis, LostBlocksKeepTheTimingAndTheEvaluationCadence)
{
    Blocks a;
    a.feed (0, 120, true);
    const auto chromaFrames = a.chromaFrames();
    ASSERT_GT (chromaFrames, 0u);

    // Ten blocks lost: the analyser restarts the signal history before the next one.
    a.analysis->restartSignalHistory();
    a.pitchFrames->breakNoteRun();
    a.analyse (toneBlock (130, voice));

    // 121 analysed blocks give 1.21 s; the ten lost ones add nothing.
    EXPECT_EQ (a.analysis->getElapsedSeconds(), 1.21f);
    EXPECT_EQ (a.analysis->getOnsetHistory().framesAvailable, 1);
    EXPECT_EQ (a.chromaFrames(), chromaFrames);

    // The 12 kHz ring refills from zero: no pitch frame until 4096 new samples are in.
    a.feed (131, 33, true);
    EXPECT_EQ (a.chromaFrames(), chromaFrames);
    a.feed (164, 1, true);
    EXPECT_EQ (a.chromaFrames(), chromaFrames + 1);

    // The flux history refills as well.
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ (a.onset (entry, 2), 0.0f);

    // The numbers count analysed blocks, 155 in all, so the 150th is tone block 159, after the
    // gap.
    EXPECT_EQ (a.evaluations, (std::vector<int> { 50, 100, 150 })) << "the cadence runs on across the gap";
}

TEST (BlockAnalysis, AnalysingBlocksAllocatesNothingAndTakesNoLock)
{
    Blocks a;
    juce::Random random (11);

    // Blocks are built before the monitor scope opens, so the vector's growth and the tone
    // synthesis are not counted.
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
        a.analyse (block);

    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.locks(), 0);
    // 300 blocks hold 36000 samples at 12 kHz: a first frame at 4096, then one every 512, gives
    // 63.
    EXPECT_GT (a.chromaFrames(), 50u);
}
