#pragma once

#include "KeyEstimator.h"
#include "TempoEstimator.h"

#include <atomic>
#include <cstdint>
#include <utility>

/** The listener's decision step: runs every 0.5 s of analysed audio and once more when a
    cycle is asked to finish. Keeps the running counts of how steady key and tempo are,
    publishes the candidates, verifies a key that stayed strong long enough and ends the
    listening cycle. Works on state the analyser owns, passed in explicitly. */
struct ListeningEvaluation
{
    enum State : int32_t { noEstimate = 0, estimating = 1, keySteady = 2, finished = 3 };

    /** The analyser's fields that carry the evaluation from one pass to the next within a
        cycle. A new cycle starts them at 0, with no previous key or scale (-1). */
    struct Memory
    {
        int32_t& keyStableRun;
        int32_t& tempoStableRun;
        int32_t& previousKey;
        int32_t& previousScale;
        int32_t& strongRun;
        float& previousBpm;
    };

    /** The analysis facts of one pass. */
    struct Pass
    {
        bool finalPass = false;
        int64_t analysedCycle = 0;   // the odd cycle the analysis state belongs to
        bool signalSeen = false;
        float elapsedSeconds = 0.0f; // since the cycle's first signal block
        float barGateSeconds = 0.0f; // host bar length at the cycle start, 0 without a host tempo
        int framesAvailable = 0;     // pitch frames in the key history
        bool wholeFileMode = false;
    };

    /** The analyser's published fields that an evaluation reads or writes. */
    struct Published
    {
        std::atomic<int64_t>& listenCycle;
        std::atomic<int64_t>& verifiedCycle;
        std::atomic<bool>& finishedEvent;
        std::atomic<bool>& relativeUnresolved;
        std::atomic<bool>& verifiedEvent;
        std::atomic<float>& verifiedScore;
        std::atomic<int32_t>& verifiedKey;
        std::atomic<int32_t>& verifiedScale;
        std::atomic<int32_t>& listeningState;
        std::atomic<float>& detectedBpm;
        std::atomic<bool>& hostAssisted;
        std::atomic<float>& keyScore;
        std::atomic<float>& keyMargin;
        std::atomic<float>& tempoEstimate;
        std::atomic<float>& tempoScore;
        std::atomic<float>& spectralScore;
        std::atomic<float>& spectralRelativeMargin;
        std::atomic<float>& monoCoverage;
        std::atomic<int32_t>& monoNoteCount;
        std::atomic<int32_t>& candidateKey;
        std::atomic<int32_t>& candidateScale;
        std::atomic<int32_t>& keyStableCount;
        std::atomic<int32_t>& tempoStableCount;
    };

    /** One whole evaluation. estimate () is called only when the pass gets as far as the
        estimates, and returns the pair (KeyEstimate, TempoEstimate). */
    template <typename EstimateFunction>
    static void evaluate (const Memory& memory, const Pass& pass, const Published& published,
                          EstimateFunction&& estimate)
    {
        if (! needsEstimates (pass, published))
            return;

        const auto [key, tempo] = estimate();
        conclude (memory, pass, key, tempo, published);
    }

    /** The gates before the estimates. Returns false when the pass ends there; a final pass of
        a cycle that never carried signal is finished here. */
    static bool needsEstimates (const Pass& pass, const Published& published) noexcept;

    /** Everything after the estimates: stability counts, candidates, verification, finishing. */
    static void conclude (const Memory& memory, const Pass& pass, const KeyEstimate& key,
                          const TempoEstimate& tempo, const Published& published) noexcept;

    /** Closes the analysed cycle by compare-and-swap to its tag, then publishes it as finished. */
    static void finishCycle (int64_t analysedCycle, const Published& published) noexcept;

    /** The tag of a cycle: the even value its counter takes when it finishes. */
    static int64_t tagOf (int64_t cycle) noexcept { return cycle & ~int64_t { 1 }; }
};
