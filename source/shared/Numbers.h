#pragma once

#include <cmath>

/** Small rules for numbers that the processor, the analysis, the bridge and the editor share. */
struct Numbers
{
    /** The nearest whole number, halves going to the even one: 2.5 gives 2, 3.5 gives 4. */
    template <typename Float>
    static Float nearestEven (Float x) noexcept     { return std::nearbyint (x); }

    /** The same as an int, for a finite value well within an int's range. */
    static int roundHalfEven (double x) noexcept    { return (int) nearestEven (x); }

    /** Infinities and NaN become 0, so that they count as silence. */
    static float finiteOrZero (float x) noexcept    { return std::isfinite (x) ? x : 0.0f; }

    /** A number read from a stored state as an int clamped to min..max, NaN giving the fallback,
        without ever converting a non-finite or huge value to int. */
    static int clampedInt (double number, int fallback, int min, int max) noexcept;
};
