#include "ListeningAnalyzerProbe.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
    using Probe = ListeningAnalyzerProbe;
    using TestSignals::pitchFrame;
    using TestSignals::semitonesAbove;

    constexpr double a4 = 440.0;
}

TEST (PitchFrameAnalysis, SteadyToneGivesItsNoteAndOneStableRun)
{
    struct Case { double frequency; float tuning; };
    const Case cases[] = { { a4, 0.0f }, { 452.0, 0.4f } };   // 452 Hz is +47 cents: tuning held at 0.4

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        auto a = Probe::makeStopped();
        const auto frame = pitchFrame ({ { c.frequency, 0.5 } });

        for (int i = 0; i < 5; ++i)
        {
            Probe::analysePitchFrame (*a, frame);
            EXPECT_EQ (Probe::note (*a, i), 9);
            EXPECT_EQ (Probe::stable (*a, i), i >= 2) << "stable from the third frame";
        }

        EXPECT_NEAR (Probe::lastTuning (*a), c.tuning, 0.01f);
        EXPECT_EQ (a->currentNote.load(), 9);
        EXPECT_EQ (Probe::stableNotes (*a, 9), 1u) << "a run counts once";
        EXPECT_EQ (Probe::monoFrames (*a), 5u);
        EXPECT_EQ (Probe::chromaFrames (*a), 5u);
        EXPECT_EQ (Probe::framesAvailable (*a), 5);
        EXPECT_GT (Probe::chromaEntry (*a, 0, 9), 0.95f);
        EXPECT_NEAR (Probe::chromaASums (*a)[9], 5.0 * Probe::chromaEntry (*a, 0, 9), 1.0e-5);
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
        auto a = Probe::makeStopped();
        Probe::analysePitchFrame (*a, c.samples);

        EXPECT_EQ (Probe::chromaFrames (*a), c.counted ? 1u : 0u);
        EXPECT_EQ (Probe::framesAvailable (*a), c.counted ? 1 : 0);
        EXPECT_EQ (Probe::monoFrames (*a), 0u);
        EXPECT_EQ (Probe::lastNote (*a), -1);

        if (c.counted)
        {
            EXPECT_EQ (Probe::note (*a, 0), -1);
        }

        if (c.currentNote == strongestBin)
        {
            int strongest = 0;

            for (int k = 1; k < 12; ++k)
                if (Probe::chromaEntry (*a, 0, k) > Probe::chromaEntry (*a, 0, strongest))
                    strongest = k;

            EXPECT_TRUE (strongest == 0 || strongest == 4) << strongest;
            EXPECT_EQ (a->currentNote.load(), strongest);
        }
        else
        {
            EXPECT_EQ (a->currentNote.load(), c.currentNote);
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
        auto a = Probe::makeStopped();
        Probe::analysePitchFrame (*a, pitchFrame ({ { c.lower, c.lowerAmplitude }, { c.upper, 0.4 } }));

        const auto pitchClassOf = [] (double hz) { return ((int) std::lround (12.0 * std::log2 (hz / a4)) + 69) % 12; };
        const auto lowerBin = Probe::chromaBSum (*a, pitchClassOf (c.lower));
        const auto upperBin = Probe::chromaBSum (*a, pitchClassOf (c.upper));

        // Each partial enters by the root of its strength relative to the strongest.
        const auto weight = upperBin / lowerBin * std::sqrt (c.lowerAmplitude / 0.4);
        EXPECT_NEAR (weight, c.weight, 0.1) << lowerBin << " " << upperBin;
    }
}

TEST (PitchFrameAnalysis, MajorTriadChromaPeaksOnItsThreeNotes)
{
    auto a = Probe::makeStopped();
    const auto c4 = semitonesAbove (a4, -9.0);
    const auto triad = pitchFrame ({ { c4, 0.3 }, { semitonesAbove (c4, 4.0), 0.3 }, { semitonesAbove (c4, 7.0), 0.3 } });

    for (int i = 0; i < 3; ++i)
        Probe::analysePitchFrame (*a, triad);

    for (const auto* name : { "chromaA", "chromaB" })
    {
        SCOPED_TRACE (name);
        std::array<int, 12> order;
        std::iota (order.begin(), order.end(), 0);
        const auto sum = [&] (int pc) { return name[6] == 'A' ? Probe::chromaASums (*a)[pc] : Probe::chromaBSum (*a, pc); };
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
        auto a = Probe::makeStopped();
        const auto f0 = semitonesAbove (220.0, detune);
        Probe::analysePitchFrame (*a, pitchFrame ({ { f0, 0.4 }, { 2.0 * f0, 0.25 }, { 4.0 * f0, 0.15 } }));

        EXPECT_NEAR (Probe::lastTuning (*a), detune, 0.02);
        EXPECT_EQ (Probe::note (*a, 0), 9);
    }
}

TEST (PitchFrameAnalysis, FramesWithoutANoteBreakTheRun)
{
    auto a = Probe::makeStopped();
    const auto tone = pitchFrame ({ { a4, 0.5 } });
    const std::vector<float> silence (4096, 0.0f);

    for (int i = 0; i < 4; ++i)
        Probe::analysePitchFrame (*a, tone);

    Probe::analysePitchFrame (*a, pitchFrame ({ { 1200.0, 0.5 } }));   // counted, no note
    EXPECT_EQ (Probe::lastNote (*a), -1);
    EXPECT_EQ (Probe::noteRunLength (*a), 0);
    EXPECT_FALSE (Probe::stable (*a, 4));

    for (int i = 0; i < 3; ++i)
        Probe::analysePitchFrame (*a, tone);

    EXPECT_EQ (Probe::stableNotes (*a, 9), 2u);

    const auto frames = Probe::chromaFrames (*a);
    const auto note = a->currentNote.load();
    Probe::analysePitchFrame (*a, silence);                             // rejected: too quiet
    EXPECT_EQ (Probe::chromaFrames (*a), frames) << "a rejected frame adds no evidence";
    EXPECT_EQ (a->currentNote.load(), note);
    EXPECT_EQ (Probe::noteRunLength (*a), 0);

    for (int i = 0; i < 3; ++i)
        Probe::analysePitchFrame (*a, tone);

    EXPECT_EQ (Probe::stableNotes (*a, 9), 3u);
    EXPECT_EQ (Probe::monoFrames (*a), 10u);
}
