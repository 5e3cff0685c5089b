#include "analysis/PitchFrameAnalysis.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace
{
    using TestSignals::pitchFrame;
    using TestSignals::semitonesAbove;

    constexpr double a4 = 440.0;

    /** A pitch-frame analysis with what it has gathered in view, fed whole frames. */
    struct Frames
    {
        std::unique_ptr<PitchFrameAnalysis> analysis = std::make_unique<PitchFrameAnalysis>();
        int currentNote = -1;   // as the analyser publishes it: the last accepted frame's

        /** Analyses 4096 samples at 12 kHz, oldest first. */
        void analyse (const std::vector<float>& samples)
        {
            const auto note = analysis->analysePitchFrame (samples.data(), 0);

            if (note >= 0)
                currentNote = note;
        }

        KeyEstimator::Evidence evidence() const { return analysis->getEvidence (false); }
        int note (int entry) const               { return evidence().noteRing[entry]; }
        bool stable (int entry) const            { return evidence().stableRing[entry]; }
        float chroma (int entry, int pitchClass) const { return evidence().chromaRing[entry][pitchClass]; }
        uint64_t stableNotes (int pitchClass) const    { return evidence().stableNoteHistogram[pitchClass]; }
        double chromaASum (int pitchClass) const       { return evidence().chromaASums[pitchClass]; }
        double chromaBSum (int pitchClass) const       { return evidence().chromaBSums[pitchClass]; }
    };
}

TEST (PitchFrameAnalysis, SteadyToneGivesItsNoteAndOneStableRun)
{
    struct Case { double frequency; float tuning; };
    const Case cases[] = { { a4, 0.0f }, { 452.0, 0.4f } };   // 452 Hz is +47 cents: tuning held at 0.4

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        Frames a;
        const auto frame = pitchFrame ({ { c.frequency, 0.5 } });

        for (int i = 0; i < 5; ++i)
        {
            a.analyse (frame);
            EXPECT_EQ (a.note (i), 9);
            EXPECT_EQ (a.stable (i), i >= 2) << "stable from the third frame";
        }

        EXPECT_NEAR (a.analysis->getTuning(), c.tuning, 0.01f);
        EXPECT_EQ (a.currentNote, 9);
        EXPECT_EQ (a.stableNotes (9), 1u) << "a run counts once";
        EXPECT_EQ (a.evidence().monoFrames, 5u);
        EXPECT_EQ (a.evidence().chromaFrames, 5u);
        EXPECT_EQ (a.evidence().framesAvailable, 5);
        EXPECT_GT (a.chroma (0, 9), 0.95f);
        EXPECT_NEAR (a.chromaASum (9), 5.0 * a.chroma (0, 9), 1.0e-5);
    }
}

TEST (PitchFrameAnalysis, FramesWithoutAMonoNote)
{
    constexpr int strongestBin = -2;

    std::vector<float> noise (4096);
    juce::Random random (5);

    for (auto& x : noise)
        x = 0.3f * (random.nextFloat() - 0.5f);

    const auto c4 = semitonesAbove (a4, -9.0);

    const struct
    {
        const char* name;
        std::vector<float> samples;
        bool counted;
        int currentNote;   // strongestBin: the strongest chroma bin of the frame
    } cases[] {
        // Its period is shorter than the shortest lag; the detector settles on 600 Hz, where no
        // spectral peak lies to serve as the fundamental.
        { "a 1200-Hz sine", pitchFrame ({ { 1200.0, 0.5 } }), true, 2 },
        // The upper note is no harmonic of the lower, and their common fundamental two octaves
        // down has no spectral peak.
        { "two equal notes a major third apart", pitchFrame ({ { c4, 0.3 }, { semitonesAbove (c4, 4.0), 0.3 } }), true, strongestBin },
        { "white noise: its strongest peaks hold too little of the spectrum", noise, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Frames a;
        a.analyse (c.samples);

        EXPECT_EQ (a.evidence().chromaFrames, c.counted ? 1u : 0u);
        EXPECT_EQ (a.evidence().framesAvailable, c.counted ? 1 : 0);
        EXPECT_EQ (a.evidence().monoFrames, 0u);
        EXPECT_EQ (a.analysis->getLastNote(), -1);

        if (c.counted)
        {
            EXPECT_EQ (a.note (0), -1);
        }

        if (c.currentNote == strongestBin)
        {
            int strongest = 0;

            for (int k = 1; k < 12; ++k)
                if (a.chroma (0, k) > a.chroma (0, strongest))
                    strongest = k;

            EXPECT_TRUE (strongest == 0 || strongest == 4) << strongest;
            EXPECT_EQ (a.currentNote, strongest);
        }
        else
        {
            EXPECT_EQ (a.currentNote, c.currentNote);
        }
    }
}

// A peak on the 2nd to 8th harmonic of a strong peak more than 10 semitones below it counts
// 0.65 in the chroma. Read in the spectral chroma, which no fundamental emphasis reshapes: the
// upper bin against the lower, for equal partials, is the weight, give or take the window's
// scalloping of peaks between bins.
TEST (PitchFrameAnalysis, HarmonicsOfAStrongLowerPeakWeighLess)
{
    const struct
    {
        const char* name;
        double lower, upper, lowerAmplitude;
        float weight;
    } cases[] {
        { "3rd harmonic, 19 semitones up", 110.0, 330.0, 0.4, 0.65f },
        { "6th harmonic", 110.0, 660.0, 0.4, 0.65f },
        { "a fifth up: not more than 10 semitones away", 220.0, 330.0, 0.4, 1.0f },
        { "9th harmonic: beyond the 8th", 110.0, 990.0, 0.4, 1.0f },
        { "between harmonics", 110.0, semitonesAbove (a4, -6.0), 0.4, 1.0f },
        { "a lower peak below 0.08 of the strongest", 110.0, 330.0, 0.024, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Frames a;
        a.analyse (pitchFrame ({ { c.lower, c.lowerAmplitude }, { c.upper, 0.4 } }));

        const auto pitchClassOf = [] (double hz) { return ((int) std::lround (12.0 * std::log2 (hz / a4)) + 69) % 12; };
        const auto lowerBin = a.chromaBSum (pitchClassOf (c.lower));
        const auto upperBin = a.chromaBSum (pitchClassOf (c.upper));

        // Each partial enters by the root of its strength relative to the strongest.
        const auto weight = upperBin / lowerBin * std::sqrt (c.lowerAmplitude / 0.4);
        EXPECT_NEAR (weight, c.weight, 0.1) << lowerBin << " " << upperBin;
    }
}

TEST (PitchFrameAnalysis, MajorTriadChromaPeaksOnItsThreeNotes)
{
    Frames a;
    const auto c4 = semitonesAbove (a4, -9.0);
    const auto triad = pitchFrame ({ { c4, 0.3 }, { semitonesAbove (c4, 4.0), 0.3 }, { semitonesAbove (c4, 7.0), 0.3 } });

    for (int i = 0; i < 3; ++i)
        a.analyse (triad);

    for (const auto* name : { "chromaA", "chromaB" })
    {
        SCOPED_TRACE (name);
        std::array<int, 12> order;
        std::iota (order.begin(), order.end(), 0);
        const auto sum = [&] (int pc) { return name[6] == 'A' ? a.chromaASum (pc) : a.chromaBSum (pc); };
        std::sort (order.begin(), order.end(), [&] (int x, int y) { return sum (x) > sum (y); });
        std::sort (order.begin(), order.begin() + 3);
        EXPECT_EQ (std::vector<int> (order.begin(), order.begin() + 3), (std::vector<int> { 0, 4, 7 }));
        EXPECT_NEAR (sum (0) + sum (4) + sum (7), 3.0, 0.05);
    }
}

TEST (PitchFrameAnalysis, TuningFollowsADetunedVoice)
{
    for (const auto detune : { 0.25, -0.3, 0.1 })
    {
        SCOPED_TRACE (detune);
        Frames a;
        const auto f0 = semitonesAbove (220.0, detune);
        a.analyse (pitchFrame ({ { f0, 0.4 }, { 2.0 * f0, 0.25 }, { 4.0 * f0, 0.15 } }));

        EXPECT_NEAR (a.analysis->getTuning(), detune, 0.02);
        EXPECT_EQ (a.note (0), 9);
    }
}

TEST (PitchFrameAnalysis, FramesWithoutANoteBreakTheRun)
{
    Frames a;
    const auto tone = pitchFrame ({ { a4, 0.5 } });
    const std::vector<float> silence (4096, 0.0f);

    for (int i = 0; i < 4; ++i)
        a.analyse (tone);

    a.analyse (pitchFrame ({ { 1200.0, 0.5 } }));   // counted, no note
    EXPECT_EQ (a.analysis->getLastNote(), -1);
    EXPECT_EQ (a.analysis->getNoteRunLength(), 0);
    EXPECT_FALSE (a.stable (4));

    for (int i = 0; i < 3; ++i)
        a.analyse (tone);

    EXPECT_EQ (a.stableNotes (9), 2u);

    const auto frames = a.evidence().chromaFrames;
    const auto note = a.currentNote;
    a.analyse (silence);                             // rejected: too quiet
    EXPECT_EQ (a.evidence().chromaFrames, frames) << "a rejected frame adds no evidence";
    EXPECT_EQ (a.currentNote, note);
    EXPECT_EQ (a.analysis->getNoteRunLength(), 0);

    for (int i = 0; i < 3; ++i)
        a.analyse (tone);

    EXPECT_EQ (a.stableNotes (9), 3u);
    EXPECT_EQ (a.evidence().monoFrames, 10u);
}
