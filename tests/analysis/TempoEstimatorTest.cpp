/*
 * Tests TempoEstimator on onset histories built with OnsetRing: steady and accented pulses, short
 * or uneven histories and sparse clicks. Results are checked through the flux estimate, the
 * combined estimate and the diagnostics. The estimate helper runs estimateFluxTempo and then
 * estimateTempo on one fresh estimator over the same history and host tempo, and reads the
 * diagnostics after both calls. The static helpers interpolateLag, intervalAgreement and arbitrate
 * are driven directly with hand-built inputs. The last test keeps one estimator across several
 * histories to check that its scratch curve is rebuilt each time.
 */
#include <gtest/gtest.h>

#include "OnsetRing.h"

#include <memory>

namespace
{
    // Gathers both estimates and three diagnostics copied out of the estimator, so each test gets
    // everything it checks from one call.
    struct Estimates
    {
        TempoEstimate flux, tempo;
        int32_t attackCount;
        float rawTempo, rawTempoScore;
    };

    /** The flux estimate, and the whole estimate with its diagnostics; -7 for a diagnostic it
        did not get as far as. */
    Estimates estimate (const OnsetRing& ring, float hostBpm = 0.0f)
    {
        // A new estimator per call, so no state from an earlier case reaches the next one.
        auto estimator = std::make_unique<TempoEstimator>();
        Estimates result;
        // Both estimates read the same history and host tempo, so a test can compare the flux
        // tempo with the final result, which may keep it or replace it.
        result.flux = estimator->estimateFluxTempo (ring.history(), hostBpm);
        result.tempo = estimator->estimateTempo (ring.history(), hostBpm);

        const auto& diagnostics = estimator->getDiagnostics();
        // value_or turns an empty optional into the -7 sentinel; under 1.5 s of history
        // ShortHistoriesNeedRegularAttacks expects exactly that.
        result.attackCount = diagnostics.attackCount.value_or (-7);
        result.rawTempo = diagnostics.rawTempo.value_or (-7.0f);
        result.rawTempoScore = diagnostics.rawTempoScore.value_or (-7.0f);
        return result;
    }

    // A history of `frames` frames carrying evenly spaced beats at bpm, built by
    // OnsetRing::addPulse.
    std::unique_ptr<OnsetRing> pulse (float bpm, int frames)
    {
        auto ring = std::make_unique<OnsetRing>();
        ring->addPulse (bpm, frames);
        return ring;
    }

    /** Beats at 120 BPM whose every other beat is weaker: a half-time pulse with off-beats. */
    std::unique_ptr<OnsetRing> accented (float offBeat, OnsetFrame channelGains)
    {
        auto ring = std::make_unique<OnsetRing>();
        // Fills the whole history. The lambda gives each beat its strength: 1 on even beats and
        // offBeat on odd ones. channelGains sets how strongly each of the four onset channels
        // carries the beats.
        ring->addPulse (120.0f, TempoEstimator::historyFrames,
                        [offBeat] (int beat) { return beat % 2 == 0 ? 1.0f : offBeat; }, channelGains);
        return ring;
    }

    // allChannels drives all four onset channels; fluxOnly sets only the third gain.
    constexpr OnsetFrame allChannels { 1, 1, 1, 1 }, fluxOnly { 0, 0, 1, 0 };
}

TEST (TempoEstimator, SteadyPulseGivesItsTempo)
{
    // 40 s of beats: the ring has wrapped and holds the last 32 s.
    for (float bpm : { 90.0f, 120.0f, 150.0f })
    {
        SCOPED_TRACE (bpm);
        const auto result = estimate (*pulse (bpm, 4000));

        // At 100 frames a second, 4000 frames are 40 s, and the ring keeps the last 32 s of them.
        EXPECT_NEAR (result.tempo.bpm, bpm, 0.5f);
        EXPECT_TRUE (result.tempo.rhythmic);
        EXPECT_FALSE (result.tempo.hostAssisted);
        EXPECT_GT (result.tempo.score, 0.5f);
        EXPECT_EQ (result.tempo.bpm, result.flux.bpm) << "the onset estimator agrees, so the flux tempo stands";
        // When nothing changes the tempo after estimation, the diagnostics report the same tempo
        // and score as the result.
        EXPECT_EQ (result.rawTempo, result.tempo.bpm);
        EXPECT_EQ (result.rawTempoScore, result.tempo.score);
        // 32 s at bpm hold 32 * bpm / 60 attacks: 48 at 90, 64 at 120 and 80 at 150, give or take
        // one.
        EXPECT_NEAR (result.attackCount, 32.0f * bpm / 60.0f, 1.0f);
    }
}

// At 100 frames a second, 149 frames are just under 1.5 s and 299 just under 3 s. Below 3 s the
// flux estimate gives nothing, but the onset estimator can still give a tempo.
TEST (TempoEstimator, ShortHistoriesNeedRegularAttacks)
{
    {
        SCOPED_TRACE ("under 1.5 s: nothing, and no diagnostics");
        const auto result = estimate (*pulse (120.0f, 149));
        EXPECT_EQ (result.tempo.bpm, 0.0f);
        EXPECT_EQ (result.tempo.score, 0.0f);
        EXPECT_FALSE (result.tempo.rhythmic);
        // -7 is the estimate helper's sentinel, so these diagnostics were never filled.
        EXPECT_EQ (result.attackCount, -7);
        EXPECT_EQ (result.rawTempo, -7.0f);
    }
    {
        SCOPED_TRACE ("under 3 s, regular beats: the onset estimator alone");
        const auto result = estimate (*pulse (120.0f, 299));
        // The flux tempo is 0, so arbitration has only the onset candidate to take.
        EXPECT_EQ (result.flux.bpm, 0.0f);
        EXPECT_EQ (result.tempo.bpm, 120.0f);
        EXPECT_TRUE (result.tempo.rhythmic);
    }
    {
        SCOPED_TRACE ("under 3 s, uneven beats: no tempo");
        OnsetRing ring;
        int beat = 0;

        // Attacks land at frames 0, 40, 101, 146, 216 and 254; the final 0 interval means "fill up
        // to 299".
        for (int interval : { 40, 61, 45, 70, 38, 0 })
        {
            // For the 0 interval the loop pushes 299 - beat frames (299 - 254 = 45), so the ring
            // ends at exactly 299 frames, which the ASSERT checks.
            for (int i = 0; i < (interval > 0 ? interval : 299 - beat); ++i)
                ring.push (i == 0 ? OnsetFrame { 1, 1, 1, 1 } : OnsetFrame {});

            beat += interval;
        }

        ASSERT_EQ (ring.framesAvailable, 299);
        const auto result = estimate (ring);
        // At least four attacks are found, so the missing tempo comes from how uneven they are,
        // not from how few.
        EXPECT_GE (result.attackCount, 4);
        EXPECT_EQ (result.tempo.bpm, 0.0f);
        EXPECT_FALSE (result.tempo.rhythmic);
    }
}

TEST (TempoEstimator, AttacksTooFarApartToScoreGiveNoTempo)
{
    // Isolated clicks 2.5 s apart: no tempo between 40 and 240 BPM scores above 0.
    OnsetRing ring;

    // One attack every 250 frames, starting at frame 10: frames 10, 260, … up to 1760, which is
    // eight attacks in 2000 frames. That is 24 BPM, below the 40 to 240 range.
    for (int i = 0; i < 2000; ++i)
        ring.push (i % 250 == 10 ? OnsetFrame { 1, 1, 1, 1 } : OnsetFrame {});

    const auto result = estimate (ring);

    EXPECT_EQ (result.attackCount, 8);
    EXPECT_EQ (result.tempo.bpm, 0.0f);
    EXPECT_EQ (result.tempo.score, 0.0f);
    EXPECT_FALSE (result.tempo.rhythmic);
    // rawTempo and its score come back as 0, not as the -7 sentinel: the estimator scored lags and
    // found nothing above 0.
    EXPECT_EQ (result.rawTempo, 0.0f);
    EXPECT_EQ (result.rawTempoScore, 0.0f);
}

TEST (TempoEstimator, OctaveChoices)
{
    // Each case gives the ring, the host tempo (0 for none), and the expected flux and final tempi
    // with their host flags.
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<OnsetRing>()> ring;
        float hostBpm, fluxBpm;
        bool fluxHostAssisted;
        float bpm;
        bool hostAssisted;
    } cases[] {
        // The flux prior prefers 90 to 180, but the onsets are confidently twice that.
        { "fast pulse: the onset candidate doubles the flux tempo",
          [] { return pulse (180.0f, 4000); }, 0, 90, false, 180, false },
        // Off-beats at a quarter strength: the flux hears 60, the onsets hear 120.
        { "weak off-beats: the onset candidate doubles the flux tempo",
          [] { return accented (0.25f, allChannels); }, 0, 60, false, 120, false },
        { "weak off-beats: a host at 120 decides the flux tempo, which then stands",
          [] { return accented (0.25f, allChannels); }, 120, 120, true, 120, true },
        { "weak off-beats: a host at the flux's own tempo changes nothing",
          [] { return accented (0.25f, fluxOnly); }, 60, 60, false, 60, false },
        { "fainter off-beats: too far below the best peak for the host to pick them",
          [] { return accented (0.1f, fluxOnly); }, 120, 60, false, 60, false },
        { "off-beats at 0.3: the flux hears 120, a host at 60 halves it",
          [] { return accented (0.3f, fluxOnly); }, 60, 60, true, 60, true },
        { "off-beats at 0.3 without a host",
          [] { return accented (0.3f, fluxOnly); }, 0, 120, false, 120, false },
        // A host at a fast pulse's tempo lets the flux take the beat over the half time that its
        // prior prefers; the beat's peak lies at 205.9.
        { "pulse at 205: a host at 205 decides the flux tempo, which then stands",
          [] { return pulse (205.0f, 4000); }, 205, 205.9f, true, 205.9f, true },
        { "pulse at 205 without a host: the onset candidate doubles the flux tempo",
          [] { return pulse (205.0f, 4000); }, 0, 102.5f, false, 205.9f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // c.ring() builds a new ring for each case, and the estimate helper builds a new
        // estimator.
        const auto result = estimate (*c.ring(), c.hostBpm);

        EXPECT_NEAR (result.flux.bpm, c.fluxBpm, 0.5f);
        EXPECT_EQ (result.flux.hostAssisted, c.fluxHostAssisted);
        EXPECT_NEAR (result.tempo.bpm, c.bpm, 1.0f);
        EXPECT_EQ (result.tempo.hostAssisted, c.hostAssisted);
        EXPECT_TRUE (result.tempo.rhythmic);
        // rawTempo follows the final tempo even when an octave choice has changed it from the flux
        // tempo.
        EXPECT_EQ (result.rawTempo, result.tempo.bpm);
    }
}

// Only lags from 10 to 450 are interpolated; lags outside that range and non-finite lags return 0.
// The curve has curveSize + 1 entries, so a lag just under 451 can still read its right-hand
// neighbour.
TEST (TempoEstimator, InterpolateLagStaysInsideTheCurve)
{
    std::vector<float> curve (TempoEstimator::curveSize + 1);

    // A repeating ramp 0, 1/7, …, 6/7: neighbouring values differ, and every seventh step drops
    // back to 0.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = (float) (i % 7) / 7.0f;

    const auto at = [&curve] (float lag) { return TempoEstimator::interpolateLag (curve.data(), TempoEstimator::curveSize, lag); };

    // 9.99 lies just below the lowest lag read and 451 just above the highest, so both give 0.
    EXPECT_EQ (at (9.99f), 0.0f);
    EXPECT_EQ (at (451.0f), 0.0f);
    EXPECT_EQ (at (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (at (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ (at (10.0f), curve[10]);
    EXPECT_FLOAT_EQ (at (450.0f), curve[450]);
    EXPECT_GE (at (450.9f), 0.0f);   // reads up to curve[451], never past it

    // A drop from 1 to 0 overshoots to -0.064 just past its foot; that is clamped.
    std::vector<float> step (TempoEstimator::curveSize + 1, 0.0f);
    // Ones up to index 100 and zeros from 101, so the foot of the drop sits at lag 101.
    std::fill (step.begin(), step.begin() + 101, 1.0f);
    EXPECT_EQ (TempoEstimator::interpolateLag (step.data(), TempoEstimator::curveSize, 101.2f), 0.0f);
}

TEST (TempoEstimator, IntervalAgreementMatchesWholeBeatsAndRoundsTiesToEven)
{
    const int steady[] { 0, 50, 100, 150 };
    // Onsets 50 frames apart against a 50-frame beat: each interval is exactly one beat, so
    // agreement is 1.
    EXPECT_FLOAT_EQ (TempoEstimator::intervalAgreement (steady, 4, 50.0f), 1.0f);
    // Against a 25-frame beat each interval spans two beats, and the result is halved: a matched
    // interval scores 1 divided by its beat count.
    EXPECT_FLOAT_EQ (TempoEstimator::intervalAgreement (steady, 4, 25.0f), 0.5f);   // two beats per interval

    // Intervals outside 20..200 frames do not count.
    const int sparse[] { 0, 19, 220 };
    // The intervals are 19 and 201 frames, both outside the range, so nothing counts and the
    // result is 0.
    EXPECT_EQ (TempoEstimator::intervalAgreement (sparse, 3, 50.0f), 0.0f);

    // 100 frames at a 40-frame beat is 2.5 beats: the tie goes to 2.
    const int tie[] { 0, 100 };
    const auto z = 0.5f / 0.09f;
    // The interval is off by half a beat against a spread of 0.09, so z is about 5.6 and
    // exp(-15.4) / 2 is about 1e-7.
    EXPECT_FLOAT_EQ (TempoEstimator::intervalAgreement (tie, 2, 40.0f), std::exp (-0.5f * z * z) / 2.0f);
}

TEST (TempoEstimator, FluxTempoStandsWhenTheOnsetsGiveFewerThanFourAttacks)
{
    // A flux pulse at 120 BPM that is high for 70 % of each beat: its rises stand 0.65
    // standard deviations above the mean, enough for a flux peak (0.5) but not for an attack (0.8).
    OnsetRing ring;

    // High for 35 of every 50 frames; 50 frames make one beat at 120 BPM.
    for (int i = 0; i < 3000; ++i)
        ring.push ({ 0.0f, 0.0f, i % 50 < 35 ? 1.0f : 0.0f, 0.0f });

    const auto result = estimate (ring);

    // No attack reaches the threshold, so the onset estimator offers no candidate and the flux
    // estimate passes through unchanged, score included.
    EXPECT_EQ (result.attackCount, 0);
    EXPECT_NEAR (result.flux.bpm, 120.0f, 0.5f);
    EXPECT_EQ (result.tempo.bpm, result.flux.bpm);
    EXPECT_EQ (result.tempo.score, result.flux.score);
    EXPECT_TRUE (result.tempo.rhythmic);
}

TEST (TempoEstimator, ArbitrationKeepsTheFluxTempoUnlessAConfidentCandidateIsAnOctaveAway)
{
    // The braced order is bpm, score, rhythmic, hostAssisted, matching the four fields compared
    // below.
    const TempoEstimate flux60 { 60.0f, 0.4f, true, false }, flux120 { 120.0f, 0.4f, true, false };
    // `none` is a default estimate and stands for no tempo.
    const TempoEstimate hostDecided { 120.0f, 0.3f, true, true }, none {};
    const auto candidate = [] (float bpm, float score) { return TempoEstimate { bpm, score, true, false }; };

    // From this table: a candidate replaces the flux tempo only if it is near twice or half of it
    // (a ratio of 2.05 passes, 2.07 fails), scores above 0.5 (0.6 wins, 0.5 does not), and the
    // host did not decide the flux tempo. With no flux tempo, the candidate stands.
    const struct { const char* name; TempoEstimate flux, candidate, expected; } cases[] {
        { "candidate at twice the flux, score 0.6", flux60, candidate (120.0f, 0.6f), candidate (120.0f, 0.6f) },
        { "candidate at twice the flux, score 0.5", flux60, candidate (120.0f, 0.5f), flux60 },
        { "candidate at half the flux", flux120, candidate (60.0f, 0.6f), candidate (60.0f, 0.6f) },
        { "candidate 2.05 times the flux", flux60, candidate (123.0f, 0.9f), candidate (123.0f, 0.9f) },
        { "candidate 2.07 times the flux", flux60, candidate (124.2f, 0.9f), flux60 },
        { "candidate no octave away", flux60, candidate (90.0f, 0.9f), flux60 },
        { "a flux tempo the host decided, against half of it", hostDecided, candidate (60.0f, 0.9f), hostDecided },
        { "a flux tempo the host decided, against twice it", hostDecided, candidate (240.0f, 0.9f), hostDecided },
        { "no flux tempo: the candidate", none, candidate (97.0f, 0.3f), candidate (97.0f, 0.3f) },
        { "neither", none, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = TempoEstimator::arbitrate (c.flux, c.candidate);

        EXPECT_EQ (result.bpm, c.expected.bpm);
        EXPECT_EQ (result.score, c.expected.score);
        EXPECT_EQ (result.rhythmic, c.expected.rhythmic);
        EXPECT_EQ (result.hostAssisted, c.expected.hostAssisted);
    }
}

// Also when the same estimator has just correlated a full history: its scratch curve must not
// keep the long lags of that estimate.
TEST (TempoEstimator, LagsOfTheWholeHistoryOrLongerCorrelateToZero)
{
    // One estimator for all three histories, the full one first, so long lags left over from it
    // would show up in the shorter curves that follow.
    auto estimator = std::make_unique<TempoEstimator>();

    // Beats every 30 frames (200 BPM): enough attacks for the onset estimator to correlate.
    for (const int frames : { TempoEstimator::historyFrames, 150, 300 })
    {
        SCOPED_TRACE (frames);
        auto ring = std::make_unique<OnsetRing>();
        ring->addPulse (200.0f, frames);
        estimator->estimateTempo (ring->history(), 0.0f);
        ASSERT_GE (estimator->getDiagnostics().attackCount.value_or (0), 4);

        const auto& curve = estimator->combinedCurve();
        // 30 frames per beat at 100 frames a second is 200 BPM, so lag 30 holds the beat.
        EXPECT_GT (curve[30], 0.5f) << "the beat lag";

        // A lag of `frames` or more has no pair of frames inside the history, so every such entry
        // up to curveSize must be exactly 0.
        for (int lag = frames; lag <= TempoEstimator::curveSize; ++lag)
            ASSERT_EQ (curve[(size_t) lag], 0.0f) << "lag " << lag;
    }

    // After the 300-frame history, lag 299 still pairs the first frame with the last one.
    EXPECT_GT (estimator->combinedCurve()[299], 0.0f) << "a long lag inside the history counts";
}
