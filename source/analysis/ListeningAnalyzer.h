#pragma once

#include "AnalysisSnapshot.h"
#include "BlockAnalysis.h"
#include "DetectionFeed.h"
#include "KeyEstimator.h"
#include "ListeningEvaluation.h"
#include "PitchFrameAnalysis.h"
#include "TempoEstimator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** The key-and-tempo listener.

    The producing thread (the audio callback, or a file worker) hands it one detection sample
    at a time; the detection feed turns every 10 ms of input into an AnalysisBlock that travels
    through a lock-free queue to the analyser's own thread. There the block analysis, the pitch
    frames and the estimates gather the evidence, and the evaluation decides every 0.5 s of
    audio what to publish and when the listening cycle ends. Every result that another thread
    reads is one atomic field below.

    Threads: one producer calls pushSample; the message thread starts and stops cycles and
    prepares; the analyser thread alone touches the stages after the feed. No lock is taken.

    Listening cycles: listenCycle is odd while a cycle is open and even once it is stopped or
    finished; the counter with bit 0 cleared is the cycle's tag, which verifiedCycle is compared
    with. Everyone reads the counter through the rules and queries below. */
class ListeningAnalyzer : public juce::Thread
{
public:
    using ListeningState = ListeningEvaluation::State;
    static constexpr ListeningState noEstimate = ListeningEvaluation::noEstimate, estimating = ListeningEvaluation::estimating,
                                    keySteady = ListeningEvaluation::keySteady, finished = ListeningEvaluation::finished;

    /** Whether a listenCycle value stands for an open cycle. */
    static constexpr bool isOpen (int64_t cycle) noexcept          { return (cycle & 1) != 0; }

    /** The tag of a cycle: the even value its counter takes when the cycle finishes. */
    static constexpr int64_t tagOf (int64_t cycle) noexcept        { return cycle & ~int64_t { 1 }; }

    /** Whether a verifiedCycle value verifies the key of a cycle: it is the cycle's tag, so a
        finished cycle keeps its verified key and the next start or stop ends it. */
    static constexpr bool verifies (int64_t verified, int64_t cycle) noexcept { return verified != 0 && verified == tagOf (cycle); }

    ListeningAnalyzer();
    ~ListeningAnalyzer() override;

    /** A listening cycle is open. */
    bool isListening() const noexcept;

    /** What the listener has published: the analysis that counts while nothing is imported. */
    AnalysisSnapshot getSnapshot() const noexcept;

    /** Stops the thread, empties the queue, resets the feed for the rate, makes the next
        analysed block restart the open cycle's evidence, and starts the thread again. */
    void prepare (double newSampleRate);

    /** Opens the next listening cycle, replacing an open one. Message thread. */
    void startListening();

    /** Closes an open cycle without finishing it; a closed cycle is left alone. */
    void stopListening();

    /** Producer thread only: one detection sample at the prepared rate. Never allocates,
        locks or waits; a block that finds the queue full is lost. */
    void pushSample (float sample) noexcept;

    /** Blocks queued and not yet taken by the analyser thread (0..255). */
    int getQueuedBlockCount() const noexcept;

    juce::String getDiagnosticText() const;

    void run() override;

private:
    friend struct ListeningAnalyzerProbe;

    // Diagnostics of the last estimates, shown only by getDiagnosticText.
    std::atomic<float> chroma[12] {};
    std::atomic<int32_t> attackCount { 0 };
    std::atomic<float> rawTempo { 0.0f }, rawTempoScore { 0.0f };

    // The producer side and the block queue: touched by the producer, the analyser thread's
    // reads and prepare.
    DetectionFeed feed;

    // The cycle the analysis state belongs to (0 = none) and the next sequence number due.
    int64_t analysedCycle = 0;
    uint64_t expectedSequence = 0;

public:
    //==============================================================================
    // Published fields. Written with exchanges (listenCycle by compare-and-swap only), read
    // with loads.
    std::atomic<int64_t> listenCycle { 0 };
    std::atomic<int64_t> verifiedCycle { 0 };
    std::atomic<bool> finishedEvent { false };
    std::atomic<bool> finishRequested { false };
    std::atomic<bool> wholeFileMode { false };
    std::atomic<bool> relativeUnresolved { false };
    std::atomic<bool> verifiedEvent { false };
    std::atomic<float> verifiedScore { 0.0f };
    std::atomic<int32_t> verifiedKey { 0 };
    std::atomic<int32_t> verifiedScale { 0 };
    std::atomic<int32_t> listeningState { noEstimate };
    std::atomic<float> detectedBpm { 0.0f };
    std::atomic<float> analysedSeconds { 0.0f };
    std::atomic<float> hostBarSeconds { 0.0f };
    std::atomic<float> hostBpm { 0.0f };
    std::atomic<bool> hostAssisted { false };

    std::atomic<int32_t> currentNote { -1 };
    std::atomic<float> keyScore { 0.0f };
    std::atomic<float> keyMargin { 0.0f };
    std::atomic<float> tempoEstimate { 0.0f };
    std::atomic<float> tempoScore { 0.0f };
    std::atomic<float> spectralScore { 0.0f };
    std::atomic<float> spectralRelativeMargin { 0.0f };
    std::atomic<float> monoCoverage { 0.0f };
    std::atomic<int32_t> monoNoteCount { 0 };
    std::atomic<int32_t> candidateKey { -1 };
    std::atomic<int32_t> candidateScale { -1 };
    std::atomic<int32_t> keyStableCount { 0 };
    std::atomic<int32_t> tempoStableCount { 0 };

private:
    //==============================================================================
    // The analysis stages of the analyser thread, all of them belonging to analysedCycle.
    BlockAnalysis blockAnalysis;
    PitchFrameAnalysis pitchFrames;
    TempoEstimator tempoEstimator;   // scratch of the tempo estimates, sized once
    ListeningEvaluation evaluation;

    //==============================================================================
    bool analyseNextBlock();
    void consumeBlock (const AnalysisBlock& block);
    void handleFinishRequest();
    void resetAnalysis (int64_t cycle);
    void restartSignalHistory();

    void analyseBlock (const AnalysisBlock& block);

    KeyEstimate estimateKey() noexcept;
    TempoEstimate estimateTempo() noexcept;
    void evaluate (bool finalPass);

    /** One pass of the evaluation over the analysis facts of the pass, with the estimates that
        estimate () returns if the pass gets that far. */
    template <typename EstimateFunction>
    void evaluate (ListeningEvaluation::Pass pass, EstimateFunction&& estimate)
    {
        // The cycle was stopped, restarted or finished since this analysis began.
        if (listenCycle.load() != analysedCycle)
            return;

        pass.keyVerified = verifies (verifiedCycle.load(), analysedCycle);
        publish (evaluation.evaluate (pass, estimate));
    }

    void publish (const ListeningEvaluation::Outcome& outcome);
    void publishKey (const KeyEstimate& key, int64_t cycle);
    void publishTempo (const TempoEstimate& tempo);
    void finishCycle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListeningAnalyzer)
};
