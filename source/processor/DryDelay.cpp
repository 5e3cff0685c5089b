/*
 * Two equal-length vectors share one index as a single circular buffer; each exchange reads the
 * oldest slot before overwriting it, so output trails input by exactly length() samples.
 */
#include "DryDelay.h"

#include <algorithm>

void DryDelay::resize (int newLength)
{
    const auto size = (size_t) std::max (0, newLength);
    left.assign (size, 0.0f);
    right.assign (size, 0.0f);
    index = 0;
}

std::pair<float, float> DryDelay::exchangeSample (float inLeft, float inRight) noexcept
{
    if (left.empty())
        return { inLeft, inRight };

    const auto slot = (size_t) index;
    const std::pair<float, float> out { left[slot], right[slot] };
    left[slot] = inLeft;
    right[slot] = inRight;

    if (++index == length())
        index = 0;

    return out;
}
