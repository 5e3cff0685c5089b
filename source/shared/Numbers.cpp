/*
 * Clamps a stored double into an int range, with NaN taking the fallback.
 */
#include "Numbers.h"

#include <algorithm>

int Numbers::clampedInt (double number, int fallback, int min, int max) noexcept
{
    return std::isnan (number) ? fallback : (int) std::clamp (number, (double) min, (double) max);
}
