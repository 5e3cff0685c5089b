#include "ListeningAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto analyserThreadName = "Brondel key and tempo verification";
    constexpr int idleWaitMilliseconds = 10;

    constexpr double minimumSampleRate = 1000.0;
    constexpr double rate12k = 12000.0;
    constexpr double rate24k = 24000.0;

    /** Rates that cannot drive the resamplers (NaN, infinite, zero, negative) fall back to
        the lowest rate the feed accepts. */
    double usableSampleRate (double rate) noexcept
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return minimumSampleRate;

        return std::max (rate, minimumSampleRate);
    }

    /** Coefficient of a one-pole low-pass at the cutoff, held below 0.4 of the rate. */
    float onePoleCoefficient (double cutoffHz, double rate) noexcept
    {
        const auto cutoff = std::min (0.4 * rate, cutoffHz);
        return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / rate));
    }

    constexpr int64_t tagOf (int64_t cycle) noexcept { return cycle & ~int64_t { 1 }; }
    constexpr bool isOpen (int64_t cycle) noexcept   { return (cycle & 1) != 0; }
}

//==============================================================================
ListeningAnalyzer::ListeningAnalyzer()
    : juce::Thread (analyserThreadName)
{
    blockSlots.allocate ((size_t) queueCapacity, true);
    melFilterbank.allocate ((size_t) (melBandCount * spectrumBinCount), true);
    ring12k.allocate ((size_t) pitchFrameSize, true);
    pitchBuffer.allocate ((size_t) (2 * pitchFrameSize), true);
    magnitudes.allocate ((size_t) pitchBinCount, true);

    // The most strict local maxima the analysed bins can hold, so a frame never grows the list.
    peaks.reserve ((size_t) pitchBinCount / 2);

    startListening();
}

ListeningAnalyzer::~ListeningAnalyzer()
{
    stopThread (-1);
}

void ListeningAnalyzer::prepare (double newSampleRate)
{
    stopThread (-1);
    blockFifo.reset();

    sampleRate = usableSampleRate (newSampleRate);
    step12k = rate12k / sampleRate;
    coefficient12k = onePoleCoefficient (2500.0, sampleRate);
    coefficient24k = onePoleCoefficient (8000.0, sampleRate);
    restartFeed (0);

    analysedCycle = 0;
    buildMelFilterbank();
    startThread();
}

//==============================================================================
void ListeningAnalyzer::startListening()
{
    auto cycle = listenCycle.load();

    while (! listenCycle.compare_exchange_weak (cycle, (cycle + 2) | 1))
    {
    }

    relativeUnresolved.exchange (false);
    finishRequested.exchange (false);
    finishedEvent.exchange (false);
    analysedSeconds.exchange (0.0f);
    listeningState.exchange (noEstimate);
    verifiedEvent.exchange (false);
    detectedBpm.exchange (0.0f);
    hostAssisted.exchange (false);
    currentNote.exchange (-1);
    candidateKey.exchange (-1);
    candidateScale.exchange (-1);
    keyScore.exchange (0.0f);
    monoCoverage.exchange (0.0f);
    monoNoteCount.exchange (0);
}

void ListeningAnalyzer::stopListening()
{
    auto cycle = listenCycle.load();

    while (isOpen (cycle))
    {
        if (listenCycle.compare_exchange_weak (cycle, tagOf (cycle) + 2))
        {
            listeningState.exchange (noEstimate);
            finishedEvent.exchange (false);
            verifiedEvent.exchange (false);
            return;
        }
    }
}

//==============================================================================
void ListeningAnalyzer::restartFeed (int64_t cycle) noexcept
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

void ListeningAnalyzer::pushSample (float sample) noexcept
{
    const auto cycle = listenCycle.load();

    if (! isOpen (cycle))
        return;

    if (audioCycle != cycle)
        restartFeed (cycle);

    const auto x = std::isfinite (sample) ? sample : 0.0f;

    // 8 kHz low-pass and 24 kHz stream. Each output lies at the fraction w of the way from the
    // previous filtered input sample to this one.
    auto& s1 = lowPass24k[0];
    auto& s2 = lowPass24k[1];
    s1 += (x - s1) * coefficient24k;
    s2 += (s1 - s2) * coefficient24k;

    const auto step24k = rate24k / sampleRate;
    phase24k += step24k;

    while (phase24k >= 1.0)
    {
        const auto w = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (phase24k - 1.0) / step24k));

        if (count24k < AnalysisBlock::samples24kCount)
            stagingBlock.samples24k[count24k++] = previous24k + (s2 - previous24k) * w;

        phase24k -= 1.0;
    }

    previous24k = s2;
    ++residualCount;

    // 2.5 kHz low-pass, residual and 12 kHz stream; the 12 kHz count closes the block.
    auto& t1 = lowPass12k[0];
    auto& t2 = lowPass12k[1];
    t1 += (x - t1) * coefficient12k;
    t2 += (t1 - t2) * coefficient12k;
    phase12k += step12k;

    const auto residual = x - t2;
    residualSum += (double) residual * (double) residual;

    while (phase12k >= 1.0)
    {
        const auto w = juce::jlimit (0.0f, 1.0f, (float) (1.0 - (phase12k - 1.0) / step12k));
        stagingBlock.samples12k[count12k++] = previous12k + (t2 - previous12k) * w;
        phase12k -= 1.0;

        if (count12k == AnalysisBlock::samples12kCount)
            completeBlock (cycle);
    }

    previous12k = t2;
}

void ListeningAnalyzer::completeBlock (int64_t cycle) noexcept
{
    std::fill (stagingBlock.samples24k + count24k,
               stagingBlock.samples24k + AnalysisBlock::samples24kCount,
               lowPass24k[1]);

    stagingBlock.residualPower = (float) (residualSum / std::max (residualCount, 1));
    residualSum = 0.0;
    residualCount = 0;
    count24k = 0;

    {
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

int ListeningAnalyzer::getQueuedBlockCount() const noexcept
{
    return blockFifo.getNumReady();
}

//==============================================================================
void ListeningAnalyzer::run()
{
    while (! threadShouldExit())
    {
        if (analyseNextBlock())
            continue;

        handleFinishRequest();
        wait (idleWaitMilliseconds);
    }
}

bool ListeningAnalyzer::analyseNextBlock()
{
    AnalysisBlock block;

    {
        const auto slot = blockFifo.read (1);

        if (slot.blockSize1 == 0)
            return false;

        block = blockSlots[slot.startIndex1];
    }

    consumeBlock (block);
    return true;
}

void ListeningAnalyzer::consumeBlock (const AnalysisBlock& block)
{
    const auto cycle = listenCycle.load();

    if (block.cycle != cycle || ! isOpen (cycle))
        return;

    if (analysedCycle != cycle)
        resetAnalysis (cycle);
    else if (block.sequence != expectedSequence)
        restartSignalHistory();

    expectedSequence = block.sequence + 1;
    analyseBlock (block);
}

void ListeningAnalyzer::handleFinishRequest()
{
    if (! finishRequested.exchange (false))
        return;

    const auto cycle = listenCycle.load();

    if (! isOpen (cycle))
        return;

    if (analysedCycle != cycle)
        resetAnalysis (cycle);

    evaluate (true);
}

void ListeningAnalyzer::resetAnalysis (int64_t cycle)
{
    analysedCycle = cycle;

    std::fill_n (ring12k.get(), pitchFrameSize, 0.0f);
    std::fill (std::begin (ring24k), std::end (ring24k), 0.0f);
    ring24kWriteIndex = 0;
    std::fill (&chromaRing[0][0], &chromaRing[0][0] + frameRingSize * 12, 0.0f);
    std::fill (std::begin (chromaASums), std::end (chromaASums), 0.0);
    std::fill (std::begin (chromaBSums), std::end (chromaBSums), 0.0);
    chromaFrames = 0;
    std::fill (std::begin (noteRing), std::end (noteRing), -1);
    std::fill (std::begin (stableRing), std::end (stableRing), false);
    std::fill (std::begin (stableNoteHistogram), std::end (stableNoteHistogram), uint64_t { 0 });
    monoFrames = 0;
    lastNote = -1;
    noteRunLength = 0;
    monoCoverage.exchange (0.0f);
    monoNoteCount.exchange (0);
    std::fill (&onsetRing[0][0], &onsetRing[0][0] + onsetRingSize * onsetChannelCount, 0.0f);
    onsetWriteIndex = evaluationCountdown = frameWriteIndex = onsetFramesAvailable = 0;
    ring12kCount = framesAvailable = samplesSincePitchFrame = ring12kWriteIndex = 0;
    keyStableRun = tempoStableRun = 0;
    previousKey = previousScale = -1;
    strongRun = 0;
    previousBpm = 0.0f;
    bandLowState = bandMidState = 0.0f;
    signalSeconds = 0.0f;
    signalBlocks = 0;
    signalSeen = false;
    elapsedSeconds = silenceSeconds = 0.0f;
    elapsedBlocks = silenceBlocks = 0;
    barGateSeconds = hostBarSeconds.load();
    std::fill (std::begin (bandLevel), std::end (bandLevel), 0.0f);
    std::fill (std::begin (bandRise), std::end (bandRise), 0.0f);
    std::fill (std::begin (previousMelDb), std::end (previousMelDb), -80.0f);
    melPeakDb = -1000.0f;
    std::fill (std::begin (bandPeak), std::end (bandPeak), -1000.0f);
    std::fill (std::begin (bandPowerHistory), std::end (bandPowerHistory), BandPower {});
    bandPowerIndex = 0;
    analysedSeconds.exchange (0.0f);
    listeningState.exchange (noEstimate);
}

/** After lost blocks the signal no longer runs on: the rings, onset history and tempo start
    again, while the cycle's key evidence and timing stay. */
void ListeningAnalyzer::restartSignalHistory()
{
    std::fill_n (ring12k.get(), pitchFrameSize, 0.0f);
    ring12kCount = samplesSincePitchFrame = 0;
    lastNote = -1;
    noteRunLength = 0;
    std::fill (std::begin (bandLevel), std::end (bandLevel), 0.0f);
    std::fill (std::begin (bandRise), std::end (bandRise), 0.0f);
    std::fill (std::begin (bandPeak), std::end (bandPeak), -1000.0f);
    melPeakDb = -1000.0f;
    std::fill (std::begin (previousMelDb), std::end (previousMelDb), -80.0f);
    std::fill (std::begin (ring24k), std::end (ring24k), 0.0f);
    ring24kWriteIndex = 0;
    std::fill (&onsetRing[0][0], &onsetRing[0][0] + onsetRingSize * onsetChannelCount, 0.0f);
    onsetFramesAvailable = onsetWriteIndex = 0;
    tempoStableRun = 0;
    previousBpm = 0.0f;
    detectedBpm.exchange (0.0f);
    hostAssisted.exchange (false);
}

//==============================================================================
void ListeningAnalyzer::buildMelFilterbank()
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
            const auto f = (float) bin * (float) rate24k / (float) spectrumSize;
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

void ListeningAnalyzer::analyseBlock (const AnalysisBlock&)
{
}

//==============================================================================
void ListeningAnalyzer::evaluate (bool finalPass)
{
    if (listenCycle.load() != analysedCycle)
        return;

    if (! signalSeen)
    {
        if (! finalPass)
            return;

        detectedBpm.exchange (0.0f);
        verifiedCycle.exchange (0);
        relativeUnresolved.exchange (false);
        finishCycle();
        return;
    }

    // TODO: the key and tempo decision of a cycle with signal goes here: early gate, key and
    // tempo estimates, stability runs, publication of the candidates, verification, the
    // automatic finish of non-final passes and the final key and tempo. Until then only a
    // final pass ends the cycle.

    if (finalPass)
        finishCycle();
}

void ListeningAnalyzer::finishCycle()
{
    auto cycle = analysedCycle;

    if (listenCycle.compare_exchange_strong (cycle, tagOf (analysedCycle)))
    {
        listeningState.exchange (finished);
        finishedEvent.exchange (true);
    }
}

//==============================================================================
juce::String ListeningAnalyzer::getDiagnosticText() const
{
    const auto fixed = [] (const std::atomic<float>& value, int decimals) { return juce::String (value.load(), decimals); };
    const auto whole = [] (const std::atomic<int32_t>& value) { return juce::String (value.load()); };

    juce::String text ("chroma=");

    for (const auto& bin : chroma)
        text << fixed (bin, 2) << ",";

    text << " raw-tempo=" << juce::String (rawTempo.load())
         << " raw-score=" << juce::String (rawTempoScore.load())
         << " attacks=" << whole (attackCount)
         << " candidate=" << whole (candidateKey) << "/" << whole (candidateScale)
         << " key-score=" << fixed (keyScore, 3)
         << " margin=" << fixed (keyMargin, 3)
         << " tempo=" << fixed (tempoEstimate, 2)
         << " tempo-score=" << fixed (tempoScore, 3)
         << " stable=" << whole (keyStableCount) << "/" << whole (tempoStableCount)
         << " spectral-score=" << fixed (spectralScore, 3)
         << " spectral-relative-margin=" << fixed (spectralRelativeMargin, 3)
         << " mono-coverage=" << fixed (monoCoverage, 3)
         << " mono-notes=" << whole (monoNoteCount);

    return text;
}
