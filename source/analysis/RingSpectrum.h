#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

/** The spectrum of a ring of samples: its samples in time order, oldest first, under a Hann
    window (not normalised), through a real-only transform of the ring's size. Holds the
    transform's work buffer, allocated once. */
class RingSpectrum
{
public:
    /** For rings of `size` samples, a power of two. */
    explicit RingSpectrum (int size);

    /** Transforms the ring whose oldest sample is at writeIndex. Returns the work buffer, which
        holds bin k as the pair (real, imaginary) at 2k and 2k + 1, for k = 0 .. size / 2, and
        may be used as scratch until the next call. */
    float* transform (const float* ring, int writeIndex) noexcept;

private:
    int size;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;
    juce::HeapBlock<float> buffer;   // 2 x size values

    JUCE_DECLARE_NON_COPYABLE (RingSpectrum)
};
