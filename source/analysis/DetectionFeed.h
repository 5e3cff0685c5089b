#pragma once

#include "AnalysisBlock.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The producer side of the listener: takes the detection signal one sample at a time,
    low-passes and resamples it to 12 kHz and 24 kHz, measures the residual above 2500 Hz, and
    every 10 ms queues a finished AnalysisBlock for the analyser thread.

    Threads: exactly one producer calls pushSample; exactly one consumer calls readBlock;
    prepare runs while neither does. pushSample never allocates, locks or waits: a block that
    finds the queue full is lost, and its sequence number still advances. */
class DetectionFeed
{
public:
    static constexpr int queueCapacity = 256;   // one slot stays free: at most 255 queued

    /** What the feed computes from the input rate. */
    struct Filters
    {
        double sampleRate = 44100.0;   // at least 1000
        double step12k = AnalysisBlock::rate12k / 44100.0;
        float coefficient12k = 0.0f;   // one-pole stages at 2500 Hz, held below 0.4 of the rate
        float coefficient24k = 0.0f;   // ... at 8000 Hz
    };

    static Filters filtersFor (double sampleRate) noexcept;

    DetectionFeed();

    /** Empties the queue and starts the feed afresh at the rate. */
    void prepare (double sampleRate);

    /** One detection sample of the open listening cycle `cycle`; a new cycle starts the feed
        afresh, dropping a half-filled block of the old one. */
    void pushSample (float sample, int64_t cycle) noexcept;

    /** Blocks queued and not yet read (0..255). */
    int getQueuedBlockCount() const noexcept;

    /** Consumer: copies the oldest queued block out and frees its slot; false when none is queued. */
    bool readBlock (AnalysisBlock& block) noexcept;

private:
    void restart (int64_t cycle) noexcept;
    void completeBlock (int64_t cycle) noexcept;

    juce::AbstractFifo blockFifo { queueCapacity };
    juce::HeapBlock<AnalysisBlock> blockSlots;
    AnalysisBlock stagingBlock;

    Filters filters;
    int32_t count12k = 0, count24k = 0;
    double phase12k = 0.0, phase24k = 0.0;
    float lowPass12k[2] {}, lowPass24k[2] {};
    float previous12k = 0.0f, previous24k = 0.0f;   // second-stage outputs at the previous input sample
    double residualSum = 0.0;
    int32_t residualCount = 0;
    int64_t audioCycle = 0;      // the cycle this state belongs to
    uint64_t nextSequence = 0;   // of the block being filled

    JUCE_DECLARE_NON_COPYABLE (DetectionFeed)
};
