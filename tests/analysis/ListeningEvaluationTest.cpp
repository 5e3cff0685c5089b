/*
 * Drives the listening analyser's evaluation step through ListeningAnalyzerProbe and checks what
 * it publishes in the analyser's atomic fields. In most tests each test supplies the key and tempo
 * estimates through a callback; the last test uses the real key and tempo estimators. Listener
 * wraps one analyser with cycle 3 marked analysed and runs one evaluation per call. listen() steps
 * simulated time in 10 ms blocks and evaluates every 50th block, recording when verification and
 * finishing first appear. Tests then read the listening state, stable counts, detected BPM, the
 * verified key, scale and cycle, and the finished and verified events.
 */
#include <gtest/gtest.h>

#include "ListeningAnalyzerProbe.h"
#include "OnsetRing.h"
#include "support/RealtimeMonitor.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace
{
    using Probe = ListeningAnalyzerProbe;

    /** One listening cycle's evaluations over estimates given here, decided and published as
        the analyser does it; its cycle 3 is open and analysed. */
    struct Listener
    {
        // The analyser lives on the heap so that fields stays a valid reference for the Listener's
        // whole life; the unique_ptr also makes Listener non-copyable, so no copy can hold a
        // reference into another Listener's analyser.
        std::unique_ptr<ListeningAnalyzer> analyser = std::make_unique<ListeningAnalyzer>();
        ListeningAnalyzer& fields = *analyser;
        // The initialiser follows Pass's declaration order. evaluate() overwrites elapsedSeconds
        // and finalPass on every call, and tests set wholeFileMode, signalSeen and framesAvailable
        // directly before evaluating.
        ListeningEvaluation::Pass pass { false, true, 0.0f, 100, false };
        // Counts how often the estimate callback actually ran; the cycle and signal tests expect
        // zero when the analyser skips estimation.
        int estimates = 0;
        // Runs inside the estimate callback, so a test can change the analyser's state while an
        // evaluation is in progress, between its checks and its publishing.
        std::function<void()> duringEstimates;

        // Only analysedCycle is set here; tests that need the open cycle to differ write
        // listenCycle themselves.
        Listener() { Probe::analysedCycle (fields) = 3; }

        /** The host's bar length when the cycle started. */
        void setBarGate (float seconds) { Probe::evaluation (fields).reset (seconds); }

        // Each call is one evaluation pass at the given time. The callback captures key and tempo
        // by reference, which is sound only because Probe::evaluate is expected to call it before
        // returning. make_pair returns copies, so the analyser never holds onto the caller's
        // objects.
        void evaluate (float elapsedSeconds, const KeyEstimate& key, const TempoEstimate& tempo, bool finalPass = false)
        {
            pass.elapsedSeconds = elapsedSeconds;
            pass.finalPass = finalPass;

            Probe::evaluate (fields, pass, [&]
            {
                ++estimates;

                if (duringEstimates)
                    duringEstimates();

                return std::make_pair (key, tempo);
            });
        }

        // All three conditions must hold: listenCycle 2, state 3 and the finished event. A state
        // of 3 left behind while the cycle number moved on does not count as finished.
        bool finished() const { return fields.listenCycle.load() == 2 && fields.listeningState.load() == 3 && fields.finishedEvent.load(); }
        // Compares the cycle tag stored with the last verification against 2, the value
        // listenCycle takes once a cycle finishes.
        bool verified() const { return fields.verifiedCycle.load() == 2; }
    };

    // Sets every field, so each variant below can weaken exactly one property. The defaults give
    // key 0, scale 0 and a score of 0.95, high enough to count as strong by score alone, as the
    // margin test shows with 0.88.
    KeyEstimate strongKey (float keyScore = 0.95f, int key = 0, int scale = 0)
    {
        KeyEstimate k;
        k.key = key;
        k.scale = scale;
        k.keyScore = keyScore;
        k.keyMargin = 0.2f;
        k.relativeMargin = 0.3f;
        k.spectralScore = 0.9f;
        k.spectralRelativeMargin = 0.1f;
        k.chromaContrast = 1.0f;
        k.monoCoverage = 0.3f;
        k.monoNoteCount = 5;
        k.confident = true;
        k.separatedFromRivals = true;
        return k;
    }

    /** Strong by every score, but its chroma does not tell it from a close rival (a minor
        progression read as its parallel major, say). */
    KeyEstimate rivalNotRuledOut (float keyScore = 0.95f)
    {
        // Only separation is removed; the scores stay at strong levels, so any failure to verify
        // comes from that flag alone.
        auto k = strongKey (keyScore);
        k.separatedFromRivals = false;
        return k;
    }

    /** Confident, but the spectral check cannot tell it from its relative key. */
    KeyEstimate relativePair()
    {
        // The spectral score drops from 0.9 to 0.6. The "relative pair left open" case expects
        // relativeUnresolved set and no verification.
        auto k = strongKey (0.85f);
        k.spectralScore = 0.6f;
        return k;
    }

    /** Confident, clear of its relative key, but never strong. */
    KeyEstimate plainKey()
    {
        // Key 7 keeps its proposal distinguishable from the default key 0. The cycle test expects
        // verifiedKey 7 published even though the key is never verified.
        auto k = strongKey (0.66f, 7);
        k.relativeMargin = 0.3f;
        return k;
    }

    // Only scores and mono fields are set, with high coverage from a single note; every other
    // field keeps KeyEstimate's defaults. The drone case expects verifiedKey -1 at the finish.
    KeyEstimate drone()
    {
        KeyEstimate k;
        k.keyScore = 0.9f;
        k.keyMargin = 0.2f;
        k.monoCoverage = 0.9f;
        k.monoNoteCount = 1;
        return k;
    }

    KeyEstimate unsure()
    {
        // Marked not confident. The pass-by-pass test expects this to drop keyStableCount to 0 and
        // the state back to 1.
        auto k = strongKey (0.5f, 4);
        k.confident = false;
        return k;
    }

    // Brace-initialises TempoEstimate in declaration order: bpm, score, then two flags. noBeat
    // value-initialises everything, so its bpm and score are zero.
    TempoEstimate beat (float bpm = 120.0f, float score = 0.8f) { return { bpm, score, true, false }; }
    const TempoEstimate noBeat {};

    // Marks a time never reached. It is assigned and compared as the same constant, so exact
    // equality tests are reliable.
    constexpr float unset = -1.0f;

    struct CycleOutcome
    {
        // Times at which verification and finishing were first seen, or unset if they never
        // happened.
        float verifiedAt = unset, finishedAt = unset;
    };

    /** Feeds 10-ms signal blocks and evaluates every 50th, as the block analysis does, until the
        cycle finishes or 40 s have passed. */
    CycleOutcome listen (Listener& listener, const std::function<KeyEstimate (float)>& keyAt,
                         const std::function<TempoEstimate (int)>& tempoAt)
    {
        CycleOutcome outcome;
        float elapsed = 0.0f;

        // 4000 blocks of 0.01 s cap the run at 40 s, with evaluations at 0.5, 1.0, 1.5 s and so
        // on. The key callback receives elapsed time, and the tempo callback receives the
        // evaluation index: block 50 passes index 0, block 100 passes index 1. The float sum
        // drifts from exact hundredths, so key switches use thresholds like 5.99 and times are
        // compared within 0.005.
        for (int block = 1, evaluation = 0; block <= 4000 && ! listener.finished(); ++block)
        {
            elapsed += 0.01f;

            if (block % 50 != 0)
                continue;

            listener.evaluate (elapsed, keyAt (elapsed), tempoAt (evaluation++));

            // Only the first pass that shows a verification is recorded; later passes leave
            // verifiedAt unchanged.
            if (outcome.verifiedAt == unset && listener.verified())
                outcome.verifiedAt = elapsed;

            // The loop ends on the same condition, so this records the first finishing pass.
            if (listener.finished())
                outcome.finishedAt = elapsed;
        }

        return outcome;
    }
}

TEST (ListeningEvaluation, CyclesVerifyAndFinishAtTheirTime)
{
    const auto steady = [] (int) { return beat(); };
    // Alternates 120 and 100 BPM by pass index, so consecutive tempos are always 20 BPM apart and
    // never count as steady.
    const auto unsteady = [] (int pass) { return beat (pass % 2 == 0 ? 120.0f : 100.0f); };
    const auto silent = [] (int) { return noBeat; };

    // Each row gives the expected first verification and finish times (or unset), whether the
    // relative pair is left open, and the key expected in verifiedKey at the end.
    const struct
    {
        const char* name;
        std::function<KeyEstimate (float)> keyAt;
        std::function<TempoEstimate (int)> tempoAt;
        float verifiedAt, finishedAt;
        bool relativeUnresolved;
        int32_t verifiedKey;
    } cases[] {
        { "steady beat, strong key: verified at 6 s, finished at 32 s",
          [] (float) { return strongKey(); }, steady, 6.0f, 32.0f, false, 0 },
        { "beat never steady: listening goes on to 34 s",
          [] (float) { return strongKey(); }, unsteady, 6.0f, 34.0f, false, 0 },
        { "no beat, very strong key: finished and verified at 4 s",
          [] (float) { return strongKey(); }, silent, 4.0f, 4.0f, false, 0 },
        { "no beat, strong key from 6 s: verified early at 12 s, finished at 32 s",
          [] (float e) { return e < 5.99f ? unsure() : strongKey (0.9f); }, silent, 12.0f, 32.0f, false, 0 },
        { "no beat, key first strong at 12 s: finished there, verified",
          [] (float e) { return e < 11.99f ? relativePair() : strongKey (0.9f); }, silent, 12.0f, 12.0f, false, 0 },
        { "no beat, never strong: finished unverified at 32 s",
          [] (float) { return plainKey(); }, silent, unset, 32.0f, false, 7 },
        { "very strong scores, rival not ruled out: listens on to 32 s, proposed, not verified",
          [] (float) { return rivalNotRuledOut(); }, silent, unset, 32.0f, false, 0 },
        { "rival ruled out only from 14 s on: verified then, steady beat finishes at 32 s",
          [] (float e) { return e < 13.99f ? rivalNotRuledOut (0.9f) : strongKey (0.9f); }, steady, 15.0f, 32.0f, false, 0 },
        { "relative pair left open: proposed, flagged, not verified",
          [] (float) { return relativePair(); }, silent, unset, 32.0f, true, 0 },
        { "drone: no key at the finish",
          [] (float) { return drone(); }, silent, unset, 32.0f, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Listener listener;
        const auto outcome = listen (listener, c.keyAt, c.tempoAt);

        EXPECT_NEAR (outcome.verifiedAt, c.verifiedAt, 0.005f);
        EXPECT_NEAR (outcome.finishedAt, c.finishedAt, 0.005f);
        // The verified event must be set exactly when a verification time is expected.
        EXPECT_EQ (listener.fields.verifiedEvent.load(), c.verifiedAt != unset);
        EXPECT_EQ (listener.fields.relativeUnresolved.load(), c.relativeUnresolved);
        EXPECT_EQ (listener.fields.verifiedKey.load(), c.verifiedKey);

        // An unverified cycle must also leave the verification tag at its initial 0.
        if (c.verifiedAt == unset)
        {
            EXPECT_EQ (listener.fields.verifiedCycle.load(), 0);
        }
    }
}

TEST (ListeningEvaluation, WholeFileCycleWaitsForTheFinalPass)
{
    Listener listener;
    // In whole-file mode, listen() runs the full 40 s without finishing even with a strong key and
    // a steady beat, yet the state and BPM are still published along the way.
    listener.pass.wholeFileMode = true;
    const auto outcome = listen (listener, [] (float) { return strongKey(); }, [] (int) { return beat(); });

    EXPECT_EQ (outcome.finishedAt, unset);
    EXPECT_EQ (outcome.verifiedAt, unset) << "a whole file is never verified early";
    EXPECT_EQ (listener.fields.listeningState.load(), ListeningEvaluation::keySteady);
    EXPECT_EQ (listener.fields.detectedBpm.load(), 120.0f);

    // Only an explicit final pass ends the whole-file cycle, and it verifies the key.
    listener.evaluate (40.0f, strongKey(), beat(), true);

    EXPECT_TRUE (listener.finished());
    EXPECT_TRUE (listener.verified());
    EXPECT_TRUE (listener.fields.verifiedEvent.load());
}

TEST (ListeningEvaluation, FinalPassVerifiesAnUnsteadyKeyOnlyOnClearEvidence)
{
    // Sits exactly on the limits: score 0.85 (at least 0.8 is needed) and margin 0.1 (at least 0.1
    // is needed).
    const auto clear = []
    {
        auto k = strongKey (0.85f);
        k.keyMargin = 0.1f;
        return k;
    };

    // Each row moves one quantity just past its limit: 23 frames against 24, margin 0.09, score
    // 0.79, or a rival not separated.
    const struct { const char* name; KeyEstimate key; int framesAvailable; bool verified; } cases[] {
        { "24 frames, clear winner", clear(), 24, true },
        { "23 frames", clear(), 23, false },
        { "margin below 0.1", [&] { auto k = clear(); k.keyMargin = 0.09f; return k; }(), 100, false },
        { "score below 0.8", [&] { auto k = clear(); k.keyScore = 0.79f; return k; }(), 100, false },
        { "rival not ruled out", [&] { auto k = clear(); k.separatedFromRivals = false; return k; }(), 100, false },
    };

    // The same limits must hold in live mode and in whole-file mode.
    for (bool wholeFile : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (wholeFile ? ", whole file" : ", live"));
            Listener listener;
            listener.pass.wholeFileMode = wholeFile;
            listener.pass.framesAvailable = c.framesAvailable;
            // A single final pass at 20 s gives the key no chance to become steady, so only the
            // clear-evidence rule can verify it.
            listener.evaluate (20.0f, c.key, noBeat, true);

            EXPECT_TRUE (listener.finished());
            EXPECT_EQ (listener.verified(), c.verified);
            EXPECT_EQ (listener.fields.verifiedEvent.load(), c.verified);
            EXPECT_EQ (listener.fields.verifiedKey.load(), 0) << "verified or not, the proposal is published";
        }
    }
}

// The relative margin that makes a key strong (0.16) is lower than the one that clears a
// non-strong key of being an undecided relative pair (0.18).
TEST (ListeningEvaluation, RelativeMarginLimitsForStrengthAndForARelativePair)
{
    // Returns the largest float below x, so each limit is tested exactly at its value and one step
    // under it.
    const auto below = [] (float x) { return std::nextafter (x, 0.0f); };

    const struct
    {
        const char* name;
        float keyScore, relativeMargin, keyMargin;
        bool verified, relativeUnresolved;
    } cases[] {
        { "margin 0.16: strong", 0.85f, 0.16f, 0.2f, true, false },
        { "margin just below 0.16: a relative pair", 0.85f, below (0.16f), 0.2f, false, true },
        { "score 0.88 needs no relative margin", 0.88f, 0.01f, 0.2f, true, false },
        // Not strong for another reason (a final pass whose winner is not clear enough to stand
        // in for steadiness): the pair limit alone decides.
        { "margin 0.17, not strong: still a relative pair", 0.85f, 0.17f, 0.09f, false, true },
        { "margin just below 0.18, not strong: a relative pair", 0.85f, below (0.18f), 0.09f, false, true },
        { "margin 0.18, not strong: a plain proposal", 0.85f, 0.18f, 0.09f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Key 4 with scale 1 differs from both defaults, so the test can see that both values are
        // published.
        auto key = strongKey (c.keyScore, 4, 1);
        key.relativeMargin = c.relativeMargin;
        key.keyMargin = c.keyMargin;

        Listener listener;
        // One final pass: verification then depends on strength alone, since no steadiness could
        // build up.
        listener.evaluate (20.0f, key, noBeat, true);

        EXPECT_TRUE (listener.finished());
        EXPECT_EQ (listener.verified(), c.verified);
        EXPECT_EQ (listener.fields.relativeUnresolved.load(), c.relativeUnresolved);
        EXPECT_EQ (listener.fields.verifiedKey.load(), 4);
        EXPECT_EQ (listener.fields.verifiedScale.load(), 1);
    }
}

TEST (ListeningEvaluation, PassByPass)
{
    // The first four members are inputs to one pass; the rest are the values expected right after
    // it.
    struct Step
    {
        float elapsed;
        KeyEstimate key;
        TempoEstimate tempo;
        bool finalPass;
        // outputs after the pass
        int32_t state, keyStableCount, tempoStableCount;
        float detectedBpm;
        bool finished;
    };

    // Both are confident at 0.75, below the strong scores, so they become steady (state 2 at three
    // stable passes) without finishing. They differ in key and scale, so switching from a to b
    // restarts the count at 1.
    const KeyEstimate a = strongKey (0.75f, 2, 1), b = strongKey (0.75f, 5, 0);

    const struct { const char* name; float barGate; std::vector<Step> steps; } cases[] {
        { "key steadiness drives the listening state", 0.0f, {
              { 0.5f, a, noBeat, false, 0, 0, 0, 0, false },      // before 1.5 s nothing is published
              { 1.5f, a, noBeat, false, 1, 1, 0, 0, false },
              { 2.0f, a, noBeat, false, 1, 2, 0, 0, false },
              { 2.5f, a, noBeat, false, 2, 3, 0, 0, false },
              { 3.0f, b, noBeat, false, 1, 1, 0, 0, false },
              { 3.5f, b, noBeat, false, 1, 2, 0, 0, false },
              { 3.99f, b, noBeat, false, 2, 3, 0, 0, false },
              { 4.0f, unsure(), noBeat, false, 1, 0, 0, 0, false },
          } },
        { "a tempo is published once steady for three passes", 0.0f, {
              { 1.5f, unsure(), beat (120.0f), false, 1, 0, 1, 0, false },
              { 2.0f, unsure(), beat (121.25f), false, 1, 0, 2, 0, false },
              { 2.5f, unsure(), beat (120.0f), false, 1, 0, 3, 120, false },
              { 3.0f, unsure(), beat (121.3f), false, 1, 0, 1, 120, false },   // more than 1.25 BPM away
              { 3.5f, unsure(), noBeat, false, 1, 0, 0, 120, false },
              { 4.0f, unsure(), beat (90.0f), false, 1, 0, 1, 120, false },
          } },
        { "a host bar of 1.33 s lets estimates start sooner", 1.33f, {
              { 1.0f, a, noBeat, false, 0, 0, 0, 0, false },
              { 1.33f, a, noBeat, false, 1, 1, 0, 0, false },
          } },
        { "a host bar longer than 1.5 s does not", 1.6f, {
              { 1.0f, a, noBeat, false, 0, 0, 0, 0, false },
              { 1.4999989f, a, noBeat, false, 1, 1, 0, 0, false },  // a hair below 1.5 s still counts
          } },
        { "nothing is decided before 4 s", 0.0f, {
              { 1.5f, strongKey(), noBeat, false, 1, 1, 0, 0, false },
              { 2.0f, strongKey(), noBeat, false, 1, 2, 0, 0, false },
              { 3.5f, strongKey(), noBeat, false, 2, 3, 0, 0, false },
              { 3.99966f, strongKey(), noBeat, false, 3, 4, 0, 0, true },  // a hair below 4 s still counts
          } },
        { "a final pass takes an unsteady tempo once four beats were heard", 0.0f, {
              { 2.0f, unsure(), beat (120.0f, 0.7f), true, 3, 0, 1, 120, true },
          } },
        { "but not before", 0.0f, {
              { 1.99f, unsure(), beat (120.0f, 0.7f), true, 3, 0, 1, 0, true },
          } },
        { "nor a weak one", 0.0f, {
              { 10.0f, unsure(), beat (120.0f, 0.64f), true, 3, 0, 1, 0, true },
          } },
        { "a final pass finishes before 1.5 s too", 0.0f, {
              { 0.6f, unsure(), noBeat, true, 3, 0, 0, 0, true },
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Listener listener;
        // A gate of 0 keeps the default 1.5 s start; a gate of 1.33 moves the first estimate to
        // 1.33 s.
        listener.setBarGate (c.barGate);

        for (const auto& step : c.steps)
        {
            // std::to_string prints six decimals, so 1.4999989 appears in the trace as 1.499999.
            SCOPED_TRACE ("at " + std::to_string (step.elapsed) + " s");
            listener.evaluate (step.elapsed, step.key, step.tempo, step.finalPass);

            EXPECT_EQ (listener.fields.listeningState.load(), step.state);
            EXPECT_EQ (listener.fields.keyStableCount.load(), step.keyStableCount);
            EXPECT_EQ (listener.fields.tempoStableCount.load(), step.tempoStableCount);
            EXPECT_EQ (listener.fields.detectedBpm.load(), step.detectedBpm);
            EXPECT_EQ (listener.finished(), step.finished);
        }
    }
}

TEST (ListeningEvaluation, CandidatesArePublishedFromTheEstimates)
{
    Listener listener;
    // relativePair keeps the key from being verified, so the test sees candidate fields published
    // on a plain pass at 2 s. The tempo's two flags are both set, yet hostAssisted must stay
    // false.
    auto key = relativePair();
    key.key = 10;
    key.scale = 1;
    key.monoCoverage = 0.4f;
    key.monoNoteCount = 4;
    listener.evaluate (2.0f, key, { 97.5f, 0.42f, true, true });

    // Each published value must equal the estimate exactly, so the test compares floats with
    // EXPECT_EQ.
    const auto& f = listener.fields;
    EXPECT_EQ (f.candidateKey.load(), 10);
    EXPECT_EQ (f.candidateScale.load(), 1);
    EXPECT_EQ (f.keyScore.load(), key.keyScore);
    EXPECT_EQ (f.keyMargin.load(), key.keyMargin);
    EXPECT_EQ (f.spectralScore.load(), key.spectralScore);
    EXPECT_EQ (f.spectralRelativeMargin.load(), key.spectralRelativeMargin);
    EXPECT_EQ (f.monoCoverage.load(), 0.4f);
    EXPECT_EQ (f.monoNoteCount.load(), 4);
    EXPECT_EQ (f.tempoEstimate.load(), 97.5f);
    EXPECT_EQ (f.tempoScore.load(), 0.42f);
    EXPECT_FALSE (f.hostAssisted.load()) << "not before the tempo is steady";
}

TEST (ListeningEvaluation, PassesOfAnotherCycleOrWithoutSignal)
{
    // Cycles 4 and 5 differ from the analysed cycle 3. In no row does the estimate callback run; a
    // final pass without signal still finishes the cycle, and listenCycle becomes 2.
    const struct
    {
        const char* name;
        int64_t listenCycle;
        bool signalSeen, finalPass;
        int64_t verifiedCycleBefore;
        float bpmBefore;
        // after
        int64_t listenCycleAfter, verifiedCycle;
        float detectedBpm;
        bool estimated;
    } cases[] {
        { "cycle stopped meanwhile", 4, true, true, 0, 0, 4, 0, 0, false },
        { "cycle restarted meanwhile", 5, true, true, 0, 0, 5, 0, 0, false },
        { "no signal yet", 3, false, false, 0, 0, 3, 0, 0, false },
        { "final pass without signal", 3, false, true, 0, 0, 2, 0, 0, false },
        { "final pass without signal clears an older cycle's tag", 3, false, true, 8, 0, 2, 0, 0, false },
        // After a re-prepare the open cycle's analysis restarts; its verified key and its tempo
        // must survive, and the tempo does so whether or not the key was verified.
        { "final pass without signal keeps this cycle's verification and tempo", 3, false, true, 2, 96, 2, 2, 96, false },
        { "final pass without signal keeps this cycle's tempo unverified", 3, false, true, 0, 96, 2, 0, 96, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Listener listener;
        listener.fields.listenCycle = c.listenCycle;
        listener.fields.verifiedCycle = c.verifiedCycleBefore;
        listener.fields.detectedBpm = c.bpmBefore;
        // Sentinels: verifiedKey 5 must survive every row, and relativeUnresolved is cleared only
        // when the pass finishes the cycle.
        listener.fields.verifiedKey = 5;
        listener.fields.relativeUnresolved = true;
        listener.pass.signalSeen = c.signalSeen;
        listener.evaluate (0.0f, strongKey(), beat(), c.finalPass);

        // Rows that finish are exactly those whose cycle ends at 2; they expect state 3, the
        // finished event, and relativeUnresolved cleared.
        const bool finished = c.listenCycleAfter == 2;
        EXPECT_EQ (listener.estimates, c.estimated ? 1 : 0);
        EXPECT_EQ (listener.fields.listenCycle.load(), c.listenCycleAfter);
        // The verification tag survives only when it was already 2; a tag of 8 is cleared to 0.
        EXPECT_EQ (listener.fields.verifiedCycle.load(), c.verifiedCycle);
        EXPECT_EQ (listener.fields.detectedBpm.load(), c.detectedBpm);
        EXPECT_EQ (listener.fields.listeningState.load(), finished ? 3 : 0);
        EXPECT_EQ (listener.fields.finishedEvent.load(), finished);
        EXPECT_EQ (listener.fields.relativeUnresolved.load(), ! finished);
        EXPECT_EQ (listener.fields.verifiedKey.load(), 5) << "no key is written without signal";
    }
}

TEST (ListeningEvaluation, StopOrRestartDuringAnEvaluationLeavesTheNewCycleAlone)
{
    const struct { const char* name; int64_t newCycle; float elapsed; bool finalPass; } cases[] {
        { "stopped during a final pass", 4, 10.0f, true },
        { "restarted during a final pass", 5, 10.0f, true },
        { "stopped during a pass that would verify early and finish", 4, 32.0f, false },
        { "restarted during a pass that would verify early and finish", 5, 32.0f, false },
    };

    // A steady key, then three strong passes, so that the next pass verifies.
    const auto prepare = [] (Listener& listener)
    {
        for (float e : { 1.5f, 2.0f, 2.5f })
            listener.evaluate (e, relativePair(), noBeat);

        for (float e : { 4.0f, 4.5f, 5.0f })
            listener.evaluate (e, strongKey (0.9f), noBeat);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            // Shows that this same pass finishes and verifies when nothing interferes, so any
            // difference below comes from the cycle change alone.
            Listener undisturbed;
            prepare (undisturbed);
            ASSERT_FALSE (undisturbed.finished());
            undisturbed.evaluate (c.elapsed, strongKey (0.9f), noBeat, c.finalPass);
            ASSERT_TRUE (undisturbed.finished() && undisturbed.verified());
        }

        Listener listener;
        prepare (listener);
        // Writes the new cycle after the analyser has begun this pass, but before it publishes the
        // results.
        listener.duringEstimates = [&] { listener.fields.listenCycle = c.newCycle; };
        listener.evaluate (c.elapsed, strongKey (0.9f), noBeat, c.finalPass);

        EXPECT_EQ (listener.fields.listenCycle.load(), c.newCycle);
        EXPECT_NE (listener.fields.listeningState.load(), ListeningEvaluation::finished);
        EXPECT_FALSE (listener.fields.finishedEvent.load());
        // Any verification written belongs to the old cycle's tag, never to the new cycle's.
        EXPECT_NE (listener.fields.verifiedCycle.load(), ListeningAnalyzer::tagOf (c.newCycle))
            << "a verification made for the old cycle carries the old tag";
    }
}

TEST (ListeningEvaluation, AFullEvaluationAllocatesAndLocksNothing)
{
    // Full histories: 1024 pitch frames and 32 s of onsets, as late in a long cycle.
    auto chromaRing = std::make_unique<float[][12]> (KeyEstimator::historyFrames);
    std::array<int32_t, KeyEstimator::historyFrames> noteRing {};
    std::array<bool, KeyEstimator::historyFrames> stableRing {};
    std::array<double, 12> sums {};
    std::array<uint64_t, 12> histogram {};

    for (size_t i = 0; i < (size_t) KeyEstimator::historyFrames; ++i)
    {
        auto* chroma = chromaRing[i];
        std::fill (chroma, chroma + 12, 0.01f);
        // Each frame has one loud bin, cycling through bins 0, 4 and 7 over a 0.01 floor. The same
        // three bins dominate sums, and the expected candidate key is 0.
        chroma[i % 3 == 0 ? 0 : (i % 3 == 1 ? 4 : 7)] = 0.89f;
        noteRing[i] = (int32_t) (i % 5);
        stableRing[i] = i % 2 == 0;
    }

    sums.fill (100.0);
    sums[0] = sums[4] = sums[7] = 500.0;
    const KeyEstimator::Evidence evidence { chromaRing.get(), noteRing.data(), stableRing.data(), 17,
                                            KeyEstimator::historyFrames, sums.data(), sums.data(), 1500, 900,
                                            histogram.data(), false };

    auto onsets = std::make_unique<OnsetRing>();
    // At 120 BPM the pulse period is 6000/120 = 50 frames. 4000 frames are pushed, and the ring
    // keeps only its last historyFrames.
    onsets->addPulse (120.0f, 4000);

    auto estimator = std::make_unique<TempoEstimator>();
    Listener listener;
    listener.pass.framesAvailable = KeyEstimator::historyFrames;

    // Counts the allocations and locks made while this scope is open, that is, during the three
    // evaluations.
    RealtimeMonitor::Scope monitor;

    for (float elapsed : { 20.0f, 20.5f, 21.0f })
    {
        listener.pass.elapsedSeconds = elapsed;
        // Three passes at 20, 20.5 and 21 s, each running both estimators over the full histories
        // inside the callback.
        Probe::evaluate (listener.fields, listener.pass, [&]
        {
            const auto key = KeyEstimator::estimateKey (evidence, 0, listener.pass.framesAvailable);
            const auto tempo = estimator->estimateTempo (onsets->history(), 0.0f);
            return std::make_pair (key, tempo);
        });
    }

    // Zero allocations and zero locks are required; the two result checks confirm the estimators
    // actually ran on the histories above.
    EXPECT_EQ (monitor.allocations(), 0);
    EXPECT_EQ (monitor.locks(), 0);
    EXPECT_EQ (listener.fields.candidateKey.load(), 0);
    EXPECT_NEAR (listener.fields.detectedBpm.load(), 120.0f, 0.5f);
}
