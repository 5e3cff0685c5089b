/*
 * Measures pitch in two independent ways. strongestFrequency reads one interpolated spectral peak
 * from a whole stretch of samples, while cycleFrequencies times each cycle between interpolated
 * zero crossings, so that a moving pitch can be followed. cents expresses either result against a
 * reference.
 */
#include "PitchMeasurement.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

double PitchMeasurement::strongestFrequency (const float* samples, int numSamples, double sampleRate,
                                             double lowestHz, double highestHz)
{
    if (numSamples <= 0)
        return 0.0;

    // At least four times zero padding keeps the parabola's bias far below a cent.
    const auto order = juce::jmax (12, juce::roundToInt (std::ceil (std::log2 ((double) numSamples))) + 2);
    const auto size = 1 << order;

    // Twice the transform size, as the in-place frequency-only transform needs; only the samples
    // are windowed, so the padding stays zero.
    std::vector<float> buffer ((size_t) size * 2, 0.0f);
    juce::dsp::WindowingFunction<float> window ((size_t) numSamples, juce::dsp::WindowingFunction<float>::hann, false);
    std::copy (samples, samples + numSamples, buffer.begin());
    window.multiplyWithWindowingTable (buffer.data(), (size_t) numSamples);

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (buffer.data(), true);

    const auto binHz = sampleRate / size;
    const auto first = juce::jmax (1, (int) std::ceil (lowestHz / binHz));
    // A first of at least 1 and a last of at most size / 2 - 2 keep bin - 1 and bin + 1 inside the
    // lower half.
    const auto last = juce::jmin (size / 2 - 2, (int) std::floor (highestHz / binHz));

    auto peak = -1;

    for (auto bin = first; bin <= last; ++bin)
        if (buffer[(size_t) bin] > buffer[(size_t) bin - 1] && buffer[(size_t) bin] >= buffer[(size_t) bin + 1]
            && (peak < 0 || buffer[(size_t) bin] > buffer[(size_t) peak]))
            peak = bin;

    if (peak < 0)
        return 0.0;

    const auto level = [&] (int bin) { return std::log (juce::jmax (1.0e-30, (double) buffer[(size_t) bin])); };
    const auto below = level (peak - 1), centre = level (peak), above = level (peak + 1);
    const auto curvature = below - 2.0 * centre + above;
    // The vertex of the parabola through the three log levels, within half a bin of the peak; a
    // flat or upturned curve gives no offset.
    const auto offset = curvature < 0.0 ? 0.5 * (below - above) / curvature : 0.0;
    return (peak + offset) * binHz;
}

std::vector<PitchMeasurement::CycleFrequency> PitchMeasurement::cycleFrequencies (const float* samples, int numSamples,
                                                                                  double sampleRate)
{
    std::vector<CycleFrequency> cycles;
    auto previousCrossing = -1.0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Samples of -0.2 then 0.6 put the crossing a quarter of the way on, at i - 0.75; n
            // crossings give n - 1 cycles.
            const auto crossing = i - 1 + samples[i - 1] / (double) (samples[i - 1] - samples[i]);

            if (previousCrossing >= 0.0)
                cycles.push_back ({ 0.5 * (crossing + previousCrossing), sampleRate / (crossing - previousCrossing) });

            previousCrossing = crossing;
        }
    }

    return cycles;
}

double PitchMeasurement::cents (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
