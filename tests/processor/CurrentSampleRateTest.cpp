#include <gtest/gtest.h>

#include "processor/TovarinAudioProcessor.h"

#include <limits>

// The editor reads the rate while the host may be preparing; an unusable value must never reach
// the frequency arithmetic built on it.
TEST (CurrentSampleRate, ReadersGetThePreparedRateOr44100)
{
    TovarinAudioProcessor processor;
    EXPECT_EQ (processor.getCurrentSampleRateOrDefault(), 44100.0);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getCurrentSampleRateOrDefault(), 48000.0);

    for (const auto unusable : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        processor.currentSampleRate.store (unusable);
        EXPECT_EQ (processor.getCurrentSampleRateOrDefault(), 44100.0) << unusable;
    }

    processor.releaseResources();
}
