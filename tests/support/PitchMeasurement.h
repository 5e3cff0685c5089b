#pragma once

#include <vector>

/** Pitch measurements for tests, independent of the code under test. */
struct PitchMeasurement
{
    /** The frequency of the strongest spectral peak between lowestHz and highestHz, from a
        Hann-windowed, zero-padded FFT of the samples with the peak interpolated on a
        parabola through the log magnitudes. Accurate to well under a cent for a steady tone
        of a few thousand samples or more; 0 when the range holds no peak. For a harmonic
        tone, choose the range so that it holds the fundamental and no stronger partial. */
    static double strongestFrequency (const float* samples, int numSamples, double sampleRate,
                                      double lowestHz, double highestHz);

    /** The frequency between successive upward zero crossings of a sine, one value per
        cycle, paired with the time of the cycle's centre in samples. */
    struct CycleFrequency { double centre, hz; };
    static std::vector<CycleFrequency> cycleFrequencies (const float* samples, int numSamples, double sampleRate);

    /** The interval from reference to frequency in cents. */
    static double cents (double frequency, double reference);
};
