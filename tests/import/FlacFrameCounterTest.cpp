#include <gtest/gtest.h>

#include "import/FlacFrameCounter.h"
#include "TestAudioFiles.h"

// A long FLAC takes seconds to count, and a closing editor must not wait for that: once asked,
// the count stops at the next frame.
TEST (FlacFrameCounter, CountsEveryFrameUnlessToldToStop)
{
    TestAudioFiles files;
    const auto flac = files.writeLongSilentFlac ("three minutes of silence.flac", 0.05);

    juce::FileInputStream whole (flac);
    EXPECT_EQ (FlacFrameCounter::countFrames (whole), 176 * 11 * 4096);

    juce::FileInputStream stopped (flac);
    auto questions = 0;
    const auto counted = FlacFrameCounter::countFrames (stopped, [&questions] { return ++questions > 100; });
    EXPECT_GT (counted, 0);
    EXPECT_LE (counted, 100 * 4096) << "at most a frame for every question answered no";
}
