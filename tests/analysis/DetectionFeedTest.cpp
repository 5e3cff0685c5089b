/*
 * Checks DetectionFeed, which filters input samples at any rate into 10 ms AnalysisBlocks (120
 * values at 12 kHz, 240 at 24 kHz and a residual power), each stamped with a cycle and a sequence
 * number and queued. It also checks ListeningAnalyzer, whose pushSample drives a feed only while a
 * cycle is open. The helpers find the input sample that completed each block by watching the
 * queued count, and they read blocks back in order. The tests cover the block cadence across
 * rates, the low-pass coefficients, the residual, non-finite input, unusable rates, cycle changes,
 * a full queue, and the producer's rule of no allocation and no lock.
 */
#include "analysis/ListeningAnalyzer.h"
#include "support/RealtimeMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    // Each block carries the cycle passed with its samples, so the tests expect 3 on every block.
    constexpr int64_t openCycle = 3;

    std::unique_ptr<DetectionFeed> makeFeed (double sampleRate)
    {
        auto feed = std::make_unique<DetectionFeed>();
        feed->prepare (sampleRate);
        return feed;
    }

    void push (DetectionFeed& feed, float sample)           { feed.pushSample (sample, openCycle); }
    // The overloads let pushUntilBlocks drive a bare feed, always in cycle 3, or a whole analyser,
    // whose own cycle applies.
    void push (ListeningAnalyzer& analyser, float sample)   { analyser.pushSample (sample); }

    /** Input sample indices (counted from 1) at which each block was completed, fed to the
        feed itself or to the analyser that drives it. */
    template <typename Producer, typename Signal>
    std::vector<int64_t> pushUntilBlocks (Producer& producer, int blocks, Signal signal)
    {
        std::vector<int64_t> ends;

        // n counts from 0, so n + 1 is the 1-based index of the sample that made the queued count
        // change.
        for (int64_t n = 0; (int) ends.size() < blocks; ++n)
        {
            const auto before = producer.getQueuedBlockCount();
            push (producer, signal (n));

            if (producer.getQueuedBlockCount() != before)
                ends.push_back (n + 1);
        }

        return ends;
    }

    AnalysisBlock popBlock (DetectionFeed& feed)
    {
        AnalysisBlock block;
        // An empty queue yields a default-constructed block.
        return feed.readBlock (block) ? block : AnalysisBlock {};
    }

    void expectEvenSteps (const AnalysisBlock& block, float last12k, float last24k, float step12k, float step24k)
    {
        for (int i = 0; i < AnalysisBlock::samples12kCount; ++i)
        {
            // The first step is taken from the previous block's last value, so a gap or a repeat
            // at a block boundary fails as well.
            const auto previous = i == 0 ? last12k : block.samples12k[i - 1];
            EXPECT_NEAR (block.samples12k[i] - previous, step12k, 0.01f * step12k) << "12k value " << i;
        }

        // The 24 kHz count may end a value short (padded with the newest filter output) or
        // long (one value dropped), where the phase steps fall unevenly.
        const auto firstStep = block.samples24k[0] - last24k;
        EXPECT_TRUE (firstStep > 0.5f * step24k && firstStep < 2.05f * step24k) << firstStep / step24k;

        for (int i = 1; i < AnalysisBlock::samples24kCount - 1; ++i)
            EXPECT_NEAR (block.samples24k[i] - block.samples24k[i - 1], step24k, 0.01f * step24k) << "24k value " << i;

        const auto lastStep = block.samples24k[239] - block.samples24k[238];
        // A padded last value repeats the newest filter output, which gives a step near 0;
        // otherwise it is a single step.
        EXPECT_TRUE (lastStep > -0.01f * step24k && lastStep < 1.01f * step24k) << lastStep / step24k;
    }
}

TEST (DetectionFeed, MakesOneFullBlockPerTenMillisecondsAtAnyRate)
{
    struct Case { double rate; int minSamples, maxSamples; };
    // 22050 Hz gives 220.5 input samples per 10 ms, so its blocks take 220 or 221 samples; the
    // other rates divide evenly.
    const Case cases[] = { { 8000.0, 80, 80 }, { 22050.0, 220, 221 }, { 44100.0, 441, 441 },
                           { 48000.0, 480, 480 }, { 96000.0, 960, 960 } };
    constexpr int blockCount = 200;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto a = makeFeed (c.rate);

        // A slow ramp passes both low-passes as a ramp with a constant delay, so every 12 kHz
        // and 24 kHz value shows where in time it was taken.
        const auto ends = pushUntilBlocks (*a, blockCount, [&] (int64_t n) { return (float) (0.25 * (double) n / c.rate); });

        for (size_t i = 1; i < ends.size(); ++i)
        {
            const auto taken = ends[i] - ends[i - 1];
            EXPECT_TRUE (taken >= c.minSamples && taken <= c.maxSamples) << "block " << i << " took " << taken;
        }

        // The 200th block ends within one sample of 200 × rate / 100, such as 88200 at 44.1 kHz,
        // so the fractional steps do not drift.
        EXPECT_NEAR ((double) ends.back(), blockCount * c.rate / 100.0, 1.0);

        const auto step12k = 0.25f / 12000.0f, step24k = 0.25f / 24000.0f;
        float last12k = 0.0f, last24k = 0.0f;

        for (int b = 0; b < blockCount; ++b)
        {
            const auto block = popBlock (*a);
            EXPECT_EQ (block.sequence, (uint64_t) b);
            EXPECT_EQ (block.cycle, 3);

            if (b >= 2)   // the filters settle first
                expectEvenSteps (block, last12k, last24k, step12k, step24k);

            last12k = block.samples12k[119];
            last24k = block.samples24k[239];
        }
    }
}

TEST (DetectionFeed, LowPassCoefficientsFollowTheRate)
{
    const struct { double rate; float coefficient12k, coefficient24k; double step12k; } cases[] {
        { 44100.0, 0.29966f, 0.680119f, 0.272109 },
        { 48000.0, 0.279096f, 0.64908f, 0.25 },
        { 8000.0, 0.859624f, 0.918998f, 1.5 },   // the 8 kHz cutoff held at 0.4 of the rate: 3200 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // step12k is 12000 / rate: 12000 / 44100 = 0.272109, 12000 / 48000 = 0.25, and 1.5 at 8
        // kHz.
        const auto filters = DetectionFeed::filtersFor (c.rate);

        EXPECT_NEAR (filters.coefficient12k, c.coefficient12k, 1.0e-5f);
        EXPECT_NEAR (filters.coefficient24k, c.coefficient24k, 1.0e-5f);
        EXPECT_NEAR (filters.step12k, c.step12k, 1.0e-6);
    }
}

// The residual is what the 2500-Hz low-pass leaves out: almost nothing of a 100-Hz tone, about
// all of a 5-kHz one.
TEST (DetectionFeed, ResidualIsThePowerAboveTheLowPass)
{
    const struct { double frequency; float lowest, highest; } cases[] {
        { 100.0, 0.0f, 0.01f },
        { 5000.0, 0.95f, 1.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        auto a = makeFeed (44100.0);
        pushUntilBlocks (*a, 50, [&c] (int64_t n) { return 0.5f * (float) std::sin (twoPi * c.frequency * (double) n / 44100.0); });

        // A sine of amplitude 0.5 has a mean square of 0.5² / 2 = 0.125, the whole power the
        // residual is compared with.
        const auto meanSquare = 0.125f;

        for (int b = 0; b < 50; ++b)
        {
            const auto block = popBlock (*a);

            if (b > 0)   // the filters settle in the first block
            {
                EXPECT_GE (block.residualPower, c.lowest * meanSquare) << "block " << b;
                EXPECT_LE (block.residualPower, c.highest * meanSquare) << "block " << b;
            }

            // Even the 100 Hz tone, and the first block, leave a residual above zero.
            EXPECT_GT (block.residualPower, 0.0f);
        }
    }
}

TEST (DetectionFeed, NonFiniteSamplesCountAsZero)
{
    const auto blocksWith = [] (float odd)
    {
        auto a = makeFeed (44100.0);
        // At 44.1 kHz, sample index 500 falls in the second block (indices 441..881), so
        // reference[1] is where the drop from 0.7 to 0 shows.
        pushUntilBlocks (*a, 3, [odd] (int64_t n) { return n == 500 ? odd : 0.7f; });
        std::vector<AnalysisBlock> blocks;

        for (int b = 0; b < 3; ++b)
            blocks.push_back (popBlock (*a));

        return blocks;
    };

    const auto reference = blocksWith (0.0f);
    // The zero at index 500 leaves a trace, so blocks identical to these show that each odd value
    // became 0, not that it was skipped.
    EXPECT_GT (reference[1].residualPower, 0.0f);

    for (const auto odd : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        const auto blocks = blocksWith (odd);

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            EXPECT_EQ (blocks[b].residualPower, reference[b].residualPower) << "one residual sample of 0";
            // memcmp demands bit-identical values, so the odd sample may not change even the
            // rounding.
            EXPECT_EQ (0, std::memcmp (blocks[b].samples12k, reference[b].samples12k, sizeof (blocks[b].samples12k)));
            EXPECT_EQ (0, std::memcmp (blocks[b].samples24k, reference[b].samples24k, sizeof (blocks[b].samples24k)));
        }
    }
}

TEST (DetectionFeed, UnusableSampleRatesRunAtTheLowestRate)
{
    for (const auto rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             0.0, -48000.0, 500.0 })
    {
        SCOPED_TRACE (rate);
        auto a = makeFeed (rate);

        for (int i = 0; i < 100; ++i)
            push (*a, 0.5f);

        EXPECT_EQ (a->getQueuedBlockCount(), 10) << "ten samples per block at 1000 Hz";
    }
}

TEST (DetectionFeed, NewCycleStartsAfresh)
{
    auto a = makeFeed (48000.0);

    // These are 300 of the 480 samples that a 48 kHz block needs, fed in cycle 3.
    for (int i = 0; i < 300; ++i)                       // a block half full
        push (*a, 1.0f);

    for (int n = 1;; ++n)
    {
        // Cycle 7 differs from the feed's cycle 3, so this sample starts a new cycle.
        a->pushSample (0.0f, 7);

        if (a->getQueuedBlockCount() > 0)
        {
            EXPECT_EQ (n, 480) << "the half-full block of the old cycle is discarded";
            break;
        }
    }

    const auto block = popBlock (*a);
    EXPECT_EQ (block.cycle, 7);
    EXPECT_EQ (block.sequence, 0u);
    // The input here is 0, and the old cycle's 1.0 samples leave nothing in the filters.
    EXPECT_EQ (block.samples12k[0], 0.0f) << "the filters start from rest";
    EXPECT_EQ (block.residualPower, 0.0f);
}

// The analyser feeds only an open cycle.
TEST (DetectionFeed, ClosedCycleFreezesTheFeed)
{
    ListeningAnalyzer a;
    a.prepare (48000.0);
    // With the analyser's thread stopped, blocks stay queued, and the count shows every block
    // made.
    a.stopThread (-1);

    for (int i = 0; i < 300; ++i)                       // a block half full
        a.pushSample (1.0f);

    // The 300 samples of a partial block are in the feed when the cycle closes.
    a.stopListening();

    for (int i = 0; i < 2000; ++i)
        a.pushSample (1.0f);

    EXPECT_EQ (a.getQueuedBlockCount(), 0);

    a.startListening();
    const auto ends = pushUntilBlocks (a, 1, [] (int64_t) { return 0.0f; });
    // The block takes 480 samples, not 180, so the 300 fed before the stop were dropped.
    EXPECT_EQ (ends.front(), 480) << "the closed cycle moved nothing on, and the new one starts afresh";
}

TEST (DetectionFeed, FullQueueLosesBlocksAndTheNumbersShowTheGap)
{
    auto a = makeFeed (48000.0);
    const auto tone = [] (int64_t n) { return (float) std::sin (0.05 * (double) n); };

    auto ends = pushUntilBlocks (*a, 255, tone);
    // 256 slots, with one left empty, hold 255 blocks, numbered 0..254.
    EXPECT_EQ (a->getQueuedBlockCount(), 255) << "the queue keeps one of its 256 slots free";

    // 5 × 480 samples are exactly five more blocks, and all five are lost.
    for (int i = 0; i < 5 * 480; ++i)
        push (*a, tone (ends.back() + i));

    EXPECT_EQ (a->getQueuedBlockCount(), 255);

    uint64_t lastQueued = 0;

    while (a->getQueuedBlockCount() > 0)
        lastQueued = popBlock (*a).sequence;

    pushUntilBlocks (*a, 1, tone);
    // The last queued block is 254 and the lost five took 255..259, so the next block made is 260,
    // which is 254 + 6: lost blocks still take numbers.
    EXPECT_EQ (popBlock (*a).sequence, lastQueued + 6);
}

TEST (DetectionFeed, ProducerNeitherAllocatesNorLocks)
{
    auto a = std::make_unique<ListeningAnalyzer>();
    a->prepare (44100.0);
    a->stopThread (-1);
    // The scope opens after prepare, so only the pushes and the cycle changes are watched.
    RealtimeMonitor::Scope scope;

    // Two seconds at 44.1 kHz fill the queue, and the rest of the blocks are lost.
    for (int n = 0; n < 3 * 44100; ++n)
        a->pushSample (n % 1000 == 0 ? std::numeric_limits<float>::quiet_NaN() : (float) std::sin (0.03 * n));

    // Closing and reopening a cycle is part of the watched producer path too.
    a->stopListening();
    a->pushSample (1.0f);
    a->startListening();
    a->pushSample (1.0f);

    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (scope.locks(), 0);
    // 300 blocks' worth overfills the queue, which stays at 255, and those blocks stay queued
    // across the cycle change.
    EXPECT_EQ (a->getQueuedBlockCount(), 255);
}
