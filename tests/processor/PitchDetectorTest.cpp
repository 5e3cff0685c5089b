/*
 * Checks PitchDetector, which resamples its input to 12000 samples per second and reports a
 * frequency and a confidence. Both stay 0 until the first analysis, after 768 resampled samples,
 * and analyses follow every 128 more. SineFeed drives one detector with a sine, sets its lag range
 * before reset, and counts analyses by watching resampledCount. The tests cover the lag range as a
 * voice range, octave jumps, silence, non-finite samples, reset, unusable rates and lags, and
 * real-time behaviour.
 */
#include <gtest/gtest.h>

#include "processor/PitchDetector.h"
#include "support/RealtimeMonitor.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    struct Reading
    {
        float frequency, confidence;
    };

    /** Drives a detector with a sine and collects the reading of every analysis. */
    class SineFeed
    {
    public:
        explicit SineFeed (double rateToUse, bool female = false) : rate (rateToUse)
        {
            // Lags are in resampled samples, so a lag L is 12000 / L Hz. That makes 12..239 about
            // 50 to 1000 Hz and 8..150 80 to 1500 Hz. The lags are set before reset, which keeps
            // them.
            detector.minLag = female ? 8 : 12;
            detector.maxLag = female ? 150 : 239;
            detector.reset (rate);
        }

        /** Pushes the tone until the given number of further analyses ran. */
        std::vector<Reading> analyses (double frequency, int count, float amplitude = 0.5f)
        {
            std::vector<Reading> readings;

            // Readings are taken right after the sample that finished each analysis, until count
            // of them are collected.
            while ((int) readings.size() < count)
                if (push (nextSample (frequency, amplitude)))
                    readings.push_back ({ detector.frequencyHz(), detector.confidence() });

            return readings;
        }

        /** True when the sample completed an analysis. */
        bool push (float sample)
        {
            const auto before = detector.resampledCount();
            detector.pushSample (sample);
            const auto after = detector.resampledCount();
            // Dividing both counts by 128 catches a crossing even when one input sample adds
            // several resampled ones, as at 8000 Hz, where each adds 1.5 on average.
            return after >= 768 && after / 128 != before / 128;
        }

        float nextSample (double frequency, float amplitude)
        {
            const auto value = amplitude * (float) std::sin (phase);
            // Wrapping the phase keeps sin accurate over long runs.
            phase = std::fmod (phase + 2.0 * M_PI * frequency / rate, 2.0 * M_PI);
            return value;
        }

        double rate;
        double phase = 0.0;
        PitchDetector detector;
    };
}

class PitchDetectorAtRate : public testing::TestWithParam<double> {};

TEST_P (PitchDetectorAtRate, ReadsASteadySineFromTheFirstAnalysisAfter768ResampledSamples)
{
    SineFeed feed (GetParam());

    while (feed.detector.resampledCount() < 768)
    {
        // Nothing is reported before the first analysis.
        ASSERT_EQ (feed.detector.frequencyHz(), 0.0f);
        ASSERT_EQ (feed.detector.confidence(), 0.0f);
        feed.push (feed.nextSample (220.0, 0.5f));
    }

    EXPECT_NEAR (feed.detector.frequencyHz(), 220.0f, 0.5f);
    EXPECT_GT (feed.detector.confidence(), 0.95f);

    for (const auto& reading : feed.analyses (220.0, 20))
    {
        EXPECT_NEAR (reading.frequency, 220.0f, 0.5f);
        EXPECT_GT (reading.confidence, 0.95f);
    }
}

TEST_P (PitchDetectorAtRate, WritesTwelveThousandResampledSamplesPerSecondOfInput)
{
    SineFeed feed (GetParam());
    // One second of input at the parameter's rate should give 12000 resampled samples, to within
    // one.
    const auto oneSecond = (int) GetParam();

    for (int i = 0; i < oneSecond; ++i)
        feed.push (feed.nextSample (220.0, 0.5f));

    EXPECT_NEAR ((double) feed.detector.resampledCount(), 12000.0, 1.0);
}

// Rates below, at and above the 12000 Hz the detector resamples to.
INSTANTIATE_TEST_SUITE_P (InputRates, PitchDetectorAtRate, testing::Values (8000.0, 11025.0, 12000.0, 44100.0, 48000.0, 96000.0));

TEST (PitchDetector, ReportsTheFirstPeriodMultipleInsideTheVoiceRange)
{
    struct Case { double tone; bool female; float expected; };

    // For 1200 Hz with the male range, lag 20 is the first period multiple in range, which reads
    // as 600 Hz. For 70 Hz, lag 171.4 fits the male range's 239 and reads as 70 Hz.
    const Case cases[]
    {
        { 1200.0, false, 600.0f },   // period 10 lags, below the male range's 12
        { 1200.0, true,  1200.0f },
        { 70.0,   true,  0.0f },     // period 171 lags, beyond the female range's 150
        { 70.0,   false, 70.0f },
        { 440.0,  true,  440.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tone << " Hz, female " << c.female);
        SineFeed feed (48000.0, c.female);
        // Twelve analyses give the frame time to hold only the tone.
        const auto last = feed.analyses (c.tone, 12).back();

        EXPECT_NEAR (last.frequency, c.expected, c.expected * 0.005f);

        // A reading of nothing also has zero confidence.
        if (c.expected > 0.0f)
            EXPECT_GT (last.confidence, 0.9f);
        else
            EXPECT_EQ (last.confidence, 0.0f);
    }
}

TEST (PitchDetector, DistrustsAnOctaveJumpOnTheAnalysisThatSeesIt)
{
    SineFeed feed (48000.0);
    const auto before = feed.analyses (200.0, 10).back();
    ASSERT_NEAR (before.frequency, 200.0f, 0.5f);

    // The frame still holds the lower tone for a few analyses after the switch.
    const auto after = feed.analyses (400.0, 12);
    size_t first = 0;

    // first becomes the index of the first analysis within 1 Hz of 400.
    while (first < after.size() && std::abs (after[first].frequency - 400.0f) > 1.0f)
        ++first;

    ASSERT_GT (first, 0u) << "the first analysis after the switch still hears the lower tone";
    ASSERT_LT (first + 1, after.size());
    EXPECT_NEAR (after[first - 1].frequency, 200.0f, 1.0f);
    // The first reading at the new octave gets low confidence and the next gets full confidence.
    EXPECT_LE (after[first].confidence, 0.65f);
    EXPECT_GT (after[first + 1].confidence, 0.95f);
    EXPECT_NEAR (after[first + 1].frequency, 400.0f, 1.0f);
}

TEST (PitchDetector, SilenceReadsNothing)
{
    SineFeed feed (44100.0);

    for (int i = 0; i < 44100; ++i)
    {
        if (feed.push (0.0f))
        {
            ASSERT_EQ (feed.detector.frequencyHz(), 0.0f);
            ASSERT_EQ (feed.detector.confidence(), 0.0f);
        }
    }

    ASSERT_GT (feed.analyses (220.0, 8).back().frequency, 0.0f);

    // Once the silent stretch fills the analysis window, the reading drops to nothing.
    for (int i = 0; i < 44100 / 10; ++i)
        feed.push (0.0f);

    EXPECT_EQ (feed.detector.frequencyHz(), 0.0f);
    EXPECT_EQ (feed.detector.confidence(), 0.0f);
}

TEST (PitchDetector, RecoversFromANonFiniteSample)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        SineFeed feed (48000.0);
        feed.analyses (220.0, 8);
        feed.push (bad);

        // Twelve analyses after the bad sample, the reading must be back at 220 Hz with full
        // confidence.
        const auto last = feed.analyses (220.0, 12).back();
        EXPECT_NEAR (last.frequency, 220.0f, 0.5f);
        EXPECT_GT (last.confidence, 0.95f);
    }
}

TEST (PitchDetector, ResetClearsTheReadingAndKeepsTheLagRange)
{
    SineFeed feed (48000.0, true);
    feed.analyses (220.0, 8);

    // A reset to a different rate.
    feed.detector.reset (44100.0);

    EXPECT_EQ (feed.detector.sampleRate(), 44100.0);
    EXPECT_EQ (feed.detector.frequencyHz(), 0.0f);
    EXPECT_EQ (feed.detector.confidence(), 0.0f);
    EXPECT_EQ (feed.detector.resampledCount(), 0);
    EXPECT_EQ (feed.detector.minLag, 8);
    EXPECT_EQ (feed.detector.maxLag, 150);
}

TEST (PitchDetector, UnusableRateOrLagRangeIsNarrowedToASafeOne)
{
    // No rate makes the resampler spin or stall.
    for (const auto badRate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        PitchDetector detector;
        detector.reset (badRate);
        // Each unusable rate reads as 1000 Hz, so one input sample makes 12000 / 1000 = 12
        // resampled ones.
        EXPECT_EQ (detector.sampleRate(), 1000.0);
        detector.pushSample (0.5f);
        EXPECT_EQ (detector.resampledCount(), 12);
    }

    // Lags beyond the computed ones read as the widest range.
    for (const auto tone : { 50.0, 51.0, 1500.0, 6000.0 })
    {
        SCOPED_TRACE (tone);
        // Lags of −100..100000 must read exactly like 1..239. 50 and 51 Hz straddle 12000 / 239 ≈
        // 50.2 Hz, and 1500 and 6000 Hz need lags of 8 and 2.
        SineFeed wide (48000.0), widest (48000.0);
        wide.detector.minLag = 1;
        wide.detector.maxLag = 239;
        widest.detector.minLag = -100;
        widest.detector.maxLag = 100000;

        const auto expected = wide.analyses (tone, 10).back();
        const auto reading = widest.analyses (tone, 10).back();
        EXPECT_EQ (reading.frequency, expected.frequency);
        EXPECT_EQ (reading.confidence, expected.confidence);
    }
}

TEST (PitchDetector, ResetAndPushSampleAllocateAndLockNothing)
{
    SineFeed feed (48000.0);

    RealtimeMonitor::Scope monitor;

    for (const auto rate : { 96000.0, 8000.0 })
    {
        // The rate changes inside the monitored scope; feed.rate follows it so the sine stays at
        // 220 Hz.
        feed.detector.reset (rate);
        feed.rate = rate;

        for (int i = 0; i < (int) rate / 2; ++i)
            feed.push (feed.nextSample (220.0, 0.5f));

        EXPECT_GT (feed.detector.frequencyHz(), 0.0f);
    }

    EXPECT_EQ (monitor.allocations(), 0);
    EXPECT_EQ (monitor.locks(), 0);
}
