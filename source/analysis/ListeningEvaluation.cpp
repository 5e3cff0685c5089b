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
}

void ListeningEvaluation::reset (float barGate) noexcept
{
    keyStableRun = tempoStableRun = 0;
    previousKey = previousScale = -1;
    strongRun = 0;
    previousBpm = 0.0f;
    barGateSeconds = barGate;
}

void ListeningEvaluation::restartTempo() noexcept
{
    tempoStableRun = 0;
    previousBpm = 0.0f;
}

bool ListeningEvaluation::needsEstimates (const Pass& pass) const noexcept
{
    if (! pass.signalSeen)
        return false;

    if (! pass.finalPass && ! reached (pass.elapsedSeconds, earliestEstimateSeconds))
    {
        // A host bar that has already passed lets the first estimate come sooner.
        const bool barPassed = barGateSeconds > 0.0f && reached (pass.elapsedSeconds, barGateSeconds);

        if (! barPassed)
            return false;
    }

    return true;
}

ListeningEvaluation::Outcome ListeningEvaluation::withoutEstimates (const Pass& pass) noexcept
{
    Outcome outcome;

    // A re-prepare restarts the open cycle's analysis; a key it verified before stays verified,
    // and a tempo it published stays published, verified key or not. A cycle that never carried
    // signal has no tempo to keep: starting it cleared detectedBpm.
    if (pass.finalPass && ! pass.signalSeen)
    {
        outcome.finishes = true;
        outcome.finalKey = pass.keyVerified ? FinalKey::kept : FinalKey::withdrawn;
    }

    return outcome;
}

ListeningEvaluation::Outcome ListeningEvaluation::conclude (const Pass& pass, const KeyEstimate& key,
                                                            const TempoEstimate& tempo) noexcept
{
    const auto elapsed = pass.elapsedSeconds;
    Outcome outcome;
    outcome.estimated = true;
    outcome.key = key;
    outcome.tempo = tempo;

    const bool sameKey = key.key == previousKey && key.scale == previousScale;
    keyStableRun = key.confident ? (sameKey ? keyStableRun + 1 : 1) : 0;
    previousKey = key.key;
    previousScale = key.scale;

    if (tempo.bpm > 0.0f)
        tempoStableRun = previousBpm > 0.0f && std::abs (tempo.bpm - previousBpm) <= sameTempoBpm ? tempoStableRun + 1 : 1;
    else
        tempoStableRun = 0;

    previousBpm = tempo.bpm;

    outcome.keyStableCount = keyStableRun;
    outcome.tempoStableCount = tempoStableRun;
    outcome.tempoSteady = tempoStableRun >= steadyEvaluations;
    outcome.state = keyStableRun >= steadyEvaluations ? keySteady : estimating;

    if (! pass.finalPass && ! reached (elapsed, earliestDecisionSeconds))
        return outcome;

    // A final pass may stand in for the missing second steady evaluation when it has enough
    // frames and a clear winner.
    const bool steadyEnough = keyStableRun >= 2
                              || (pass.finalPass && pass.framesAvailable >= 24 && key.keyScore >= 0.8f
                                  && key.keyMargin >= 0.1f);
    // Strong enough to verify: clear of the relative key by the scores, of the parallel mode and
    // the key a fifth below by the chroma itself.
    const bool strong = key.confident && key.keyScore >= 0.7f && key.spectralScore >= 0.7f
                        && key.spectralRelativeMargin >= 0.035f
                        && (key.keyScore >= 0.88f || key.relativeMargin >= 0.16f) && key.separatedFromRivals
                        && steadyEnough;
    strongRun = strong ? (sameKey ? strongRun + 1 : 1) : 0;

    auto verified = pass.keyVerified;

    if (! pass.wholeFileMode && ! verified && strong && strongRun >= steadyEvaluations
        && reached (elapsed, key.keyScore >= 0.94f ? 6.0f : 12.0f))
    {
        outcome.verifiedEarly = true;
        verified = true;
    }

    if (! pass.finalPass)
    {
        bool finishNow;

        if (pass.wholeFileMode)
            finishNow = false;
        else if (tempo.rhythmic)
            finishNow = reached (elapsed, outcome.tempoSteady ? listeningSeconds : unsteadyTempoListeningSeconds);
        else if (verified)
            finishNow = reached (elapsed, listeningSeconds);
        else
            finishNow = reached (elapsed, listeningSeconds)
                        || (strong && (key.keyScore >= 0.94f || reached (elapsed, 12.0f)));

        if (! finishNow)
            return outcome;
    }

    outcome.finishes = true;

    // A confident key whose relative major or minor could not be ruled out is handed on as a
    // proposal only.
    outcome.relativeUnresolved = ! verified && ! strong && key.confident
                                 && (key.spectralScore < 0.7f || key.spectralRelativeMargin < 0.035f
                                     || (key.keyScore < 0.88f && key.relativeMargin < 0.18f));

    if (outcome.relativeUnresolved)
        outcome.finalKey = FinalKey::proposed;
    else if (! verified)
        outcome.finalKey = strong ? FinalKey::verified : FinalKey::proposed;

    const bool fourBeatsHeard = tempo.bpm * elapsed / 60.0f >= 4.0f;
    outcome.finalTempo = tempo.bpm > 0.0f && (outcome.tempoSteady || (pass.finalPass && tempo.score >= 0.65f && fourBeatsHeard));
    return outcome;
}
