/*
 * Feeds each detection sample through two pairs of cascaded one-pole low-passes and resamples both
 * outputs by linear interpolation between the previous and the current filtered input sample,
 * gathering 120 samples at 12 kHz and up to 240 at 24 kHz in a staging block. When the 12 kHz
 * count reaches 120, completeBlock pads the 24 kHz stream, stores the residual power and copies
 * the block into a slot of a single-producer, single-consumer juce::AbstractFifo; readBlock copies
 * it back out on the consumer side. prepare fixes the rate-dependent filters through filtersFor
 * and must run before the first sample.
 */
#include "DetectionFeed.h"
#include "shared/Numbers.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double minimumSampleRate = 1000.0;

    /** Rates that cannot drive the resamplers (NaN, infinite, zero, negative) fall back to
        the lowest rate the feed accepts. */
    double usableSampleRate (double rate) noexcept
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return minimumSampleRate;

        // Example: 44100 passes through unchanged, while 500 is raised to 1000.
        return std::max (rate, minimumSampleRate);
    }

    /** Coefficient of a one-pole low-pass at the cutoff, held below 0.4 of the rate. */
    float onePoleCoefficient (double cutoffHz, double rate) noexcept
    {
        const auto cutoff = std::min (0.4 * rate, cutoffHz);
        // Example: at 44100 Hz a 2500 Hz cutoff gives 1 - exp(-2π·2500/44100) ≈ 0.30; at a 1000 Hz
        // rate the same request is held to 400 Hz.
        return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / rate));
    }
}

DetectionFeed::Filters DetectionFeed::filtersFor (double sampleRate) noexcept
{
    Filters result;
    result.sampleRate = usableSampleRate (sampleRate);
    // Output samples per input sample: 12000 / 44100 ≈ 0.272, so a 12 kHz sample emerges about
    // every 3.7 inputs.
    result.step12k = AnalysisBlock::rate12k / result.sampleRate;
    result.coefficient12k = onePoleCoefficient (2500.0, result.sampleRate);
    result.coefficient24k = onePoleCoefficient (8000.0, result.sampleRate);
    return result;
}

DetectionFeed::DetectionFeed()
{
    blockSlots.allocate ((size_t) queueCapacity, true);
}

void DetectionFeed::prepare (double sampleRate)
{
    blockFifo.reset();
    filters = filtersFor (sampleRate);
    restart (0);
}

void DetectionFeed::restart (int64_t cycle) noexcept
{
    audioCycle = cycle;
    count12k = count24k = 0;
    nextSequence = 0;
    residualSum = 0.0;
    residualCount = 0;
    phase12k = phase24k = 0.0;
    lowPass12k[0] = lowPass12k[1] = 0.0f;
    lowPass24k[0] = lowPass24k[1] = 0.0f;
    previous12k = previous24k = 0.0f;
}

void DetectionFeed::pushSample (float sample, int64_t cycle) noexcept
{
    // Queued blocks of the old cycle stay in the FIFO; only the half-filled staging block is
    // overwritten from sample 0.
    if (audioCycle != cycle)
        restart (cycle);

    const auto x = Numbers::finiteOrZero (sample);

    // 8 kHz low-pass and 24 kHz stream. Each output lies at the fraction w of the way from the
    // previous filtered input sample to this one.
    auto& s1 = lowPass24k[0];
    auto& s2 = lowPass24k[1];
    s1 += (x - s1) * filters.coefficient24k;
    s2 += (s1 - s2) * filters.coefficient24k;

    const auto step24k = AnalysisBlock::rate24k / filters.sampleRate;
    phase24k += step24k;

    while (phase24k >= 1.0)
    {
        // Example: with a step of 0.544 and the phase going from 0.8 to 1.344, this input lies
        // 0.344 / 0.544 ≈ 0.63 of an input interval past the output instant, so the output sits at
        // w ≈ 0.37 of the way from the previous sample.
        const auto w = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (phase24k - 1.0) / step24k));

        // The block is closed by the 12 kHz count alone, so the 24 kHz count can come up short or
        // run over by a sample; extras are dropped here and a shortfall is padded in
        // completeBlock.
        if (count24k < AnalysisBlock::samples24kCount)
            stagingBlock.samples24k[count24k++] = previous24k + (s2 - previous24k) * w;

        phase24k -= 1.0;
    }

    previous24k = s2;
    ++residualCount;

    // 2.5 kHz low-pass, residual and 12 kHz stream; the 12 kHz count closes the block.
    auto& t1 = lowPass12k[0];
    auto& t2 = lowPass12k[1];
    t1 += (x - t1) * filters.coefficient12k;
    t2 += (t1 - t2) * filters.coefficient12k;
    phase12k += filters.step12k;

    const auto residual = x - t2;
    residualSum += (double) residual * (double) residual;

    while (phase12k >= 1.0)
    {
        const auto w = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (phase12k - 1.0) / filters.step12k));
        stagingBlock.samples12k[count12k++] = previous12k + (t2 - previous12k) * w;
        phase12k -= 1.0;

        if (count12k == AnalysisBlock::samples12kCount)
            completeBlock (cycle);
    }

    previous12k = t2;
}

void DetectionFeed::completeBlock (int64_t cycle) noexcept
{
    // Missing 24 kHz samples take the current second-stage output rather than zeros, so the flux
    // sees no false step.
    std::fill (stagingBlock.samples24k + count24k,
               stagingBlock.samples24k + AnalysisBlock::samples24kCount,
               lowPass24k[1]);

    // Mean square over the input samples of this block; the max guards the division if none were
    // counted.
    stagingBlock.residualPower = (float) (residualSum / std::max (residualCount, 1));
    residualSum = 0.0;
    residualCount = 0;
    count24k = 0;

    {
        // With the queue full, blockSize1 is 0 and the block is lost, but the sequence still
        // advances below so the consumer can see the gap.
        const auto slot = blockFifo.write (1);

        if (slot.blockSize1 > 0)
        {
            stagingBlock.cycle = cycle;
            stagingBlock.sequence = nextSequence;
            blockSlots[slot.startIndex1] = stagingBlock;
        }
    }

    ++nextSequence;
    count12k = 0;
}

int DetectionFeed::getQueuedBlockCount() const noexcept
{
    return blockFifo.getNumReady();
}

bool DetectionFeed::readBlock (AnalysisBlock& block) noexcept
{
    const auto slot = blockFifo.read (1);

    if (slot.blockSize1 == 0)
        return false;

    block = blockSlots[slot.startIndex1];
    return true;
}
