#include "ListeningAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto analyserThreadName = "Brondel key and tempo verification";
    constexpr int idleWaitMilliseconds = 10;

    constexpr double rate24k = 24000.0;
}

//==============================================================================
ListeningAnalyzer::ListeningAnalyzer()
    : juce::Thread (analyserThreadName)
{
    melFilterbank.allocate ((size_t) (melBandCount * spectrumBinCount), true);
    ring12k.allocate ((size_t) pitchFrameSize, true);

    startListening();
}

ListeningAnalyzer::~ListeningAnalyzer()
{
    stopThread (-1);
}

void ListeningAnalyzer::prepare (double newSampleRate)
{
    stopThread (-1);
    feed.prepare (newSampleRate);

    analysedCycle = 0;
    buildMelFilterbank();
    startThread();
}

//==============================================================================
bool ListeningAnalyzer::isListening() const noexcept
{
    return isOpen (listenCycle.load());
}

bool ListeningAnalyzer::isKeyVerified() const noexcept
{
    const auto verified = verifiedCycle.load();
    return verifies (verified, listenCycle.load());
}

bool ListeningAnalyzer::hasFinished() const noexcept
{
    return ! isOpen (listenCycle.load()) && listeningState.load() == finished;
}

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
void ListeningAnalyzer::pushSample (float sample) noexcept
{
    const auto cycle = listenCycle.load();

    // While no cycle is open the feed stands still.
    if (isOpen (cycle))
        feed.pushSample (sample, cycle);
}

int ListeningAnalyzer::getQueuedBlockCount() const noexcept
{
    return feed.getQueuedBlockCount();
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

    if (! feed.readBlock (block))
        return false;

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

    // Blocks queued just before the request may have landed after the queue last looked
    // empty: analyse those first. Only the ones ready now, so a live stream cannot hold the
    // final pass off.
    for (auto ready = feed.getQueuedBlockCount(); ready > 0 && analyseNextBlock(); --ready)
    {
    }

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
    pitchFrames.reset();
    monoCoverage.exchange (0.0f);
    monoNoteCount.exchange (0);
    std::fill (&onsetRing[0][0], &onsetRing[0][0] + onsetRingSize * onsetChannelCount, 0.0f);
    onsetWriteIndex = evaluationCountdown = onsetFramesAvailable = 0;
    ring12kCount = samplesSincePitchFrame = ring12kWriteIndex = 0;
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
    pitchFrames.breakNoteRun();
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

void ListeningAnalyzer::analyseBlock (const AnalysisBlock& block)
{
    float totalPower = 0.0f, lowPower = 0.0f, midPower = 0.0f;

    for (const auto x : block.samples12k)
    {
        ring12k[ring12kWriteIndex] = x;
        ring12kWriteIndex = (ring12kWriteIndex + 1) % pitchFrameSize;

        // Only whether the ring has filled matters, and a silent open cycle may run for days.
        ring12kCount = std::min (ring12kCount + 1, pitchFrameSize);
        ++samplesSincePitchFrame;

        if (samplesSincePitchFrame >= pitchHop && ring12kCount >= pitchFrameSize)
        {
            samplesSincePitchFrame = 0;
            const auto note = pitchFrames.analyse (ring12k, ring12kWriteIndex);

            if (note >= 0)
                currentNote.exchange (note);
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

        // A live performance that has gone quiet ends the cycle; a file ends only at its end.
        evaluate (! wholeFileMode.load() && silenceBlocks >= finishingBlocks && signalBlocks >= finishingBlocks);
    }
}

void ListeningAnalyzer::updateTiming (bool isSignal)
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

    elapsedSeconds = secondsOf (elapsedBlocks);
    silenceSeconds = secondsOf (silenceBlocks);
    signalSeconds = secondsOf (signalBlocks);
    analysedSeconds.exchange (elapsedSeconds);
}

/** One step of a level detector (0 low band, 1 mid band, 2 residual): the rise of the log
    RMS level above the previous block, floored 80 dB below the cycle's peak, spread over this
    block and the next. */
float ListeningAnalyzer::levelDetectorStep (int detector, float meanSquare)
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
float ListeningAnalyzer::melFlux (const AnalysisBlock& block)
{
    for (const auto x : block.samples24k)
    {
        ring24k[ring24kWriteIndex] = x;
        ring24kWriteIndex = (ring24kWriteIndex + 1) % spectrumSize;
    }

    auto* buffer = fluxSpectrumBuffer;
    const auto oldest = std::copy (ring24k + ring24kWriteIndex, ring24k + spectrumSize, buffer);
    std::copy (ring24k, ring24k + ring24kWriteIndex, oldest);
    std::fill (buffer + spectrumSize, buffer + 2 * spectrumSize, 0.0f);

    spectrumWindow.multiplyWithWindowingTable (buffer, (size_t) spectrumSize);
    spectrumFft.performRealOnlyForwardTransform (buffer, true);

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

//==============================================================================
KeyEstimate ListeningAnalyzer::estimateKey (int first, int count) noexcept
{
    return KeyEstimator::estimateKey (pitchFrames.getEvidence (wholeFileMode.load()), first, count, chroma);
}

TempoEstimate ListeningAnalyzer::estimateTempo() noexcept
{
    TempoEstimator::Diagnostics diagnostics { attackCount, rawTempo, rawTempoScore };
    return tempoEstimator.estimateTempo ({ onsetRing, onsetWriteIndex, onsetFramesAvailable }, hostBpm.load(), diagnostics);
}

void ListeningAnalyzer::evaluate (bool finalPass)
{
    const ListeningEvaluation::Memory memory { keyStableRun, tempoStableRun, previousKey, previousScale,
                                               strongRun, previousBpm };
    const ListeningEvaluation::Pass pass { finalPass, analysedCycle, signalSeen, elapsedSeconds, barGateSeconds,
                                           pitchFrames.getFramesAvailable(), wholeFileMode.load() };

    ListeningEvaluation::evaluate (memory, pass, publishedFields(), [this]
    {
        const auto key = estimateKey (0, pitchFrames.getFramesAvailable());
        const auto tempo = estimateTempo();
        return std::make_pair (key, tempo);
    });
}

ListeningEvaluation::Published ListeningAnalyzer::publishedFields() noexcept
{
    return { listenCycle, verifiedCycle, finishedEvent, relativeUnresolved, verifiedEvent, verifiedScore, verifiedKey,
             verifiedScale, listeningState, detectedBpm, hostAssisted, keyScore, keyMargin, tempoEstimate, tempoScore,
             spectralScore, spectralRelativeMargin, monoCoverage, monoNoteCount, candidateKey, candidateScale,
             keyStableCount, tempoStableCount };
}

void ListeningAnalyzer::finishCycle()
{
    ListeningEvaluation::finishCycle (analysedCycle, publishedFields());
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
