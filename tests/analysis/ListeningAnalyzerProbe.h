#pragma once

#include "analysis/ListeningAnalyzer.h"

#include <memory>

/** Test access to the analyser's consumer side, so that what its thread does can be driven one
    step at a time without the thread. The stages themselves are tested through their own
    interfaces; this reaches only the steps that join them to the listening cycle. */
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

    /** One evaluation pass as the analyser runs it, over the given facts and with the
        estimates that estimate () returns. */
    template <typename EstimateFunction>
    static void evaluate (Analyzer& a, const ListeningEvaluation::Pass& pass, EstimateFunction&& estimate)
    {
        a.evaluate (pass, estimate);
    }

    /** Publishes a pass's outcome as the analyser thread does, for the cycle analysedCycle names. */
    static void publish (Analyzer& a, const ListeningEvaluation::Outcome& outcome) { a.publish (outcome); }

    static int64_t& analysedCycle (Analyzer& a)       { return a.analysedCycle; }
    static uint64_t expectedSequence (const Analyzer& a) { return a.expectedSequence; }
    static const BlockAnalysis& blockAnalysis (const Analyzer& a)     { return a.blockAnalysis; }
    static const PitchFrameAnalysis& pitchFrames (const Analyzer& a)  { return a.pitchFrames; }
    static ListeningEvaluation& evaluation (Analyzer& a)              { return a.evaluation; }
};
