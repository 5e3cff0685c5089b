#include <gtest/gtest.h>

#include "shared/StereoDetection.h"

#include <cmath>
#include <limits>

// Stereo is heard as its mid signal unless the sum keeps less than a fifth of the channels'
// power; a right channel of -0.5 x the left is where the two meet. A NaN leaves nothing to
// compare, and the block stays mid.
TEST (StereoDetection, MidSignalUnlessTheChannelsLargelyCancel)
{
    const struct { const char* name; int channels; float rightGain; bool usesMid; bool holdsNaN = false; } cases[] {
        { "mono", 1, 0.0f, false },
        { "identical channels", 2, 1.0f, true },
        { "left only", 2, 0.0f, true },
        { "right at -0.45 x left", 2, -0.45f, true },
        { "right at -0.55 x left", 2, -0.55f, false },
        { "inverted copies", 2, -1.0f, false },
        { "right at -2.1 x left", 2, -2.1f, true },
        { "inverted copies holding a NaN", 2, -1.0f, true, true },
    };

    constexpr int length = 480;

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (c.channels, length);

        for (int i = 0; i < length; ++i)
        {
            const auto left = c.holdsNaN && i == 100 ? std::numeric_limits<float>::quiet_NaN()
                                                     : 0.5f * std::sin (0.05f * (float) i);
            buffer.setSample (0, i, left);

            if (c.channels > 1)
                buffer.setSample (1, i, c.rightGain * left);
        }

        EXPECT_EQ (StereoDetection::usesMidSignal (buffer, length), c.usesMid) << c.name;
    }

    juce::AudioBuffer<float> silence (2, length);
    silence.clear();
    EXPECT_TRUE (StereoDetection::usesMidSignal (silence, length)) << "silent stereo";
}
