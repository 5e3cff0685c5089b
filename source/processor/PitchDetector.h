#pragma once

#include <array>
#include <cstdint>

/** Finds the fundamental of a monophonic voice, sample by sample.

    The input is low-passed, resampled to 12 kHz and kept in a fixed ring; every 128 new
    12-kHz samples a YIN analysis (cumulative-mean-normalised difference) runs over the
    newest 768 of them. All storage is part of the object, so reset and pushSample never
    allocate and may run on the audio thread.
*/
class PitchDetector
{
public:
    PitchDetector() = default;

    /** Clears all state for a new input rate (rates below 1 kHz count as 1 kHz).
        The lag range is kept. */
    void reset (double newSampleRate) noexcept;

    /** Feeds one input sample; a non-finite sample is taken as silence. */
    void pushSample (float x) noexcept;

    /** The last detected fundamental in Hz, 0 when none; held between analyses. */
    float frequencyHz() const noexcept          { return detectedFrequency; }

    /** Confidence of frequencyHz, 0..1; 0 when none. */
    float confidence() const noexcept           { return detectedConfidence; }

    double sampleRate() const noexcept          { return inputRate; }
    int64_t resampledCount() const noexcept     { return resampledTotal; }

    static constexpr double analysisRate = 12000.0;
    static constexpr int maxComputedLag = 240;

    /** Lag search range in 12-kHz samples, written by the owner before each block.
        Values outside 1..239 are narrowed to it when an analysis runs. */
    int32_t minLag = 12, maxLag = 239;

private:
    void analyse() noexcept;

    static constexpr int ringSize = 2048;
    static constexpr int frameSize = 768;
    static constexpr int hopSize = 128;

    double inputRate = 44100.0;
    int64_t resampledTotal = 0;
    float detectedFrequency = 0.0f;
    float detectedConfidence = 0.0f;
    float filterState = 0.0f;
    float filterCoefficient = 0.3f;
    double resamplePhase = 0.0;
    std::array<float, ringSize> ring {};
    int32_t writeIndex = 0;
};
