#include "ListeningAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr auto analyserThreadName = "Brondel key and tempo verification";
    constexpr int idleWaitMilliseconds = 10;

    constexpr double rate12k = 12000.0;
    constexpr double rate24k = 24000.0;
}

//==============================================================================
ListeningAnalyzer::ListeningAnalyzer()
    : juce::Thread (analyserThreadName)
{
    melFilterbank.allocate ((size_t) (melBandCount * spectrumBinCount), true);
    ring12k.allocate ((size_t) pitchFrameSize, true);
    pitchBuffer.allocate ((size_t) (2 * pitchFrameSize), true);
    magnitudes.allocate ((size_t) pitchBinCount, true);

    // More than the strict local maxima the analysed bins can hold: a frame never grows the list.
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
            analysePitchFrame();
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
namespace
{
    constexpr double pitchBinHz = rate12k / 4096.0;
    constexpr int firstPitchBin = 16;     // the bins from 45 Hz ...
    constexpr int lastPitchBin = 1024;    // ... to 3000 Hz
    static_assert (firstPitchBin * pitchBinHz >= 45.0 && (firstPitchBin - 1) * pitchBinHz < 45.0);
    static_assert (lastPitchBin * pitchBinHz <= 3000.0 && (lastPitchBin + 1) * pitchBinHz > 3000.0);

    constexpr float twoPiF = juce::MathConstants<float>::twoPi;

    /** Nearest integer, halves to even. */
    float nearestEven (float x) noexcept { return std::nearbyint (x); }

    int pitchClass (float pitch) noexcept
    {
        // Only absurd input levels overflow the spectrum into a non-finite pitch; the cast below
        // must never see one.
        if (! std::isfinite (pitch))
            return 0;

        const auto note = (int) nearestEven (pitch);
        return ((note % 12) + 12) % 12;
    }

    float semitonesBetween (float ratio) noexcept { return 12.0f * std::log2 (ratio); }

    /** Sum of (x[j] - y[j])^2 over n values, n a multiple of 8, in eight running sums that
        the compiler can keep in one vector register. */
    float squaredDistance (const float* x, const float* y, int n) noexcept
    {
        float lanes[8] {};

        for (int j = 0; j < n; j += 8)
        {
            for (int k = 0; k < 8; ++k)
            {
                const auto delta = x[j + k] - y[j + k];
                lanes[k] += delta * delta;
            }
        }

        return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    }
}

void ListeningAnalyzer::analysePitchFrame()
{
    // A frame that ends early leaves the note run broken.
    const auto previousNote = lastNote, previousRun = noteRunLength;
    lastNote = -1;
    noteRunLength = 0;

    const auto total = computePitchSpectrum();

    if (total < 0.005f)
        return;   // too quiet

    findSpectralPeaks();

    if (peaks.empty())
        return;

    float strongest = 0.0f;

    for (size_t i = 0; i < std::min (peaks.size(), (size_t) 12); ++i)
        strongest += peaks[i].magnitude;

    if (strongest < 0.18f * total)
        return;   // noise-like spectrum

    const auto maxMagnitude = peaks.front().magnitude;
    const auto tuning = estimateTuning();

    // Chroma: A weighs peaks by how close they sit to a tempered semitone, B by a narrower
    // Gaussian on the root of their strength; harmonics of a strong lower peak count less.
    float chromaA[12] {}, chromaB[12] {};
    float sumA = 0.0f, sumB = 0.0f;

    for (const auto& peak : peaks)
    {
        if (peak.magnitude < 0.025f * maxMagnitude)
            break;

        const auto q = peak.pitch - tuning;
        const auto bin = pitchClass (q);
        const auto d = q - std::round (q);
        auto weight = 1.0f;

        for (const auto& lower : peaks)
        {
            if (lower.magnitude < 0.08f * maxMagnitude)
                break;

            if (lower.pitch >= peak.pitch - 10.0f)
                continue;

            const auto ratio = std::exp2 ((peak.pitch - lower.pitch) / 12.0f);
            const auto harmonic = nearestEven (ratio);

            if (harmonic >= 2.0f && harmonic <= 8.0f && std::abs (semitonesBetween (ratio / harmonic)) < 0.35f)
            {
                weight = 0.65f;
                break;
            }
        }

        const auto relative = peak.magnitude / maxMagnitude;
        const auto closeness = std::cos (juce::MathConstants<float>::pi * d);
        const auto a = closeness * closeness * relative * weight;
        const auto b = std::sqrt (relative) * weight * std::exp (-0.5f * (4.0f * d) * (4.0f * d));
        chromaA[bin] += a;
        sumA += a;
        chromaB[bin] += b;
        sumB += b;
    }

    if (sumA <= 0.0f)
        return;

    for (int i = 0; i < 12; ++i)
    {
        chromaA[i] /= sumA;
        chromaBSums[i] += (double) (chromaB[i] / std::max (sumB, 1.0e-12f));
    }

    // Mono note: the cumulative mean normalised difference (YIN) over the newest 512 samples
    // but 16, for lags 1..240 (lags 12..239 span 1000 Hz down to 50 Hz).
    constexpr int window = 512, maxLag = 240, firstLag = 12, start = pitchFrameSize - 768;
    float recent[window + maxLag];

    for (int i = 0; i < window + maxLag; ++i)
        recent[i] = ring12k[(ring12kWriteIndex + start + i) % pitchFrameSize];

    float normalised[maxLag + 1];
    normalised[0] = 1.0f;
    float runningSum = 0.0f;

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const auto difference = squaredDistance (recent, recent + lag, window);
        runningSum += difference;
        normalised[lag] = runningSum > 1.0e-12f ? (float) lag * difference / runningSum : 1.0f;
    }

    int note = -1;
    int lag = firstLag;

    while (lag <= maxLag - 2 && normalised[lag] >= 0.12f)
        ++lag;

    if (lag <= maxLag - 2)
    {
        while (lag < maxLag - 1 && normalised[lag] > normalised[lag + 1])
            ++lag;

        const auto a = normalised[lag - 1], b = normalised[lag], c = normalised[lag + 1];
        const auto offset = juce::jlimit (-0.5f, 0.5f, (a - c) / (2.0f * (a - 2.0f * b + c) + 1.0e-12f));
        const auto f0 = (float) rate12k / ((float) lag + offset);
        const auto f0Pitch = semitonesBetween (f0 / 440.0f) + 69.0f;

        // How much of the spectrum the fundamental's harmonic series explains.
        float all = 0.0f, near = 0.0f, close = 0.0f, fundamental = 0.0f;

        for (const auto& peak : peaks)
        {
            if (peak.magnitude < 0.05f * maxMagnitude)
                break;

            all += peak.magnitude;
            const auto ratio = std::exp2 ((peak.pitch - f0Pitch) / 12.0f);
            const auto harmonic = nearestEven (ratio);

            if (harmonic < 1.0f || harmonic > 16.0f)
                continue;

            const auto deviation = std::abs (semitonesBetween (ratio / harmonic));

            if (deviation < 0.35f)
                near += peak.magnitude;

            if (deviation < 0.1f)
            {
                close += peak.magnitude;

                if (harmonic == 1.0f)
                    fundamental += peak.magnitude;
            }
        }

        const auto f0Class = pitchClass (f0Pitch - tuning);

        if (all > 0.0f && near / all > 0.75f)
        {
            const auto boost = std::min (0.5f, std::max (0.0f, (near / all - 0.65f) * 3.0f));

            for (auto& value : chromaA)
                value *= 1.0f - boost;

            chromaA[f0Class] += boost;
        }

        if (b <= 0.05f && all > 0.0f && close / all >= 0.9f && fundamental >= 0.08f * maxMagnitude)
            note = f0Class;
    }

    storePitchFrame (chromaA, note, previousNote, previousRun);
}

/** Windowed 4096-point spectrum of the 12 kHz ring into magnitudes; returns the summed
    magnitude between 45 Hz and 3000 Hz. */
float ListeningAnalyzer::computePitchSpectrum()
{
    auto* buffer = pitchBuffer.get();
    const auto oldest = std::copy (ring12k + ring12kWriteIndex, ring12k + pitchFrameSize, buffer);
    std::copy (ring12k.get(), ring12k + ring12kWriteIndex, oldest);
    std::fill (buffer + pitchFrameSize, buffer + 2 * pitchFrameSize, 0.0f);

    pitchWindow.multiplyWithWindowingTable (buffer, (size_t) pitchFrameSize);
    pitchFft.performRealOnlyForwardTransform (buffer, true);

    float total = 0.0f;

    for (int bin = 1; bin < pitchBinCount; ++bin)
    {
        const auto re = buffer[2 * bin], im = buffer[2 * bin + 1];
        magnitudes[bin] = std::sqrt (re * re + im * im);

        if (bin >= firstPitchBin && bin <= lastPitchBin)
            total += magnitudes[bin];
    }

    return total;
}

/** Strict local maxima between 45 and 3000 Hz, placed by a parabola through the log
    magnitudes, strongest first. */
void ListeningAnalyzer::findSpectralPeaks()
{
    peaks.clear();

    for (int bin = firstPitchBin; bin <= lastPitchBin; ++bin)
    {
        const auto m = magnitudes[bin];

        if (! (magnitudes[bin - 1] < m && magnitudes[bin + 1] < m))
            continue;

        const auto a = std::log (magnitudes[bin - 1] + 1.0e-12f);
        const auto b = std::log (m + 1.0e-12f);
        const auto c = std::log (magnitudes[bin + 1] + 1.0e-12f);
        const auto offset = juce::jlimit (-0.5f, 0.5f, 0.5f * (a - c) / (a - 2.0f * b + c - 1.0e-12f));
        const auto frequency = ((float) bin + offset) * (float) pitchBinHz;
        peaks.push_back ({ semitonesBetween (frequency / 440.0f) + 69.0f, m });
    }

    std::sort (peaks.begin(), peaks.end(), [] (const SpectralPeak& x, const SpectralPeak& y) { return x.magnitude > y.magnitude; });
}

/** How far the strong peaks sit from A = 440 Hz tuning, as a circular mean of their
    distances from the nearest semitone, within +-0.4 semitone. */
float ListeningAnalyzer::estimateTuning() const
{
    const auto maxMagnitude = peaks.front().magnitude;
    float c = 0.0f, s = 0.0f;

    for (const auto& peak : peaks)
    {
        if (peak.magnitude < 0.07f * maxMagnitude)
            break;

        const auto e = peak.pitch - std::round (peak.pitch);
        c += peak.magnitude * std::cos (twoPiF * e);
        s += peak.magnitude * std::sin (twoPiF * e);
    }

    return juce::jlimit (-0.4f, 0.4f, std::atan2 (s, c) / twoPiF);
}

void ListeningAnalyzer::storePitchFrame (const float (&chromaA)[12], int note, int previousNote, int previousRun)
{
    constexpr int stableFrames = 3;
    const auto i = frameWriteIndex;
    noteRing[i] = note;
    stableRing[i] = false;

    if (note >= 0)
    {
        ++monoFrames;
        lastNote = note;

        if (previousNote == note)
        {
            noteRunLength = previousRun + 1;

            if (previousRun == stableFrames - 1)
                ++stableNoteHistogram[note];
        }
        else
        {
            noteRunLength = 1;
        }

        stableRing[i] = noteRunLength >= stableFrames;
    }

    for (int n = 0; n < 12; ++n)
        chromaASums[n] += (double) chromaA[n];

    ++chromaFrames;

    const auto strongestClass = (int) (std::max_element (std::begin (chromaA), std::end (chromaA)) - std::begin (chromaA));
    currentNote.exchange (note >= 0 ? note : strongestClass);

    std::copy (std::begin (chromaA), std::end (chromaA), chromaRing[i]);
    frameWriteIndex = (i + 1) % frameRingSize;
    framesAvailable = std::min (framesAvailable + 1, frameRingSize);
}

//==============================================================================
KeyEstimator::Evidence ListeningAnalyzer::keyEvidence() const noexcept
{
    return { chromaRing, noteRing, stableRing, frameWriteIndex, framesAvailable,
             chromaASums, chromaBSums, chromaFrames, monoFrames, stableNoteHistogram,
             wholeFileMode.load() };
}

KeyEstimate ListeningAnalyzer::estimateKey (int first, int count) noexcept
{
    return KeyEstimator::estimateKey (keyEvidence(), first, count, chroma);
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
                                           framesAvailable, wholeFileMode.load() };

    ListeningEvaluation::evaluate (memory, pass, publishedFields(), [this]
    {
        const auto key = estimateKey (0, framesAvailable);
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
