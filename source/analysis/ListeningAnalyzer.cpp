#include "ListeningAnalyzer.h"

#include <iterator>
#include <utility>

namespace
{
    constexpr auto analyserThreadName = "Brondel key and tempo verification";
    constexpr int idleWaitMilliseconds = 10;
}

//==============================================================================
ListeningAnalyzer::ListeningAnalyzer()
    : juce::Thread (analyserThreadName)
{
    startListening();
}

ListeningAnalyzer::~ListeningAnalyzer()
{
    stopThread (-1);
}

void ListeningAnalyzer::prepare (double newSampleRate)
{
    stopThread (-1);
    feed.prepare (newSampleRate);

    analysedCycle = 0;
    blockAnalysis.prepare();
    startThread();
}

//==============================================================================
bool ListeningAnalyzer::isListening() const noexcept
{
    return isOpen (listenCycle.load());
}

AnalysisSnapshot ListeningAnalyzer::getSnapshot() const noexcept
{
    AnalysisSnapshot snapshot;

    for (;;)
    {
        // The cycle and its verification first, then what they vouch for: publishKey stores the
        // key before verifiedCycle, and a finish stores its results before it closes the cycle.
        const auto cycle = listenCycle.load();
        snapshot.verified = verifies (verifiedCycle.load(), cycle);
        snapshot.finished = ! isOpen (cycle) && listeningState.load() == finished;
        snapshot.relative = snapshot.finished && relativeUnresolved.load();
        snapshot.key = verifiedKey.load();
        snapshot.scale = verifiedScale.load();
        snapshot.evidence = snapshot.verified ? verifiedScore.load() : keyScore.load();

        // Within one cycle a verified key is written once; only a later cycle writes another,
        // and that moves the counter first.
        if (listenCycle.load() == cycle)
            break;
    }

    snapshot.candidateKey = candidateKey.load();
    snapshot.candidateScale = candidateScale.load();
    snapshot.note = currentNote.load();
    snapshot.bpm = detectedBpm.load();
    snapshot.hostAssisted = hostAssisted.load();
    return snapshot;
}

void ListeningAnalyzer::startListening()
{
    auto cycle = listenCycle.load();

    while (! listenCycle.compare_exchange_weak (cycle, (cycle + 2) | 1))
    {
    }

    relativeUnresolved.exchange (false);
    finishRequested.exchange (false);
    finishedEvent.exchange (false);
    analysedSeconds.exchange (0.0f);
    listeningState.exchange (noEstimate);
    verifiedEvent.exchange (false);
    detectedBpm.exchange (0.0f);
    hostAssisted.exchange (false);
    currentNote.exchange (-1);
    candidateKey.exchange (-1);
    candidateScale.exchange (-1);
    keyScore.exchange (0.0f);
    monoCoverage.exchange (0.0f);
    monoNoteCount.exchange (0);
}

void ListeningAnalyzer::stopListening()
{
    auto cycle = listenCycle.load();

    while (isOpen (cycle))
    {
        if (listenCycle.compare_exchange_weak (cycle, tagOf (cycle) + 2))
        {
            listeningState.exchange (noEstimate);
            finishedEvent.exchange (false);
            verifiedEvent.exchange (false);
            return;
        }
    }
}

//==============================================================================
void ListeningAnalyzer::pushSample (float sample) noexcept
{
    const auto cycle = listenCycle.load();

    // While no cycle is open the feed stands still.
    if (isOpen (cycle))
        feed.pushSample (sample, cycle);
}

int ListeningAnalyzer::getQueuedBlockCount() const noexcept
{
    return feed.getQueuedBlockCount();
}

//==============================================================================
void ListeningAnalyzer::run()
{
    while (! threadShouldExit())
    {
        if (analyseNextBlock())
            continue;

        handleFinishRequest();
        wait (idleWaitMilliseconds);
    }
}

bool ListeningAnalyzer::analyseNextBlock()
{
    AnalysisBlock block;

    if (! feed.readBlock (block))
        return false;

    consumeBlock (block);
    return true;
}

void ListeningAnalyzer::consumeBlock (const AnalysisBlock& block)
{
    const auto cycle = listenCycle.load();

    if (block.cycle != cycle || ! isOpen (cycle))
        return;

    if (analysedCycle != cycle)
        resetAnalysis (cycle);
    else if (block.sequence != expectedSequence)
        restartSignalHistory();

    expectedSequence = block.sequence + 1;
    analyseBlock (block);
}

void ListeningAnalyzer::handleFinishRequest()
{
    if (! finishRequested.exchange (false))
        return;

    // Blocks queued just before the request may have landed after the queue last looked
    // empty: analyse those first. Only the ones ready now, so a live stream cannot hold the
    // final pass off.
    for (auto ready = feed.getQueuedBlockCount(); ready > 0 && analyseNextBlock(); --ready)
    {
    }

    const auto cycle = listenCycle.load();

    if (! isOpen (cycle))
        return;

    if (analysedCycle != cycle)
        resetAnalysis (cycle);

    evaluate (true);
}

void ListeningAnalyzer::resetAnalysis (int64_t cycle)
{
    analysedCycle = cycle;
    blockAnalysis.reset();
    pitchFrames.reset();
    evaluation.reset (hostBarSeconds.load());
    monoCoverage.exchange (0.0f);
    monoNoteCount.exchange (0);
    analysedSeconds.exchange (0.0f);
    listeningState.exchange (noEstimate);
}

/** After lost blocks the signal no longer runs on: the rings, onset history and tempo start
    again, while the cycle's key evidence and timing stay. */
void ListeningAnalyzer::restartSignalHistory()
{
    blockAnalysis.restartSignalHistory();
    pitchFrames.breakNoteRun();
    evaluation.restartTempo();
    detectedBpm.exchange (0.0f);
    hostAssisted.exchange (false);
}

//==============================================================================
void ListeningAnalyzer::analyseBlock (const AnalysisBlock& block)
{
    const auto result = blockAnalysis.analyseBlock (block, pitchFrames);

    if (result.currentNote >= 0)
        currentNote.exchange (result.currentNote);

    analysedSeconds.exchange (blockAnalysis.getElapsedSeconds());

    // A live performance that has gone quiet ends the cycle; a file ends only at its end.
    if (result.evaluationDue)
        evaluate (! wholeFileMode.load() && blockAnalysis.hasGoneQuiet());
}

//==============================================================================
/** The key estimate over every kept pitch frame; publishes the mean chroma it weighed. */
KeyEstimate ListeningAnalyzer::estimateKey() noexcept
{
    const auto estimate = KeyEstimator::estimateKey (pitchFrames.getEvidence (wholeFileMode.load()), 0,
                                                     pitchFrames.getFramesAvailable());

    if (estimate.meanChroma)
        for (size_t k = 0; k < std::size (chroma); ++k)
            chroma[k].store ((*estimate.meanChroma)[k]);

    return estimate;
}

/** The tempo estimate; publishes the figures it found on its way. */
TempoEstimate ListeningAnalyzer::estimateTempo() noexcept
{
    const auto estimate = tempoEstimator.estimateTempo (blockAnalysis.getOnsetHistory(), hostBpm.load());
    const auto& diagnostics = tempoEstimator.getDiagnostics();

    if (diagnostics.attackCount)
        attackCount.exchange (*diagnostics.attackCount);

    if (diagnostics.rawTempo)
        rawTempo.exchange (*diagnostics.rawTempo);

    if (diagnostics.rawTempoScore)
        rawTempoScore.exchange (*diagnostics.rawTempoScore);

    return estimate;
}

void ListeningAnalyzer::evaluate (bool finalPass)
{
    const ListeningEvaluation::Pass pass { finalPass, blockAnalysis.hasSeenSignal(), blockAnalysis.getElapsedSeconds(),
                                           pitchFrames.getFramesAvailable(), wholeFileMode.load() };

    evaluate (pass, [this]
    {
        const auto key = estimateKey();
        const auto tempo = estimateTempo();
        return std::make_pair (key, tempo);
    });
}

/** Publishes what a pass decided, in an order that readers rely on: a verified key before
    its cycle, its event after; at a finish every result before the cycle closes. The cycle
    may have moved on during the pass: then a verification carries the old tag, and the
    finish changes nothing. */
void ListeningAnalyzer::publish (const ListeningEvaluation::Outcome& outcome)
{
    using FinalKey = ListeningEvaluation::FinalKey;
    const auto tag = tagOf (analysedCycle);

    if (outcome.estimated)
    {
        candidateKey.exchange (outcome.key.key);
        candidateScale.exchange (outcome.key.scale);
        keyScore.exchange (outcome.key.keyScore);
        keyMargin.exchange (outcome.key.keyMargin);
        spectralScore.exchange (outcome.key.spectralScore);
        spectralRelativeMargin.exchange (outcome.key.spectralRelativeMargin);
        monoCoverage.exchange (outcome.key.monoCoverage);
        monoNoteCount.exchange (outcome.key.monoNoteCount);
        tempoEstimate.exchange (outcome.tempo.bpm);
        tempoScore.exchange (outcome.tempo.score);
        keyStableCount.exchange (outcome.keyStableCount);
        tempoStableCount.exchange (outcome.tempoStableCount);

        if (outcome.tempoSteady)
            publishTempo (outcome.tempo);

        listeningState.exchange (outcome.state);
    }

    if (outcome.verifiedEarly)
    {
        publishKey (outcome.key, tag);
        verifiedEvent.exchange (true);
    }

    if (! outcome.finishes)
        return;

    if (outcome.finalKey == FinalKey::withdrawn)
        verifiedCycle.exchange (0);

    relativeUnresolved.exchange (outcome.relativeUnresolved);

    if (outcome.finalKey == FinalKey::proposed)
        publishKey (outcome.key, 0);

    if (outcome.finalKey == FinalKey::verified)
    {
        publishKey (outcome.key, tag);
        verifiedEvent.exchange (true);
    }

    if (outcome.finalTempo)
        publishTempo (outcome.tempo);

    finishCycle();
}

/** The key, scale and score, then the cycle they are verified for (0 for none): getSnapshot
    reads the cycle first and trusts the key only after it. */
void ListeningAnalyzer::publishKey (const KeyEstimate& key, int64_t cycle)
{
    verifiedKey.exchange (key.key);
    verifiedScale.exchange (key.scale);
    verifiedScore.exchange (key.keyScore);
    verifiedCycle.exchange (cycle);
}

void ListeningAnalyzer::publishTempo (const TempoEstimate& tempo)
{
    detectedBpm.exchange (tempo.bpm);
    hostAssisted.exchange (tempo.hostAssisted);
}

/** Closes the analysed cycle by compare-and-swap to its tag, then publishes it as finished;
    a cycle stopped or restarted meanwhile is left alone. */
void ListeningAnalyzer::finishCycle()
{
    auto cycle = analysedCycle;

    if (listenCycle.compare_exchange_strong (cycle, tagOf (analysedCycle)))
    {
        listeningState.exchange (finished);
        finishedEvent.exchange (true);
    }
}

//==============================================================================
juce::String ListeningAnalyzer::getDiagnosticText() const
{
    const auto fixed = [] (const std::atomic<float>& value, int decimals) { return juce::String (value.load(), decimals); };
    const auto whole = [] (const std::atomic<int32_t>& value) { return juce::String (value.load()); };

    juce::String text ("chroma=");

    for (const auto& bin : chroma)
        text << fixed (bin, 2) << ",";

    text << " raw-tempo=" << juce::String (rawTempo.load())
         << " raw-score=" << juce::String (rawTempoScore.load())
         << " attacks=" << whole (attackCount)
         << " candidate=" << whole (candidateKey) << "/" << whole (candidateScale)
         << " key-score=" << fixed (keyScore, 3)
         << " margin=" << fixed (keyMargin, 3)
         << " tempo=" << fixed (tempoEstimate, 2)
         << " tempo-score=" << fixed (tempoScore, 3)
         << " stable=" << whole (keyStableCount) << "/" << whole (tempoStableCount)
         << " spectral-score=" << fixed (spectralScore, 3)
         << " spectral-relative-margin=" << fixed (spectralRelativeMargin, 3)
         << " mono-coverage=" << fixed (monoCoverage, 3)
         << " mono-notes=" << whole (monoNoteCount);

    return text;
}
