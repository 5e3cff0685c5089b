/*
 * Runs analyseFile over synthetic signals from SignalReader and checks the completion flag, the
 * preview waveform and the last progress reported. Each Case row gives the channel count, the
 * length and the sample function. It also gives the position from which reads fail and the
 * progress at which to ask for an exit, followed by the expected results. The exit and progress
 * callbacks share lastProgress, so the exit request fires at the first progress report that
 * reaches the row's threshold.
 */
#include <gtest/gtest.h>

#include "analysis/FileAnalysis.h"
#include "SignalReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // One second in samples, at the 44.1-kHz rate that sine also assumes.
    constexpr juce::int64 oneSecond = 44100;

    float sine (double amplitude, juce::int64 position)
    {
        return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) position / 44100.0));
    }

    /** A left channel of 0.4 broken by an infinity and a NaN in every block; the right is 0.4. */
    float brokenLeft (int channel, juce::int64 position)
    {
        if (channel == 0 && position % 1024 == 5)
            return std::numeric_limits<float>::infinity();

        if (channel == 0 && position % 1024 == 7)
            return std::numeric_limits<float>::quiet_NaN();

        return 0.4f;
    }

    struct Case
    {
        const char* name;
        int channels;
        juce::int64 length;
        SignalReader::Signal signal;
        juce::int64 failFrom;       // -1: every read succeeds
        float exitAtProgress;       // asks to stop once the progress reached this; > 1: never
        bool completed;
        float peak;                 // largest preview value
        int touchedBins;            // preview bins above 0
        float lastProgress;         // -1: never reported
    };
}

// The analysed signal shows in the preview: its largest magnitude per 1/256 of the file.
TEST (AnalyseFile, ReadsChoosesTheSignalAndReportsProgressOrFails)
{
    // The expected values assume progress is reported after each 1024-sample read, as samples read
    // over length. So 21 reads give 21504/88200 ≈ 0.244, the 22nd gives 22528/88200 ≈ 0.255, and
    // the exit is asked for then.
    const auto stoppedAt = (float) (22.0 * 1024.0 / (2.0 * oneSecond));   // first progress >= 0.25

    // Expected peaks: the stereo mid is (0.8 + 0.4) / 2 = 0.6, while inverted channels cancel in
    // the mid, so the left's 0.5 shows. A read failing at 3000 stops after the two reads that end
    // at 2048.
    const Case cases[] = {
        { "mono", 1, oneSecond, [] (int, juce::int64 p) { return sine (0.3, p); }, -1, 2.0f, true, 0.3f, 256, 1.0f },
        { "stereo as its mid signal", 2, oneSecond,
          [] (int c, juce::int64 p) { return sine (c == 0 ? 0.8 : 0.4, p); }, -1, 2.0f, true, 0.6f, 256, 1.0f },
        { "inverted stereo as its left channel", 2, oneSecond,
          [] (int c, juce::int64 p) { return sine (c == 0 ? 0.5 : -0.5, p); }, -1, 2.0f, true, 0.5f, 256, 1.0f },
        { "100 samples touch 100 bins", 1, 100, [] (int, juce::int64) { return 0.5f; }, -1, 2.0f, true, 0.5f, 100, 1.0f },
        { "empty", 2, 0, [] (int, juce::int64) { return 0.5f; }, -1, 2.0f, true, 0.0f, 0, -1.0f },
        { "non-finite samples as 0", 2, oneSecond, brokenLeft, -1, 2.0f, true, 0.4f, 256, 1.0f },
        { "read failing part-way", 1, 2 * oneSecond, [] (int, juce::int64 p) { return sine (0.3, p); }, 3000, 2.0f,
          false, 0.0f, 0, 2048.0f / (2 * oneSecond) },
        { "exit request", 1, 2 * oneSecond, [] (int, juce::int64 p) { return sine (0.3, p); }, -1, 0.25f,
          false, 0.0f, 0, stoppedAt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SignalReader reader (c.channels, c.length, c.signal, c.failFrom);
        auto lastProgress = -1.0f;

        const auto result = analyseFile (reader,
                                         [&] { return lastProgress >= c.exitAtProgress; },
                                         [&] (float progress) { lastProgress = progress; });

        const auto& w = result.waveform;
        EXPECT_EQ (result.completed, c.completed);
        // Infinities and NaNs in the input must not reach the preview.
        EXPECT_TRUE (std::all_of (w.begin(), w.end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_NEAR (*std::max_element (w.begin(), w.end()), c.peak, 1.0e-3f);
        EXPECT_EQ (std::count_if (w.begin(), w.end(), [] (float v) { return v > 0.0f; }), c.touchedBins);
        EXPECT_EQ (lastProgress, c.lastProgress);

        if (! c.completed)
        {
            EXPECT_EQ (result.key, -1);
            EXPECT_EQ (result.bpm, 0.0f);
        }
    }
}
