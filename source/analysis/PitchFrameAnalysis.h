#pragma once

#include "AnalysisBlock.h"
#include "KeyEstimator.h"
#include "RingSpectrum.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Turns the newest 341 ms of the 12-kHz signal into the harmonic evidence of the key: the
    frame's spectral peaks, its tuning offset, two chroma vectors and, when one voice sings, its
    note. Keeps the history of accepted frames and the cycle's sums that the key estimate reads.
    Analyser thread only. */
class PitchFrameAnalysis
{
public:
    static constexpr int frameSize = 4096;   // 12-kHz samples of one frame
    static constexpr int historyFrames = KeyEstimator::historyFrames;

    PitchFrameAnalysis();

    /** Clears the history, the sums and the note run for a new cycle. */
    void reset();

    /** After lost blocks the signal no longer runs on: the note run is broken, the evidence stays. */
    void breakNoteRun() noexcept;

    /** Analyses the frameSize samples of `ring`, whose oldest sample is at writeIndex. Returns
        the frame's current note, its mono note or else its strongest chroma bin, or -1 when the
        frame is rejected (quiet, noise-like, no peaks) and adds nothing. */
    int analysePitchFrame (const float* ring, int writeIndex);

    /** The history and sums, as the key estimate reads them. */
    KeyEstimator::Evidence getEvidence (bool wholeFileMode) const noexcept;

    int getFramesAvailable() const noexcept   { return framesAvailable; }
    float getTuning() const noexcept          { return tuning; }
    int getLastNote() const noexcept          { return lastNote; }
    int getNoteRunLength() const noexcept     { return noteRunLength; }

private:
    static constexpr int binCount = frameSize / 2;
    using Chroma = float[12];

    struct SpectralPeak
    {
        float pitch;      // fractional MIDI note, 69 = A 440 Hz
        float magnitude;
    };

    /** How much of the spectrum the harmonic series of a fundamental explains. */
    struct HarmonicSupport
    {
        float all = 0.0f, near = 0.0f, close = 0.0f, fundamental = 0.0f;
    };

    float computeSpectrum (const float* ring, int writeIndex);
    void findSpectralPeaks();
    bool isNoiseLike (float total) const noexcept;
    float estimateTuning() const noexcept;
    float harmonicWeight (const SpectralPeak& peak) const noexcept;
    bool foldChroma (Chroma& chromaA);
    bool findFundamental (const float* ring, int writeIndex, float& f0Pitch, float& clarity) const noexcept;
    HarmonicSupport harmonicSupport (float f0Pitch) const noexcept;
    int findMonoNote (const float* ring, int writeIndex, Chroma& chromaA) const noexcept;
    int storeFrame (const Chroma& chromaA, int note, int previousNote, int previousRun);

    RingSpectrum spectrum { frameSize };
    juce::HeapBlock<float> magnitudes;   // of bins 1 .. binCount-1
    std::vector<SpectralPeak> peaks;     // strongest first
    float tuning = 0.0f;                 // of the last frame that got as far as its peaks

    float chromaRing[historyFrames][12] {};
    int32_t noteRing[historyFrames] {};
    bool stableRing[historyFrames] {};
    int32_t frameWriteIndex = 0, framesAvailable = 0;
    double chromaASums[12] {}, chromaBSums[12] {};
    uint64_t chromaFrames = 0, monoFrames = 0;
    uint64_t stableNoteHistogram[12] {};
    int32_t lastNote = -1, noteRunLength = 0;

    JUCE_DECLARE_NON_COPYABLE (PitchFrameAnalysis)
};
