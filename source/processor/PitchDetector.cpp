/*
 * Each input sample goes through a one-pole low-pass with a 3 kHz corner. Linear interpolation
 * between the previous and current filter outputs then writes 12 kHz samples into a 2048-sample
 * ring. From the 768th resampled sample on, every 128th one triggers analyse. analyse copies the
 * newest 768 samples, skips near-silence and builds YIN's difference and normalised curves over
 * lags 1 to 240. It takes the first dip below 0.15, walks it to a local minimum and refines it
 * with a parabola. Frequency and confidence then hold until the next analysis or reset.
 */
#include "PitchDetector.h"
#include "shared/Numbers.h"

#include <juce_core/juce_core.h>

#include <cmath>

void PitchDetector::reset (double newSampleRate) noexcept
{
    // A rate of zero would make the resampling step infinite.
    constexpr double lowestRate = 1000.0;
    constexpr double lowPassCornerHz = 3000.0;

    inputRate = newSampleRate >= lowestRate ? newSampleRate : lowestRate;
    resampledTotal = 0;
    detectedFrequency = 0.0f;
    detectedConfidence = 0.0f;
    filterState = 0.0f;
    resamplePhase = 0.0;
    ring.fill (0.0f);
    writeIndex = 0;
    // At 48 kHz this gives 1 - exp(-2π × 3000 / 48000) ≈ 0.325.
    filterCoefficient = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * lowPassCornerHz / inputRate));
}

void PitchDetector::pushSample (float x) noexcept
{
    // One non-finite sample would poison the filter state and silence the detector for good.
    x = Numbers::finiteOrZero (x);

    // At 48 kHz the step is 0.25, so one 12 kHz sample comes out every four inputs; at 8 kHz it is
    // 1.5, so each input emits one or two.
    const auto step = analysisRate / inputRate;
    const auto previous = filterState;
    const auto current = previous + (x - previous) * filterCoefficient;
    filterState = current;

    // Below 12 kHz one input sample spans more than one 12-kHz sample: emit each of them.
    for (resamplePhase += step; resamplePhase >= 1.0;)
    {
        resamplePhase -= 1.0;
        // resamplePhase / step is how far the 12 kHz instant lies before current, counted in input
        // samples, so one minus it weights the interpolation.
        const auto fraction = juce::jlimit (0.0f, 1.0f, (float) (1.0 - resamplePhase / step));
        ring[(size_t) writeIndex] = previous + (current - previous) * fraction;
        writeIndex = (writeIndex + 1) % ringSize;
        ++resampledTotal;

        // 768 is a multiple of 128, so the first analysis runs on exactly the 768th resampled
        // sample.
        if (resampledTotal >= frameSize && resampledTotal % hopSize == 0)
            analyse();
    }
}

void PitchDetector::analyse() noexcept
{
    constexpr int window = 512;
    constexpr float silenceMeanSquare = 1.0e-8f;
    constexpr float dipThreshold = 0.15f;
    constexpr double octaveJumpLimit = 0.7;
    constexpr float octaveJumpPenalty = 0.65f;

    std::array<float, frameSize> frame;

    // Copies oldest to newest; adding ringSize keeps the index non-negative when writeIndex is
    // small.
    for (int j = 0; j < frameSize; ++j)
        frame[(size_t) j] = ring[(size_t) ((writeIndex - frameSize + j + ringSize) % ringSize)];

    auto energy = 0.0f;

    for (int j = 0; j < window; ++j)
        energy += frame[(size_t) j] * frame[(size_t) j];

    // Only the first 512 samples set the energy; a mean square below 1e-8 clears the result as
    // silence.
    if (energy / (float) window < silenceMeanSquare)
    {
        detectedFrequency = detectedConfidence = 0.0f;
        return;
    }

    std::array<float, maxComputedLag + 1> difference;
    std::array<float, maxComputedLag + 1> normalised;
    difference[0] = 0.0f;
    normalised[0] = 1.0f;
    auto runningSum = 0.0f;

    // j + tau reaches at most 511 + 240 = 751, which stays inside the 768-sample frame.
    for (int tau = 1; tau <= maxComputedLag; ++tau)
    {
        auto sum = 0.0f;

        for (int j = 0; j < window; ++j)
        {
            const auto delta = frame[(size_t) j] - frame[(size_t) (j + tau)];
            sum += delta * delta;
        }

        difference[(size_t) tau] = sum;
        runningSum += sum;
        // Each difference is scaled by lag over the running sum, so the curve starts near 1 and
        // dips at the period. The guard returns 1 when the running sum is near zero.
        normalised[(size_t) tau] = runningSum > 1.0e-12f ? (float) tau * sum / runningSum : 1.0f;
    }

    // The refinement reads one lag on either side of the dip, so the range stays inside 1..239.
    const auto lowLag = juce::jmax (1, (int) minLag);
    const auto highLag = juce::jmin (maxComputedLag - 1, (int) maxLag);

    auto tau = lowLag;

    // Finds the first lag whose normalised value falls below 0.15.
    while (tau < highLag && ! (normalised[(size_t) tau] < dipThreshold))
        ++tau;

    // With no dip in range the sample counts as unvoiced, and both frequency and confidence drop
    // to 0.
    if (tau >= highLag)
    {
        detectedFrequency = detectedConfidence = 0.0f;
        return;
    }

    // Walks on down to the local minimum of the dip.
    while (tau < highLag && normalised[(size_t) tau] > normalised[(size_t) (tau + 1)])
        ++tau;

    const auto a = difference[(size_t) (tau - 1)];
    const auto b = difference[(size_t) tau];
    const auto e = difference[(size_t) (tau + 1)];
    // Vertex of the parabola through the three differences, clamped to half a lag; the 1e-12 keeps
    // a flat curve from dividing by zero.
    const auto offset = juce::jlimit (-0.5f, 0.5f, (a - e) / (2.0f * (a - 2.0f * b + e) + 1.0e-12f));

    // For example, tau 100 with offset 0 gives 12000 / 100 = 120 Hz.
    const auto frequency = (float) analysisRate / ((float) tau + offset);
    auto certainty = juce::jlimit (0.0f, 1.0f, 1.0f - normalised[(size_t) tau]);

    // A sudden jump of more than about an octave is more often an error than a new note.
    if (detectedFrequency > 0.0f && std::abs (std::log2 (frequency / detectedFrequency)) > octaveJumpLimit)
        certainty *= octaveJumpPenalty;

    // Confidence is one minus the normalised dip depth, reduced by the octave-jump penalty when
    // that applies.
    detectedConfidence = certainty;
    detectedFrequency = frequency;
}
