#pragma once

#include "analysis/TempoEstimator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

using OnsetFrame = std::array<float, TempoEstimator::channels>;

/** A synthetic onset ring as the block analysis would fill it, with helpers that lay down
    beats: each beat rises over two frames (0.7 then 0.3 of its rise, as the level detectors
    spread it) on top of a little seeded noise. */
struct OnsetRing
{
    float ring[TempoEstimator::historyFrames][TempoEstimator::channels] {};
    int writeIndex = 0;
    int framesAvailable = 0;

    void push (const OnsetFrame& frame)
    {
        std::copy (frame.begin(), frame.end(), ring[writeIndex]);
        writeIndex = (writeIndex + 1) % TempoEstimator::historyFrames;
        framesAvailable = std::min (framesAvailable + 1, TempoEstimator::historyFrames);
    }

    TempoEstimator::OnsetHistory history() const { return { ring, writeIndex, framesAvailable }; }

    /** Beat strengths for frames start .. start + frames - 1 of a pulse: strength(k) for beat k. */
    template <typename Strength>
    void addPulse (float bpm, int frames, Strength&& strength, OnsetFrame channelGains = { 1, 1, 1, 1 },
                   int seed = 1, float noise = 0.02f)
    {
        juce::Random random (seed);
        const auto period = 6000.0 / bpm;
        std::vector<float> beat ((size_t) frames + 1, 0.0f);

        for (int k = 0;; ++k)
        {
            const auto frame = (int) std::lround (k * period);

            if (frame >= frames)
                break;

            beat[(size_t) frame] += 0.7f * strength (k);
            beat[(size_t) frame + 1] += 0.3f * strength (k);
        }

        for (int i = 0; i < frames; ++i)
        {
            OnsetFrame frame {};

            for (size_t c = 0; c < frame.size(); ++c)
                frame[c] = channelGains[c] * beat[(size_t) i] + noise * random.nextFloat();

            push (frame);
        }
    }

    void addPulse (float bpm, int frames)
    {
        addPulse (bpm, frames, [] (int) { return 1.0f; });
    }
};
