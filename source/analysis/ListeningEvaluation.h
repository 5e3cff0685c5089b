#pragma once

#include "KeyEstimator.h"
#include "TempoEstimator.h"

#include <cstdint>
#include <utility>

/** The listener's decision step: runs every 0.5 s of analysed audio and once more when a
    cycle is asked to finish. Keeps the running counts of how steady key and tempo are within
    a cycle and decides what each pass publishes: the candidates, a verified key, and whether
    the listening cycle ends. The analyser publishes the outcome and ends the cycle.
    Analyser thread only. */
class ListeningEvaluation
{
public:
    enum State : int32_t { noEstimate = 0, estimating = 1, keySteady = 2, finished = 3 };

    /** The analysis facts of one pass. */
    struct Pass
    {
        bool finalPass = false;
        bool signalSeen = false;
        float elapsedSeconds = 0.0f;   // since the cycle's first signal block
        int framesAvailable = 0;       // pitch frames in the key history
        bool wholeFileMode = false;
        bool keyVerified = false;      // the cycle's key is verified already
    };

    /** What a finishing pass does with the verified key and scale. */
    enum class FinalKey
    {
        kept,        // verified earlier in the cycle, or nothing to say: left as they are
        withdrawn,   // a cycle without signal: no key, and no verification of another cycle
        proposed,    // the pass's key, scale and score, not verified
        verified     // the pass's key, scale and score, verified for the cycle now
    };

    /** What one pass publishes, in publishing order. */
    struct Outcome
    {
        bool estimated = false;         // the pass got as far as the estimates: all down to state holds
        KeyEstimate key;
        TempoEstimate tempo;
        int32_t keyStableCount = 0, tempoStableCount = 0;
        bool tempoSteady = false;       // the tempo is published with the candidates
        State state = noEstimate;
        bool verifiedEarly = false;     // the key is verified now, and the cycle listens on

        bool finishes = false;          // the cycle ends once the rest is published
        bool relativeUnresolved = false;
        FinalKey finalKey = FinalKey::kept;
        bool finalTempo = false;        // the tempo is published at the finish
    };

    /** Starts the counts afresh for a new cycle; barGateSeconds is the host's bar length when
        it starts, 0 without a host tempo. */
    void reset (float barGateSeconds) noexcept;

    /** After lost blocks the tempo's steadiness starts again; the key's stays. */
    void restartTempo() noexcept;

    /** One pass. estimate () is called only when the pass gets as far as the estimates, and
        returns the pair (KeyEstimate, TempoEstimate). */
    template <typename EstimateFunction>
    Outcome evaluate (const Pass& pass, EstimateFunction&& estimate)
    {
        if (! needsEstimates (pass))
            return withoutEstimates (pass);

        const auto [key, tempo] = estimate();
        return conclude (pass, key, tempo);
    }

private:
    /** The gates before the estimates. */
    bool needsEstimates (const Pass& pass) const noexcept;

    /** A pass that ends at the gates: a final pass of a cycle that never carried signal finishes it. */
    static Outcome withoutEstimates (const Pass& pass) noexcept;

    /** Everything after the estimates: stability counts, candidates, verification, finishing. */
    Outcome conclude (const Pass& pass, const KeyEstimate& key, const TempoEstimate& tempo) noexcept;

    int32_t keyStableRun = 0;     // passes in a row with the same confident key
    int32_t tempoStableRun = 0;   // passes in a row with a steady tempo
    int32_t previousKey = -1, previousScale = -1;
    int32_t strongRun = 0;        // passes in a row, from 4 s on, with the same strong key
    float previousBpm = 0.0f;
    float barGateSeconds = 0.0f;
};
