// Cost of one evaluation's estimates at full histories, as the analyser thread runs them
// every 0.5 s of analysed audio.

#include "analysis/KeyEstimator.h"
#include "analysis/TempoEstimator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace
{
    // Times each call of function on its own with the steady clock, keeping the sum for the mean
    // and the longest single call for the worst; the printed share divides the mean by 0.5 s, so a
    // mean of 1 ms prints as 0.20 %.
    template <typename Function>
    void measure (const char* name, int runs, Function&& function)
    {
        using Clock = std::chrono::steady_clock;
        double total = 0.0, worst = 0.0;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = Clock::now();
            function();
            const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
            total += seconds;
            worst = std::max (worst, seconds);
        }

        std::printf ("%-52s mean %8.3f ms   worst %8.3f ms   (%.2f %% of the 0.5-s budget)\n", name,
                     1000.0 * total / runs, 1000.0 * worst, 100.0 * total / runs / 0.5);
    }
}

int main()
{
    // Fixed seed, so every run of the benchmark feeds the estimators the same noise and the
    // figures stay comparable between runs.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (0.0f, 0.02f);

    // 32 s of onsets: a 120-BPM pulse, and plain noise.
    auto pulse = std::make_unique<float[][TempoEstimator::channels]> (TempoEstimator::historyFrames);
    auto hiss = std::make_unique<float[][TempoEstimator::channels]> (TempoEstimator::historyFrames);

    for (int i = 0; i < TempoEstimator::historyFrames; ++i)
    {
        // An onset every 50 frames: 0.7 on the frame of the beat, 0.3 on the frame after it, 0
        // elsewhere; each channel then gets its own noise of up to 0.02 on top.
        const auto beat = i % 50 == 0 ? 0.7f : (i % 50 == 1 ? 0.3f : 0.0f);

        for (int c = 0; c < TempoEstimator::channels; ++c)
        {
            pulse[(size_t) i][c] = beat + noise (random);
            hiss[(size_t) i][c] = noise (random);
        }
    }

    auto estimator = std::make_unique<TempoEstimator>();
    // Both histories are built with the same 0 and historyFrames arguments, so the pulse and noise
    // figures differ only in what the arrays hold.
    const TempoEstimator::OnsetHistory pulseHistory { pulse.get(), 0, TempoEstimator::historyFrames };
    const TempoEstimator::OnsetHistory hissHistory { hiss.get(), 0, TempoEstimator::historyFrames };

    measure ("estimateFluxTempo, 32 s of a 120-BPM pulse", 50, [&] { estimator->estimateFluxTempo (pulseHistory, 0.0f); });
    measure ("estimateTempo, 32 s of a 120-BPM pulse", 50, [&] { estimator->estimateTempo (pulseHistory, 0.0f); });
    // The noise history runs through the same estimateTempo call as the pulse, giving its cost on
    // a history with no regular beat for comparison.
    measure ("estimateTempo, 32 s of noise", 50, [&] { estimator->estimateTempo (hissHistory, 0.0f); });

    // 1024 pitch frames of a C major triad.
    auto chromaRing = std::make_unique<float[][KeyEstimator::pitchClasses]> (KeyEstimator::historyFrames);
    std::array<int32_t, KeyEstimator::historyFrames> notes {};
    std::array<bool, KeyEstimator::historyFrames> stable {};
    std::array<double, 12> sums {};
    std::array<uint64_t, 12> histogram {};

    for (size_t i = 0; i < (size_t) KeyEstimator::historyFrames; ++i)
    {
        auto* chroma = chromaRing[i];
        std::fill (chroma, chroma + KeyEstimator::pitchClasses, 0.02f);
        // Each frame stresses one note of the triad: i % 3 of 0, 1 and 2 sets pitch class 0, 4 and
        // 7, so frame 5 lifts class 7 to 0.78 over the floor of 0.02.
        chroma[(i % 3) * 3 + (i % 3 == 0 ? 0 : 1)] = 0.78f;
        notes[i] = (int32_t) (i % 7);
    }

    // Every sum starts at 1.0, while stable and histogram stay all false and all zero from their
    // value-initialisation.
    sums.fill (1.0);
    const KeyEstimator::Evidence evidence { chromaRing.get(), notes.data(), stable.data(), 0, KeyEstimator::historyFrames,
                                            sums.data(), sums.data(), 4000, 1000, histogram.data(), false };

    measure ("estimateKey, 1024 frames", 2000, [&] { KeyEstimator::estimateKey (evidence, 0, KeyEstimator::historyFrames); });
    return 0;
}
