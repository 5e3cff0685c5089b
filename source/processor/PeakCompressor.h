#pragma once

/** Stereo-linked, sample-by-sample peak compressor with a limit mode.

    One control sets both threshold and depth: "peak" 0 leaves the signal alone, 100 pulls
    the threshold down to -42 dB at full depth. The caller multiplies every channel by the
    gain that process returns.
*/
class PeakCompressor
{
public:
    PeakCompressor() noexcept;

    /** Sets the rate for the time constants and resets. */
    void prepare (double newSampleRate) noexcept;

    /** No gain reduction, unity gain, empty envelope. */
    void reset() noexcept;

    /** The gain for one sample, make-up included.
        @param peak             largest |sample| over the channels; a non-finite peak counts as silence
        @param peakReduction    the "peak" control, 0..100
        @param outputGainDb     make-up gain in dB
        @param limit            20:1 instead of 4:1
    */
    float process (float peak, float peakReduction, float outputGainDb, bool limit) noexcept;

    /** Current gain reduction in dB, 0 or positive. */
    float gainReductionDb() const noexcept      { return reductionDb; }

    double sampleRate() const noexcept          { return rate; }

private:
    float reductionDb = 0.0f;
    float smoothedGain = 1.0f;
    float envelope = 0.0f;
    double rate = 44100.0;

    // Per-sample coefficients (1 - exp (-1 / (rate x t))) of the fixed time constants.
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, gainAttack = 0.0f;

    float makeUpDb = 0.0f, makeUpGain = 1.0f;
};
