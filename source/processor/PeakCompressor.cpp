/*
 * Computes one gain per sample. The peak drives a fast-attack, slower-release envelope, and its
 * level in dB passes a soft knee around a threshold that the peak control sets. The target gain
 * that results is smoothed with a fixed attack, or with a release that lengthens as the reduction
 * grows. prepare derives every fixed coefficient from the rate, so it must run whenever the rate
 * changes.
 */
#include "PeakCompressor.h"

#include "shared/Numbers.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    constexpr double envelopeAttackSeconds = 0.003;
    constexpr double envelopeReleaseSeconds = 0.08;
    constexpr double gainAttackSeconds = 0.008;

    float smoothingCoefficient (double sampleRate, double seconds) noexcept
    {
        return (float) (1.0 - std::exp (-1.0 / (sampleRate * seconds)));
    }

    float decibelsOf (float gain) noexcept
    {
        // The 1e-6 floor keeps log10 away from zero, and the result is then floored at -100 dB, so
        // silence reads -100 dB.
        return juce::jmax (20.0f * std::log10 (juce::jmax (gain, 1.0e-6f)), -100.0f);
    }
}

PeakCompressor::PeakCompressor() noexcept
{
    prepare (rate);
}

void PeakCompressor::prepare (double newSampleRate) noexcept
{
    rate = newSampleRate;
    envelopeAttack = smoothingCoefficient (rate, envelopeAttackSeconds);
    envelopeRelease = smoothingCoefficient (rate, envelopeReleaseSeconds);
    gainAttack = smoothingCoefficient (rate, gainAttackSeconds);
    reset();
}

void PeakCompressor::reset() noexcept
{
    reductionDb = 0.0f;
    smoothedGain = 1.0f;
    envelope = 0.0f;
}

float PeakCompressor::process (float peak, float peakReduction, float outputGainDb, bool limit) noexcept
{
    constexpr float kneeHalfWidthDb = 4.0f;
    constexpr float longestReleaseAtDb = 18.0f;

    // A non-finite peak would leave the envelope non-finite for good.
    const auto x = std::abs (Numbers::finiteOrZero (peak));

    envelope += (x > envelope ? envelopeAttack : envelopeRelease) * (x - envelope);

    const auto levelDb = decibelsOf (envelope);
    // Peak 0 puts the threshold at -12 dB and peak 100 puts it at -42 dB.
    const auto thresholdDb = -12.0f - 0.3f * peakReduction;
    auto over = levelDb - thresholdDb;

    // Soft knee 8 dB wide: over = 0 gives 16/16 = 1 dB, and at +4 it gives 64/16 = 4 dB, meeting
    // the straight line.
    if (over <= -kneeHalfWidthDb)
        over = 0.0f;
    else if (over < kneeHalfWidthDb)
        over = (over + kneeHalfWidthDb) * (over + kneeHalfWidthDb) / (4.0f * kneeHalfWidthDb);

    const auto ratio = limit ? 20.0f : 4.0f;
    // Depth reaches full at peak 10; at peak 0 it is 0, which makes the target gain 1.
    const auto depth = juce::jlimit (0.0f, 1.0f, peakReduction / 10.0f);
    // For example, 8 dB over at 4:1 with full depth gives -0.75 × 8 = -6 dB, a gain of about
    // 0.501.
    const auto targetGain = std::pow (10.0f, -(1.0f - 1.0f / ratio) * over * depth / 20.0f);

    // The release slows down with the reduction it starts from.
    const auto coefficient = smoothedGain > targetGain
                                 ? gainAttack
                                 : smoothingCoefficient (rate, 0.12 + 0.045 * (double) juce::jlimit (0.0f, longestReleaseAtDb, reductionDb));

    smoothedGain += coefficient * (targetGain - smoothedGain);
    reductionDb = juce::jmax (0.0f, -decibelsOf (smoothedGain));

    // The pow call runs only when the dB value changes, not on every sample.
    if (outputGainDb != makeUpDb)
    {
        makeUpDb = outputGainDb;
        makeUpGain = std::pow (10.0f, outputGainDb / 20.0f);
    }

    return makeUpGain * smoothedGain;
}
