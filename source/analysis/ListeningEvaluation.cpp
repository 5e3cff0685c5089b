#include "ListeningEvaluation.h"

#include <cmath>

namespace
{
    // A millisecond of slack, so a time that reaches a limit only after rounding still counts.
    bool reached (float elapsedSeconds, float seconds) noexcept
    {
        return elapsedSeconds + 0.001f >= seconds;
    }

    constexpr float earliestEstimateSeconds = 1.5f;
    constexpr float earliestDecisionSeconds = 4.0f;
    constexpr float listeningSeconds = 32.0f;
    constexpr float unsteadyTempoListeningSeconds = 34.0f;
    constexpr int steadyEvaluations = 3;
    constexpr float sameTempoBpm = 1.25f;

    void publishVerification (const KeyEstimate& key, int64_t verifiedCycle,
                              const ListeningEvaluation::Published& published) noexcept
    {
        published.verifiedKey.exchange (key.key);
        published.verifiedScale.exchange (key.scale);
        published.verifiedScore.exchange (key.keyScore);
        published.verifiedCycle.exchange (verifiedCycle);
    }
}

bool ListeningEvaluation::needsEstimates (const Pass& pass, const Published& published) noexcept
{
    if (published.listenCycle.load() != pass.analysedCycle)
        return false;

    if (! pass.signalSeen)
    {
        if (! pass.finalPass)
            return false;

        // A re-prepare restarts the open cycle's analysis; a key it verified before stays
        // verified, and a tempo it published stays published, verified key or not. A cycle that
        // never carried signal has no tempo to keep: starting it cleared detectedBpm.
        if (published.verifiedCycle.load() != tagOf (pass.analysedCycle))
            published.verifiedCycle.exchange (0);

        published.relativeUnresolved.exchange (false);
        finishCycle (pass.analysedCycle, published);
        return false;
    }

    if (! pass.finalPass && ! reached (pass.elapsedSeconds, earliestEstimateSeconds))
    {
        // A host bar that has already passed lets the first estimate come sooner.
        const bool barPassed = pass.barGateSeconds > 0.0f && reached (pass.elapsedSeconds, pass.barGateSeconds);

        if (! barPassed)
            return false;
    }

    return true;
}

void ListeningEvaluation::conclude (const Memory& memory, const Pass& pass, const KeyEstimate& key,
                                    const TempoEstimate& tempo, const Published& published) noexcept
{
    const auto elapsed = pass.elapsedSeconds;
    const auto tag = tagOf (pass.analysedCycle);

    const bool sameKey = key.key == memory.previousKey && key.scale == memory.previousScale;
    memory.keyStableRun = key.confident ? (sameKey ? memory.keyStableRun + 1 : 1) : 0;
    memory.previousKey = key.key;
    memory.previousScale = key.scale;

    if (tempo.bpm > 0.0f)
        memory.tempoStableRun = memory.previousBpm > 0.0f && std::abs (tempo.bpm - memory.previousBpm) <= sameTempoBpm
                                    ? memory.tempoStableRun + 1
                                    : 1;
    else
        memory.tempoStableRun = 0;

    memory.previousBpm = tempo.bpm;

    published.candidateKey.exchange (key.key);
    published.candidateScale.exchange (key.scale);
    published.keyScore.exchange (key.keyScore);
    published.keyMargin.exchange (key.keyMargin);
    published.spectralScore.exchange (key.spectralScore);
    published.spectralRelativeMargin.exchange (key.spectralRelativeMargin);
    published.monoCoverage.exchange (key.monoCoverage);
    published.monoNoteCount.exchange (key.monoNoteCount);
    published.tempoEstimate.exchange (tempo.bpm);
    published.tempoScore.exchange (tempo.score);
    published.keyStableCount.exchange (memory.keyStableRun);
    published.tempoStableCount.exchange (memory.tempoStableRun);

    const bool tempoSteady = memory.tempoStableRun >= steadyEvaluations;

    if (tempoSteady)
    {
        published.detectedBpm.exchange (tempo.bpm);
        published.hostAssisted.exchange (tempo.hostAssisted);
    }

    published.listeningState.exchange (memory.keyStableRun >= steadyEvaluations ? keySteady : estimating);

    if (! pass.finalPass && ! reached (elapsed, earliestDecisionSeconds))
        return;

    // A final pass may stand in for the missing second steady evaluation when it has enough
    // frames and a clear winner.
    const bool steadyEnough = memory.keyStableRun >= 2
                              || (pass.finalPass && pass.framesAvailable >= 24 && key.keyScore >= 0.8f
                                  && key.keyMargin >= 0.1f);
    // Strong enough to verify: clear of the relative key by the scores, of the parallel mode and
    // the key a fifth below by the chroma itself.
    const bool strong = key.confident && key.keyScore >= 0.7f && key.spectralScore >= 0.7f
                        && key.spectralRelativeMargin >= 0.035f
                        && (key.keyScore >= 0.88f || key.relativeMargin >= 0.16f) && key.separatedFromRivals
                        && steadyEnough;
    memory.strongRun = strong ? (sameKey ? memory.strongRun + 1 : 1) : 0;

    const auto isVerified = [&published, tag] { return published.verifiedCycle.load() == tag; };

    if (! pass.wholeFileMode && ! isVerified() && strong && memory.strongRun >= steadyEvaluations
        && reached (elapsed, key.keyScore >= 0.94f ? 6.0f : 12.0f))
    {
        publishVerification (key, tag, published);
        published.verifiedEvent.exchange (true);
    }

    if (! pass.finalPass)
    {
        bool finishNow;

        if (pass.wholeFileMode)
            finishNow = false;
        else if (tempo.rhythmic)
            finishNow = reached (elapsed, tempoSteady ? listeningSeconds : unsteadyTempoListeningSeconds);
        else if (isVerified())
            finishNow = reached (elapsed, listeningSeconds);
        else
            finishNow = reached (elapsed, listeningSeconds)
                        || (strong && (key.keyScore >= 0.94f || reached (elapsed, 12.0f)));

        if (! finishNow)
            return;
    }

    // A confident key whose relative major or minor could not be ruled out is handed on as a
    // proposal only.
    const bool relativePair = ! isVerified() && ! strong && key.confident
                              && (key.spectralScore < 0.7f || key.spectralRelativeMargin < 0.035f
                                  || (key.keyScore < 0.88f && key.relativeMargin < 0.18f));

    if (relativePair)
    {
        published.relativeUnresolved.exchange (true);
        publishVerification (key, 0, published);
    }
    else
    {
        published.relativeUnresolved.exchange (false);

        if (! isVerified())
        {
            publishVerification (key, strong ? tag : 0, published);

            if (strong)
                published.verifiedEvent.exchange (true);
        }
    }

    const bool fourBeatsHeard = tempo.bpm * elapsed / 60.0f >= 4.0f;

    if (tempo.bpm > 0.0f && (tempoSteady || (pass.finalPass && tempo.score >= 0.65f && fourBeatsHeard)))
    {
        published.detectedBpm.exchange (tempo.bpm);
        published.hostAssisted.exchange (tempo.hostAssisted);
    }

    finishCycle (pass.analysedCycle, published);
}

void ListeningEvaluation::finishCycle (int64_t analysedCycle, const Published& published) noexcept
{
    auto cycle = analysedCycle;

    // Fails, and publishes nothing as finished, when the cycle was stopped or restarted meanwhile.
    if (published.listenCycle.compare_exchange_strong (cycle, tagOf (analysedCycle)))
    {
        published.listeningState.exchange (finished);
        published.finishedEvent.exchange (true);
    }
}
