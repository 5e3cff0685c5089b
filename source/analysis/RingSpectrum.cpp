/*
 * Copies a ring into time order, zeroes the buffer's upper half, windows it and runs JUCE's
 * real-only forward FFT in place.
 */
#include "RingSpectrum.h"

#include <algorithm>

RingSpectrum::RingSpectrum (int sizeToUse)
    : size (sizeToUse),
      fft (juce::findHighestSetBit ((juce::uint32) sizeToUse)),
      window ((size_t) sizeToUse, juce::dsp::WindowingFunction<float>::hann, false)
{
    jassert (juce::isPowerOfTwo (size));
    buffer.allocate ((size_t) (2 * size), true);
}

float* RingSpectrum::transform (const float* ring, int writeIndex) noexcept
{
    auto* data = buffer.get();
    const auto oldest = std::copy (ring + writeIndex, ring + size, data);
    std::copy (ring, ring + writeIndex, oldest);
    // The real-only transform uses all 2 x size values as its work area, so last call's upper half
    // must be cleared.
    std::fill (data + size, data + 2 * size, 0.0f);

    window.multiplyWithWindowingTable (data, (size_t) size);
    fft.performRealOnlyForwardTransform (data, true);
    return data;
}
