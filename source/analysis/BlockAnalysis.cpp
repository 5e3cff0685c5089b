#include "BlockAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int blocksPerSecond = 100;
    constexpr int blocksPerEvaluation = 50;
    constexpr int64_t finishingBlocks = 4 * blocksPerSecond;   // of signal in all, then of silence
    constexpr float silenceMeanSquare = 1.0e-8f;              // -80 dB full scale
    constexpr float lowBandCoefficient = 0.08994f;            // one-pole at 180 Hz, 12 kHz rate
    constexpr float midBandCoefficient = 0.64908f;            // one-pole at 2000 Hz
    constexpr int pitchHop = 512;
    constexpr int fluxHistorySamples = 1024;                  // 85 ms at 12 kHz: ring24k filled once

    /** Block counts are exact; seconds derived from them hit 1.5, 2 and 4 s on the block where
        a running float sum of 0.01 would still fall short. */
    float secondsOf (int64_t blocks) noexcept
    {
        return (float) blocks / (float) blocksPerSecond;
    }
}

BlockAnalysis::BlockAnalysis()
{
    ring12k.allocate ((size_t) ringSize12k, true);
    melFilterbank.allocate ((size_t) (melBandCount * spectrumBinCount), true);
    reset();
}

void BlockAnalysis::prepare()
{
    // Slaney's mel scale: linear below 1000 Hz, logarithmic above, 130 points up to 10 kHz.
    const auto logStep = std::log (6.4f) / 27.0f;
    const auto topMel = 15.0f + std::log (10.0f) / logStep;
    constexpr int pointCount = melBandCount + 2;
    constexpr float topFrequency = 10000.0f;
    float points[pointCount];

    for (int i = 0; i < pointCount; ++i)
    {
        const auto mel = (float) i * topMel / (float) (pointCount - 1);
        points[i] = mel < 15.0f ? mel * 66.666664f : 1000.0f * std::exp ((mel - 15.0f) * logStep);
    }

    for (int band = 0; band < melBandCount; ++band)
    {
        const auto lower = points[band], centre = points[band + 1], upper = points[band + 2];
        auto* weights = melFilterbank + band * spectrumBinCount;
        melBandFirstBin[band] = spectrumBinCount;
        melBandEndBin[band] = 0;

        for (int bin = 0; bin < spectrumBinCount; ++bin)
        {
            const auto f = (float) bin * (float) AnalysisBlock::rate24k / (float) spectrumSize;
            const auto slope = std::min ((upper - f) / (upper - centre), (f - lower) / (centre - lower));
            const auto weight = f > topFrequency ? 0.0f : std::max (0.0f, slope) * 2.0f / (upper - lower);
            weights[bin] = weight;

            if (weight > 0.0f)
            {
                melBandFirstBin[band] = std::min (melBandFirstBin[band], bin);
                melBandEndBin[band] = bin + 1;
            }
        }
    }
}

void BlockAnalysis::reset()
{
    restartSignalHistory();
    ring12kWriteIndex = 0;
    bandLowState = bandMidState = 0.0f;
    std::fill (std::begin (bandPowerHistory), std::end (bandPowerHistory), BandPower {});
    bandPowerIndex = 0;
    signalSeen = false;
    elapsedBlocks = silenceBlocks = signalBlocks = 0;
    evaluationCountdown = 0;
}

void BlockAnalysis::restartSignalHistory()
{
    std::fill_n (ring12k.get(), ringSize12k, 0.0f);
    ring12kCount = samplesSincePitchFrame = 0;
    std::fill (std::begin (ring24k), std::end (ring24k), 0.0f);
    ring24kWriteIndex = 0;
    std::fill (std::begin (previousMelDb), std::end (previousMelDb), -80.0f);
    melPeakDb = -1000.0f;
    std::fill (std::begin (bandLevel), std::end (bandLevel), 0.0f);
    std::fill (std::begin (bandRise), std::end (bandRise), 0.0f);
    std::fill (std::begin (bandPeak), std::end (bandPeak), -1000.0f);
    std::fill (&onsetRing[0][0], &onsetRing[0][0] + onsetRingSize * TempoEstimator::channels, 0.0f);
    onsetWriteIndex = onsetFramesAvailable = 0;
}

//==============================================================================
BlockAnalysis::Result BlockAnalysis::analyseBlock (const AnalysisBlock& block, PitchFrameAnalysis& pitchFrames)
{
    Result result;
    float totalPower = 0.0f, lowPower = 0.0f, midPower = 0.0f;

    for (const auto x : block.samples12k)
    {
        ring12k[ring12kWriteIndex] = x;
        ring12kWriteIndex = (ring12kWriteIndex + 1) % ringSize12k;

        // Only whether the ring has filled matters, and a silent open cycle may run for days.
        ring12kCount = std::min (ring12kCount + 1, ringSize12k);
        ++samplesSincePitchFrame;

        if (samplesSincePitchFrame >= pitchHop && ring12kCount >= ringSize12k)
        {
            samplesSincePitchFrame = 0;
            const auto note = pitchFrames.analysePitchFrame (ring12k, ring12kWriteIndex);

            if (note >= 0)
                result.currentNote = note;
        }

        bandLowState += (x - bandLowState) * lowBandCoefficient;
        bandMidState += (x - bandMidState) * midBandCoefficient;

        totalPower += x * x;
        lowPower += bandLowState * bandLowState;
        midPower += (bandMidState - bandLowState) * (bandMidState - bandLowState);
    }

    updateTiming (totalPower / (float) AnalysisBlock::samples12kCount > silenceMeanSquare);

    // The band levels are the mean square over the last three blocks (30 ms).
    bandPowerHistory[bandPowerIndex] = { lowPower, midPower };
    bandPowerIndex = (bandPowerIndex + 1) % (int) std::size (bandPowerHistory);

    BandPower recent;

    for (const auto& entry : bandPowerHistory)
    {
        recent.low += entry.low;
        recent.mid += entry.mid;
    }

    constexpr auto recentSamples = (float) (3 * AnalysisBlock::samples12kCount);
    auto* onsets = onsetRing[onsetWriteIndex];
    onsets[0] = levelDetectorStep (0, recent.low / recentSamples);
    onsets[1] = levelDetectorStep (1, recent.mid / recentSamples);
    onsets[2] = melFlux (block);
    onsets[3] = levelDetectorStep (2, block.residualPower);

    onsetWriteIndex = (onsetWriteIndex + 1) % onsetRingSize;
    onsetFramesAvailable = std::min (onsetFramesAvailable + 1, onsetRingSize);

    if (++evaluationCountdown == blocksPerEvaluation)
    {
        evaluationCountdown = 0;
        result.evaluationDue = true;
    }

    return result;
}

void BlockAnalysis::updateTiming (bool isSignal) noexcept
{
    if (isSignal)
    {
        signalSeen = true;
        silenceBlocks = 0;
        ++signalBlocks;
        ++elapsedBlocks;
    }
    else if (signalSeen)
    {
        ++silenceBlocks;
        ++elapsedBlocks;
    }
}

float BlockAnalysis::getElapsedSeconds() const noexcept  { return secondsOf (elapsedBlocks); }
float BlockAnalysis::getSignalSeconds() const noexcept   { return secondsOf (signalBlocks); }
float BlockAnalysis::getSilenceSeconds() const noexcept  { return secondsOf (silenceBlocks); }

bool BlockAnalysis::hasGoneQuiet() const noexcept
{
    return silenceBlocks >= finishingBlocks && signalBlocks >= finishingBlocks;
}

TempoEstimator::OnsetHistory BlockAnalysis::getOnsetHistory() const noexcept
{
    return { onsetRing, onsetWriteIndex, onsetFramesAvailable };
}

/** One step of a level detector (0 low band, 1 mid band, 2 residual): the rise of the log
    RMS level above the previous block, floored 80 dB below the cycle's peak, spread over this
    block and the next. */
float BlockAnalysis::levelDetectorStep (int detector, float meanSquare) noexcept
{
    constexpr float floorBelowPeak = 9.21034f;   // ln (10000): 80 dB
    constexpr float minimumRise = 0.01f;

    auto level = 0.5f * std::log (std::max (meanSquare, 1.0e-20f));
    bandPeak[detector] = std::max (bandPeak[detector], level);
    level = std::max (level, bandPeak[detector] - floorBelowPeak);

    const auto rise = std::max (0.0f, level - bandLevel[detector] - minimumRise);
    const auto onset = 0.3f * bandRise[detector] + 0.7f * rise;

    bandRise[detector] = rise;
    bandLevel[detector] = level;
    return onset;
}

/** Positive change of the 128 mel band levels against the previous block, in dB per band. */
float BlockAnalysis::melFlux (const AnalysisBlock& block)
{
    for (const auto x : block.samples24k)
    {
        ring24k[ring24kWriteIndex] = x;
        ring24kWriteIndex = (ring24kWriteIndex + 1) % spectrumSize;
    }

    auto* buffer = spectrum.transform (ring24k, ring24kWriteIndex);

    // Squared magnitudes straight from the transform: the bands weigh power, not amplitude.
    for (int bin = 0; bin < spectrumBinCount; ++bin)
        buffer[bin] = buffer[2 * bin] * buffer[2 * bin] + buffer[2 * bin + 1] * buffer[2 * bin + 1];

    float bandDb[melBandCount];

    for (int band = 0; band < melBandCount; ++band)
    {
        const auto* weights = melFilterbank + band * spectrumBinCount;
        float energy = 0.0f;

        for (int bin = melBandFirstBin[band]; bin < melBandEndBin[band]; ++bin)
            energy += buffer[bin] * weights[bin];

        bandDb[band] = 10.0f * std::log10 (std::max (energy, 1.0e-20f));
        melPeakDb = std::max (melPeakDb, bandDb[band]);
    }

    const auto floorDb = melPeakDb - 80.0f;
    float flux = 0.0f;

    for (int band = 0; band < melBandCount; ++band)
    {
        const auto level = std::max (bandDb[band], floorDb);
        flux += std::max (0.0f, level - previousMelDb[band]);
        previousMelDb[band] = level;
    }

    // Until the 24 kHz ring has filled once, its spectrum is that of the zeros before the signal.
    return ring12kCount < fluxHistorySamples ? 0.0f : flux / (float) melBandCount;
}
