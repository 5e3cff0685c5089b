#pragma once

#include "analysis/ListeningAnalyzer.h"

#include <algorithm>
#include <memory>
#include <vector>

/** Test access to the analyser's consumer side, so thread-side behaviour can be driven one
    block at a time without the analyser thread. */
struct ListeningAnalyzerProbe
{
    using Analyzer = ListeningAnalyzer;

    /** A prepared analyser whose thread is stopped again, so the test is the only consumer. */
    static std::unique_ptr<Analyzer> makeStopped (double sampleRate = 48000.0)
    {
        auto analyzer = std::make_unique<Analyzer>();
        analyzer->prepare (sampleRate);
        analyzer->stopThread (-1);
        return analyzer;
    }

    static bool analyseNext (Analyzer& a)  { return a.analyseNextBlock(); }

    /** The idle step alone, as when blocks landed just after the queue looked empty. */
    static void takeFinishRequest (Analyzer& a)  { a.handleFinishRequest(); }

    /** What the thread does until it next goes idle, the idle step included. */
    static void analyseQueued (Analyzer& a)
    {
        while (a.analyseNextBlock())
        {
        }

        a.handleFinishRequest();
    }

    /** Takes the oldest queued block without analysing it. */
    static AnalysisBlock popBlock (Analyzer& a)
    {
        AnalysisBlock block;
        return a.feed.readBlock (block) ? block : AnalysisBlock {};
    }

    /** Hands the consumer a block stamped as the next one of the open cycle. */
    static void feed (Analyzer& a, AnalysisBlock block)
    {
        block.cycle = a.listenCycle.load();
        block.sequence = a.analysedCycle == block.cycle ? a.expectedSequence : 0;
        a.consumeBlock (block);
    }

    /** Hands the consumer a block exactly as stamped. */
    static void consume (Analyzer& a, const AnalysisBlock& block)  { a.consumeBlock (block); }

    static void finishCycle (Analyzer& a)                 { a.finishCycle(); }
    static void resetAnalysis (Analyzer& a, int64_t cycle) { a.resetAnalysis (cycle); }

    static int64_t& analysedCycle (Analyzer& a)       { return a.analysedCycle; }
    static uint64_t& expectedSequence (Analyzer& a)   { return a.expectedSequence; }
    static const PitchFrameAnalysis& pitchFrames (const Analyzer& a) { return a.pitchFrames; }
    static uint64_t chromaFrames (const Analyzer& a)  { return a.pitchFrames.getEvidence (false).chromaFrames; }
    static int32_t& keyStableRun (Analyzer& a)        { return a.keyStableRun; }
    static int32_t& tempoStableRun (Analyzer& a)      { return a.tempoStableRun; }
    static float& previousBpm (Analyzer& a)           { return a.previousBpm; }
    static const BlockAnalysis& blockAnalysis (const Analyzer& a) { return a.blockAnalysis; }
};
