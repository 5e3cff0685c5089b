/*
 * Tests the Numbers helpers against tables of edge values: half-even rounding for doubles and
 * floats, zeroing non-finite samples, and clamping a stored double into an int range, with a
 * fallback for NaN.
 */
#include <gtest/gtest.h>

#include "shared/Numbers.h"

#include <limits>

namespace
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST (Numbers, HalvesRoundToTheEvenNeighbour)
{
    // Exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values
    // just off a half round normally, so 2.5001 gives 3.
    const struct { double x; int rounded; } cases[] {
        { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 3.5, 4 }, { -0.5, 0 }, { -1.5, -2 }, { -2.5, -2 },
        { 2.4999, 2 }, { 2.5001, 3 }, { 69.0, 69 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Numbers::roundHalfEven (c.x), c.rounded) << c.x;
        // The float variant uses the same table and returns the rounded value as a float.
        EXPECT_EQ (Numbers::nearestEven ((float) c.x), (float) c.rounded) << c.x;
    }
}

TEST (Numbers, NonFiniteSamplesCountAsSilence)
{
    // Finite values, float max included, pass unchanged. Only infinities and NaN become 0.
    const struct { float x, expected; } cases[] {
        { 0.25f, 0.25f }, { -1.0f, -1.0f }, { std::numeric_limits<float>::max(), std::numeric_limits<float>::max() },
        { (float) infinity, 0.0f }, { (float) -infinity, 0.0f }, { (float) notANumber, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Numbers::finiteOrZero (c.x), c.expected) << c.x;
}

// A stored number may be anything a damaged or hostile state holds.
TEST (Numbers, StoredNumbersClampToTheirRangeWithoutOverflow)
{
    const struct { double stored; int expected; } cases[] {
        { 1.0, 1 }, { 2.0, 2 }, { 2.9, 2 }, { -1.0, 0 }, { 3.0, 2 },
        { 1.0e300, 2 }, { -1.0e300, 0 }, { infinity, 2 }, { -infinity, 0 }, { notANumber, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Numbers::clampedInt (c.stored, 1, 0, 2), c.expected) << c.stored;
}
