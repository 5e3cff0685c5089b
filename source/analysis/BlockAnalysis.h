#pragma once

#include "AnalysisBlock.h"
#include "PitchFrameAnalysis.h"
#include "RingSpectrum.h"
#include "TempoEstimator.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** What the listener makes of every 10 ms block: the 12-kHz ring that pitch frames are cut
    from, how long the cycle has carried signal and silence, and four onset values per block
    (low band, mid band, mel spectral flux, residual) in the ring the tempo estimate reads.
    Analyser thread only. */
class BlockAnalysis
{
public:
    static constexpr int melBandCount = 128;
    static constexpr int spectrumSize = 2048;                  // of the mel spectrum, at 24 kHz
    static constexpr int spectrumBinCount = spectrumSize / 2 + 1;

    BlockAnalysis();

    /** Builds the mel filterbank: the triangular weights of Slaney's mel scale up to 10 kHz
        over the 24-kHz spectrum. Call before the first block. */
    void prepare();

    /** Clears everything for a new cycle. */
    void reset();

    /** After lost blocks the signal no longer runs on: the rings, detector levels and onset
        history start again; the timing, band filters and evaluation cadence stay. */
    void restartSignalHistory();

    struct Result
    {
        int currentNote = -1;         // of a pitch frame the block completed and that was accepted
        bool evaluationDue = false;   // every 50th block
    };

    /** Analyses one block, cutting pitch frames into pitchFrames as the 12-kHz ring fills. */
    Result analyseBlock (const AnalysisBlock& block, PitchFrameAnalysis& pitchFrames);

    bool hasSeenSignal() const noexcept            { return signalSeen; }
    float getElapsedSeconds() const noexcept;      // since the first signal block, silence included
    float getSignalSeconds() const noexcept;
    float getSilenceSeconds() const noexcept;      // since the last signal block

    /** At least 4 s of continuous silence after at least 4 s of signal: a live take has ended. */
    bool hasGoneQuiet() const noexcept;

    TempoEstimator::OnsetHistory getOnsetHistory() const noexcept;

    float getMelWeight (int band, int bin) const noexcept { return melFilterbank[band * spectrumBinCount + bin]; }

private:
    static constexpr int ringSize12k = PitchFrameAnalysis::frameSize;
    static constexpr int onsetRingSize = TempoEstimator::historyFrames;
    static constexpr int levelDetectorCount = 3;   // low band, mid band, residual

    struct BandPower
    {
        float low = 0.0f, mid = 0.0f;
    };

    void updateTiming (bool isSignal) noexcept;
    float levelDetectorStep (int detector, float meanSquare) noexcept;
    float melFlux (const AnalysisBlock& block);

    juce::HeapBlock<float> ring12k;
    int32_t ring12kWriteIndex = 0;
    int32_t ring12kCount = 0;   // capped at the ring's size: only whether it has filled matters
    int32_t samplesSincePitchFrame = 0;

    RingSpectrum spectrum { spectrumSize };
    float ring24k[spectrumSize] {};
    int32_t ring24kWriteIndex = 0;
    juce::HeapBlock<float> melFilterbank;   // melBandCount rows of spectrumBinCount weights
    int32_t melBandFirstBin[melBandCount] {}, melBandEndBin[melBandCount] {};
    float previousMelDb[melBandCount] {};
    float melPeakDb = -1000.0f;

    float bandLowState = 0.0f, bandMidState = 0.0f;
    BandPower bandPowerHistory[3] {};
    int32_t bandPowerIndex = 0;
    float bandLevel[levelDetectorCount] {};
    float bandRise[levelDetectorCount] {};
    float bandPeak[levelDetectorCount] {};

    float onsetRing[onsetRingSize][TempoEstimator::channels] {};
    int32_t onsetWriteIndex = 0, onsetFramesAvailable = 0;

    // Time is counted in whole blocks; the seconds are derived from the counts, so that 150
    // blocks read exactly 1.5 s.
    bool signalSeen = false;
    int64_t elapsedBlocks = 0, silenceBlocks = 0, signalBlocks = 0;
    int32_t evaluationCountdown = 0;

    JUCE_DECLARE_NON_COPYABLE (BlockAnalysis)
};
