/*
 * Checks that DryDelay returns each channel's input a set number of samples late, silent until
 * then, passes straight through at length zero, and clears on every resize, reading a negative
 * length as zero.
 */
#include <gtest/gtest.h>

#include "processor/DryDelay.h"

TEST (DryDelay, DelaysEachChannelByItsLengthAndPassesStraightThroughAtLengthZero)
{
    for (const auto length : { 0, 1, 7 })
    {
        SCOPED_TRACE (testing::Message() << "length " << length);
        DryDelay delay;
        delay.resize (length);

        for (int i = 0; i < 40; ++i)
        {
            const auto [left, right] = delay.exchangeSample ((float) i + 1.0f, -((float) i + 1.0f) * 10.0f);
            // With length 7, output 7 is the first input, 1.0, and the seven outputs before it are
            // silence.
            const auto expected = i >= length ? (float) (i - length) + 1.0f : 0.0f;
            EXPECT_EQ (left, expected) << "sample " << i;
            EXPECT_EQ (right, -expected * 10.0f) << "sample " << i;
        }
    }
}

TEST (DryDelay, ResizeStartsOverFromSilenceAndTakesANegativeLengthAsZero)
{
    DryDelay delay;
    delay.resize (3);

    for (int i = 0; i < 5; ++i)
        delay.exchangeSample (1.0f, 1.0f);

    // Even at the same length, resizing drops the five ones fed in, so the next three outputs are
    // silent.
    delay.resize (3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (delay.exchangeSample (2.0f, 2.0f), std::make_pair (0.0f, 0.0f));

    EXPECT_EQ (delay.exchangeSample (0.0f, 0.0f), std::make_pair (2.0f, 2.0f));

    delay.resize (-4);
    EXPECT_EQ (delay.length(), 0);
    EXPECT_EQ (delay.exchangeSample (0.5f, -0.5f), std::make_pair (0.5f, -0.5f));
}
