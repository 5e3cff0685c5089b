/*
 * Generates a pitch-ratio history one sample at a time: a one-pole follower chases randomly drawn
 * targets, and a sine vibrato is multiplied on. tone turns that history into a six-harmonic signal
 * by accumulating phase.
 */
#include "SingerGlide.h"

#include <cmath>
#include <random>

std::vector<float> SingerGlide::ratios (unsigned seed, int numSamples, double sampleRate, float lowest, float highest)
{
    // The glide of retune speed 72 and humanize 22, the parameters' defaults.
    const auto a = 1.0 - 0.72;
    // With a = 0.28, tau = 0.0037 + 0.0185 + 0.002, about 24 ms; follow is the matching per-sample
    // coefficient, about 0.00086 at 48 kHz.
    const auto tau = 0.06 * 0.22 * a + 0.236 * a * a + 0.002;
    const auto follow = 1.0 - std::exp (-1.0 / (tau * sampleRate));

    std::mt19937 random (seed);
    std::uniform_real_distribution<double> targets (lowest, highest), holds (0.15, 0.45);
    std::vector<float> history ((size_t) numSamples);
    auto target = 1.0, current = 1.0;
    auto nextTarget = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        // nextTarget starts at 0, so the first sample draws a target, while the glide starts from
        // 1.
        if (i == nextTarget)
        {
            target = targets (random);
            nextTarget += (int) (holds (random) * sampleRate);
        }

        current += (target - current) * follow;
        const auto vibrato = 0.003 * std::sin (2.0 * M_PI * 5.5 * i / sampleRate);
        history[(size_t) i] = (float) (current * (1.0 + vibrato));
    }

    return history;
}

std::vector<float> SingerGlide::tone (unsigned seed, int numSamples, double sampleRate, double baseHz,
                                      float lowest, float highest)
{
    const auto history = ratios (seed, numSamples, sampleRate, lowest, highest);
    std::vector<float> signal ((size_t) numSamples);
    auto phase = 0.0;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        // fmod keeps the phase within one turn however long the signal runs.
        phase = std::fmod (phase + 2.0 * M_PI * baseHz * history[i] / sampleRate, 2.0 * M_PI);
        auto value = 0.0;

        for (int k = 1; k <= 6; ++k)
            value += 0.25 / k * std::sin (k * phase);

        signal[i] = (float) value;
    }

    return signal;
}
