/*
 * Tests KeyEstimator's key estimate, its rival and confidence checks and its spectral score, using
 * chroma built from the estimator's own key profiles. PitchFrames stands in for the analyser's
 * pitch-frame state: a ring of recent chroma frames with a note and a stability flag per frame,
 * plus running totals over the whole cycle. Its evidence() hands pointers into it to KeyEstimator.
 * estimate() runs estimateKey over a window of that ring and copies the published mean chroma.
 * keyChroma makes a chroma whose Pearson correlation with one key's profile is exactly 1, and
 * pearson recomputes correlations in double so that margins against the runner-up and the relative
 * key can be checked.
 */
#include <gtest/gtest.h>

#include "analysis/KeyEstimator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>

namespace
{
    using Chroma = KeyEstimator::ChromaVector;

    /** The analyser's pitch-frame history and cycle totals, filled frame by frame. */
    struct PitchFrames
    {
        // The last historyFrames chroma frames; writeIndex is the slot written next, so once the
        // ring is full it is also the oldest frame.
        float chromaRing[KeyEstimator::historyFrames][12] {};
        // Note of each frame, -1 for none; the constructor fills -1 so unwritten slots read as
        // having no note.
        std::array<int32_t, KeyEstimator::historyFrames> noteRing {};
        std::array<bool, KeyEstimator::historyFrames> stableRing {};
        int writeIndex = 0, framesAvailable = 0;
        // Whole-cycle totals that, unlike the ring, keep growing: A sums the frames' chroma, B
        // their spectral chroma.
        std::array<double, 12> chromaASums {}, chromaBSums {};
        // chromaFrames counts every frame added and monoFrames only those with a note; the
        // whole-file test expects the coverage to be monoFrames / chromaFrames.
        uint64_t chromaFrames = 0, monoFrames = 0;
        // Never filled by add; tests that need held notes in the totals set it directly.
        std::array<uint64_t, 12> stableNoteHistogram {};
        bool wholeFileMode = false;

        PitchFrames() { noteRing.fill (-1); }

        void add (const Chroma& chroma, int note = -1, bool stable = false)
        {
            addWithSpectralChroma (chroma, chroma, note, stable);
        }

        void addWithSpectralChroma (const Chroma& chroma, const Chroma& spectral, int note = -1, bool stable = false)
        {
            std::copy (chroma.begin(), chroma.end(), chromaRing[writeIndex]);
            noteRing[(size_t) writeIndex] = note;
            stableRing[(size_t) writeIndex] = stable;
            writeIndex = (writeIndex + 1) % KeyEstimator::historyFrames;
            // Capped at the ring size while the totals go on: after historyFrames + 500 adds,
            // framesAvailable is historyFrames and chromaFrames is historyFrames + 500.
            framesAvailable = std::min (framesAvailable + 1, KeyEstimator::historyFrames);

            for (size_t k = 0; k < 12; ++k)
            {
                chromaASums[k] += chroma[k];
                chromaBSums[k] += spectral[k];
            }

            ++chromaFrames;
            monoFrames += note >= 0 ? 1 : 0;
        }

        void add (int frames, const Chroma& chroma)
        {
            for (int i = 0; i < frames; ++i)
                add (chroma);
        }

        KeyEstimator::Evidence evidence() const
        {
            // The evidence points into this object's arrays, so it must not be used after the
            // PitchFrames is gone.
            return { chromaRing, noteRing.data(), stableRing.data(), writeIndex, framesAvailable,
                     chromaASums.data(), chromaBSums.data(), chromaFrames, monoFrames,
                     stableNoteHistogram.data(), wholeFileMode };
        }
    };

    struct Estimate
    {
        KeyEstimate key;
        Chroma published;
    };

    Estimate estimate (const PitchFrames& frames, int first = 0, int count = -1)
    {
        Estimate result;
        result.key = KeyEstimator::estimateKey (frames.evidence(), first, count < 0 ? frames.framesAvailable : count);

        // Without a published mean every bin is set to -1, a value these chroma never take, so a
        // test can see that nothing was published.
        if (result.key.meanChroma)
            result.published = *result.key.meanChroma;
        else
            result.published.fill (-1.0f);

        return result;
    }

    /** The profile of a key as a chroma that sums to 1. The profile alone is too flat to pass
        for a key, so it is lowered first; that keeps its correlation with the profile at 1. */
    Chroma keyChroma (int tonic, int scale)
    {
        // Pearson correlation is unchanged by subtracting a constant and dividing by a positive
        // total, so the lowered chroma still correlates 1 with its profile while summing to 1.
        constexpr float lowered = 2.0f;
        const auto* profile = KeyEstimator::keyProfiles[scale];
        const auto total = std::accumulate (profile, profile + 12, 0.0f) - 12 * lowered;
        Chroma chroma {};

        // Profile index k is the degree k semitones above the tonic: for tonic 9, the profile's
        // first value lands in bin 9 and its fourth value in bin 0.
        for (int k = 0; k < 12; ++k)
            chroma[(size_t) ((tonic + k) % 12)] = (profile[k] - lowered) / total;

        return chroma;
    }

    Chroma flatChroma()
    {
        Chroma chroma;
        chroma.fill (1.0f / 12.0f);
        return chroma;
    }

    /** Pearson correlation of a chroma read from the tonic up with a key profile, in double. */
    double pearson (const Chroma& chroma, int tonic, int scale)
    {
        const auto* profile = KeyEstimator::keyProfiles[scale];
        double chromaMean = 0, profileMean = 0;

        for (int k = 0; k < 12; ++k)
        {
            // Reads the chroma with the same rotation keyChroma wrote it with, so pearson
            // (keyChroma (t, s), t, s) is 1 up to rounding.
            chromaMean += chroma[(size_t) ((tonic + k) % 12)] / 12.0;
            profileMean += profile[k] / 12.0;
        }

        double products = 0, chromaPower = 0, profilePower = 0;

        for (int k = 0; k < 12; ++k)
        {
            const auto c = chroma[(size_t) ((tonic + k) % 12)] - chromaMean;
            const auto p = profile[k] - profileMean;
            products += c * p;
            chromaPower += c * c;
            profilePower += p * p;
        }

        return products / std::sqrt (chromaPower * profilePower);
    }

    Chroma mix (const Chroma& a, const Chroma& b, float weightOfB)
    {
        Chroma result;

        for (size_t k = 0; k < 12; ++k)
            result[k] = (1.0f - weightOfB) * a[k] + weightOfB * b[k];

        return result;
    }
}

// Windows of 0 to 5 frames all fall short of the six frames an estimate needs.
TEST (KeyEstimator, FewerThanSixFramesGiveNoProposalAndPublishNothing)
{
    PitchFrames frames;
    frames.add (5, keyChroma (0, 0));

    for (int count = 0; count <= 5; ++count)
    {
        const auto result = estimate (frames, 0, count);

        EXPECT_EQ (result.key.key, -1);
        EXPECT_EQ (result.key.scale, -1);
        EXPECT_EQ (result.key.keyScore, 0.0f);
        EXPECT_EQ (result.key.monoCoverage, 0.0f);
        EXPECT_FALSE (result.key.confident);
        EXPECT_EQ (result.published[0], -1.0f) << "count " << count;
    }
}

TEST (KeyEstimator, ChromaWithoutAClearKeyGivesNoProposal)
{
    // A fifth alone, C and G, names no key. With or without a faint E it still counts as
    // high-contrast chroma, while flat chroma does not.
    Chroma twoBins {};
    twoBins[0] = 0.6f;
    twoBins[7] = 0.4f;

    Chroma twoBinsAndDust = twoBins;
    twoBinsAndDust[0] = 0.55f;
    twoBinsAndDust[4] = 0.05f;   // not above 0.055: still only two bins count

    const struct { const char* name; Chroma chroma; bool highContrast; } cases[] {
        { "flat", flatChroma(), false },
        { "two bins", twoBins, true },
        { "two bins and a faint third", twoBinsAndDust, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PitchFrames frames;
        frames.add (10, c.chroma);
        const auto result = estimate (frames);

        EXPECT_EQ (result.key.key, -1);
        EXPECT_EQ (result.key.scale, -1);
        EXPECT_EQ (result.key.keyScore, 0.0f);
        EXPECT_FALSE (result.key.confident);
        EXPECT_EQ (result.key.chromaContrast >= 0.45f, c.highContrast) << result.key.chromaContrast;

        // With identical frames the published mean equals the input chroma, even when no key is
        // proposed.
        for (size_t k = 0; k < 12; ++k)
            EXPECT_NEAR (result.published[k], c.chroma[k], 1.0e-6f);
    }
}

TEST (KeyEstimator, FindsEachTonicAndModeWithScoresAgainstRunnerUpAndRelativeKey)
{
    for (int scale = 0; scale < 2; ++scale)
    {
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            SCOPED_TRACE (std::to_string (tonic) + (scale == 0 ? " major" : " minor"));
            const auto chroma = keyChroma (tonic, scale);
            PitchFrames frames;
            frames.add (8, chroma);
            const auto result = estimate (frames).key;

            ASSERT_EQ (result.key, tonic);
            ASSERT_EQ (result.scale, scale);
            EXPECT_NEAR (result.keyScore, 1.0f, 1.0e-5f);
            EXPECT_TRUE (result.confident);
            EXPECT_TRUE (result.separatedFromRivals);

            // Lower than any correlation, which lies in [-1, 1], so the first rival replaces it.
            double second = -2;

            // Best correlation among the 23 other keys; the winner scores 1, so keyMargin should
            // be 1 minus this.
            for (int t = 0; t < 12; ++t)
                for (int m = 0; m < 2; ++m)
                    if (t != tonic || m != scale)
                        second = std::max (second, pearson (chroma, t, m));

            // The relative key shares the key signature: A minor for C major, C major for A minor.
            const auto relativeTonic = scale == 0 ? (tonic + 9) % 12 : (tonic + 3) % 12;
            const auto relative = pearson (chroma, relativeTonic, 1 - scale);

            EXPECT_NEAR (result.keyMargin, 1.0 - second, 1.0e-5);
            EXPECT_NEAR (result.relativeMargin, 1.0 - relative, 1.0e-5);
            // add puts the same chroma into both totals, so the spectral score also reaches 1.
            EXPECT_NEAR (result.spectralScore, 1.0f, 1.0e-5f);
            EXPECT_NEAR (result.spectralRelativeMargin, 1.0 - relative, 1.0e-5);
        }
    }
}

TEST (KeyEstimator, ChromaMustTellAKeyFromItsParallelModeAndTheKeyAFifthBelow)
{
    // Sets bins given in semitones above the tonic on a key's profile chroma.
    const auto with = [] (int tonic, int scale, std::initializer_list<std::pair<int, float>> bins)
    {
        auto chroma = keyChroma (tonic, scale);

        // Semitones count from the tonic: for tonic 7, 11 is F# and 10 is F.
        for (const auto& [semitones, value] : bins)
            chroma[(size_t) ((tonic + semitones) % 12)] = value;

        return chroma;
    };

    const struct { const char* name; Chroma chroma; int key, scale; bool separated; } cases[] {
        { "C major as profiled", keyChroma (0, 0), 0, 0, true },
        { "A minor as profiled", keyChroma (9, 1), 9, 1, true },
        { "C minor chords read as C major: E weaker than Eb", with (0, 0, { { 4, 0.01f }, { 3, 0.04f } }), 0, 0, false },
        { "no third at all", with (0, 0, { { 4, 0.0f }, { 3, 0.0f } }), 0, 0, false },
        { "third 1.4 times the other", with (0, 0, { { 4, 0.014f }, { 3, 0.01f } }), 0, 0, false },
        { "third 1.6 times the other", with (0, 0, { { 4, 0.016f }, { 3, 0.01f } }), 0, 0, true },
        { "minor: major third outweighs the minor third", with (2, 1, { { 3, 0.02f }, { 4, 0.03f } }), 2, 1, false },
        { "C major melody read as G: F outweighs G's F#", with (7, 0, { { 11, 0.008f }, { 10, 0.05f } }), 7, 0, false },
        { "D minor melody read as A minor: Bb outweighs A minor's B", with (9, 1, { { 2, 0.014f }, { 1, 0.07f } }), 9, 1, false },
        { "seventh 1.6 times the lowered one", with (7, 0, { { 11, 0.016f }, { 10, 0.01f } }), 7, 0, true },
        // A key is not mistaken for its subdominant: the fourth against the raised fourth of the
        // key a fifth above is left to the profile margin.
        { "raised fourth outweighs the fourth", with (7, 0, { { 5, 0.02f }, { 6, 0.05f } }), 7, 0, true },
        { "no key", keyChroma (0, 0), -1, -1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyEstimator::separatesFromRivals (c.chroma, c.key, c.scale), c.separated) << c.name;
}

TEST (KeyEstimator, SpectralCheckUsesTheWholeCycleTotalsWhileListeningLive)
{
    // The recent history says C major; the spectral chroma of the whole cycle says A minor,
    // and more frames went into the totals than the history keeps.
    PitchFrames frames;

    // The ring holds only C major, but the B totals hold A minor from historyFrames + 500 frames,
    // more than the ring can keep; the spectral scores must follow the totals.
    for (int i = 0; i < KeyEstimator::historyFrames + 500; ++i)
        frames.addWithSpectralChroma (keyChroma (0, 0), keyChroma (9, 1));

    const auto result = estimate (frames).key;
    const auto spectralMean = keyChroma (9, 1);

    ASSERT_EQ (result.key, 0);
    ASSERT_EQ (result.scale, 0);
    EXPECT_NEAR (result.spectralScore, pearson (spectralMean, 0, 0), 1.0e-5);
    // The relative key of C major is A minor, whose correlation with the spectral mean is 1, so
    // the margin is the C major score minus 1.
    EXPECT_NEAR (result.spectralRelativeMargin, pearson (spectralMean, 0, 0) - 1.0, 1.0e-5);
    EXPECT_NEAR (KeyEstimator::spectralKeyScore (frames.evidence(), 9, 1), 1.0f, 1.0e-5f);

    PitchFrames empty;
    // With no frames all totals are zero, and the score must still be finite.
    EXPECT_TRUE (std::isfinite (KeyEstimator::spectralKeyScore (empty.evidence(), 0, 0)));
}

// In these cases coverage 0.8 with one or two held notes is a drone, while three notes or coverage
// 0.7 is not. A drone removes the key, scale and confidence but leaves the scores.
TEST (KeyEstimator, DroneRemovesTheKeyButKeepsTheScores)
{
    const struct { const char* name; int noteFrames; std::vector<int> stableNotes; bool drone; } cases[] {
        { "one held note, coverage 0.8", 8, { 0 }, true },
        { "two held notes", 10, { 0, 7 }, true },
        { "three held notes", 10, { 0, 4, 7 }, false },
        { "coverage 0.7", 7, { 0 }, false },
        { "notes never held", 10, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PitchFrames frames;

        for (int i = 0; i < 10; ++i)
        {
            const bool hasNote = i < c.noteFrames;
            // Frames cycle through the held notes; held is -1 when the case has none.
            const auto held = c.stableNotes.empty() ? -1 : c.stableNotes[(size_t) i % c.stableNotes.size()];
            // A frame with a note but no held note gets note 2 marked unstable, so "notes never
            // held" has coverage 1 but no held notes.
            frames.add (keyChroma (0, 0), hasNote ? (held >= 0 ? held : 2) : -1, hasNote && held >= 0);
        }

        const auto result = estimate (frames).key;

        EXPECT_FLOAT_EQ (result.monoCoverage, (float) c.noteFrames / 10.0f);
        EXPECT_EQ (result.monoNoteCount, (int) c.stableNotes.size());
        EXPECT_EQ (result.key, c.drone ? -1 : 0);
        EXPECT_EQ (result.scale, c.drone ? -1 : 0);
        EXPECT_EQ (result.confident, ! c.drone);
        EXPECT_EQ (result.separatedFromRivals, ! c.drone);
        EXPECT_NEAR (result.keyScore, 1.0f, 1.0e-5f);
        EXPECT_GT (result.keyMargin, 0.035f);
        EXPECT_GT (result.spectralScore, 0.9f);
    }
}

TEST (KeyEstimator, ConfidenceTestIncludesItsLimits)
{
    const auto below = [] (float x) { return std::nextafter (x, 0.0f); };

    // Both limits are inclusive: 0.62 with 0.035 passes, one float less in either fails, and a
    // drone fails even with high scores.
    const struct { float keyScore, keyMargin; bool drone, confident; } cases[] {
        { 0.62f, 0.035f, false, true },
        { below (0.62f), 0.035f, false, false },
        { 0.62f, below (0.035f), false, false },
        { 0.95f, 0.3f, true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KeyEstimator::isConfident (c.keyScore, c.keyMargin, c.drone), c.confident)
            << c.keyScore << " " << c.keyMargin << " " << c.drone;
}

TEST (KeyEstimator, EqualCorrelationsGoToTheEarlierKey)
{
    // A chroma that repeats every tritone correlates exactly as well with a key as with the
    // key six semitones up.
    Chroma chroma {};

    // Bins 0 and 6, 4 and 10, and 5 and 11 share values, so a six-semitone rotation leaves the
    // chroma unchanged; the values sum to 1.
    for (int k : { 0, 6 }) chroma[(size_t) k] = 0.22f;
    for (int k : { 4, 10 }) chroma[(size_t) k] = 0.16f;
    for (int k : { 5, 11 }) chroma[(size_t) k] = 0.12f;

    // The tie must go to the lower tonic both for the chroma as built and for one rotated by 3,
    // with a margin of exactly 0 and no confidence.
    for (int shift : { 0, 3 })
    {
        Chroma rotated {};

        for (int k = 0; k < 12; ++k)
            rotated[(size_t) ((k + shift) % 12)] = chroma[(size_t) k];

        PitchFrames frames;
        frames.add (6, rotated);
        const auto result = estimate (frames).key;

        ASSERT_GE (result.key, 0);
        EXPECT_LT (result.key, 6) << "shift " << shift;
        EXPECT_EQ (result.keyMargin, 0.0f);
        EXPECT_FALSE (result.confident);
    }
}

TEST (KeyEstimator, WholeFileModeJudgesTheWholeCycle)
{
    // 3000 frames in D major, then a history's worth in C major.
    auto frames = std::make_unique<PitchFrames>();
    // The 3000 D major frames stay only in the totals once the C major frames fill the history.
    frames->add (3000, keyChroma (2, 0));
    frames->add (KeyEstimator::historyFrames, keyChroma (0, 0));

    // Live mode reads only the ring, which holds C major.
    const auto live = estimate (*frames).key;
    EXPECT_EQ (live.key, 0);
    EXPECT_EQ (live.scale, 0);

    frames->wholeFileMode = true;
    const auto wholeFile = estimate (*frames);
    EXPECT_EQ (wholeFile.key.key, 2);
    EXPECT_EQ (wholeFile.key.scale, 0);

    // Whole-file mode publishes the totals' mean. The C frames' share of it is the history's size
    // over 3000 plus that size, written here as 1024/4024.
    const auto expectedMean = mix (keyChroma (2, 0), keyChroma (0, 0), 1024.0f / 4024.0f);

    for (size_t k = 0; k < 12; ++k)
        EXPECT_NEAR (wholeFile.published[k], expectedMean[k], 1.0e-6f);

    EXPECT_EQ (estimate (*frames, 0, 5).key.key, -1) << "six frames must still be in the history";
}

TEST (KeyEstimator, WholeFileModeTakesMonoEvidenceFromTheCycleTotals)
{
    PitchFrames frames;
    frames.add (20, keyChroma (0, 0));   // the history itself carries no notes
    frames.wholeFileMode = true;

    // Coverage and held notes come from the totals here: coverage is monoFrames over the 20 chroma
    // frames. So 16 gives 0.8, a drone with one held note, and 15 gives 0.75, which is not a
    // drone.
    const struct { uint64_t monoFrames; std::vector<int> heldNotes; bool drone; } cases[] {
        { 16, { 0 }, true },
        { 16, { 0, 4, 7 }, false },
        { 15, { 0 }, false },
    };

    for (const auto& c : cases)
    {
        frames.monoFrames = c.monoFrames;
        // Reset for each case; each listed note then gets a count of 3, which is enough for it to
        // count as held.
        frames.stableNoteHistogram.fill (0);

        for (auto note : c.heldNotes)
            frames.stableNoteHistogram[(size_t) note] = 3;

        const auto result = estimate (frames).key;

        EXPECT_FLOAT_EQ (result.monoCoverage, (float) c.monoFrames / 20.0f);
        EXPECT_EQ (result.monoNoteCount, (int) c.heldNotes.size());
        EXPECT_EQ (result.key, c.drone ? -1 : 0);
    }
}
