#pragma once

#include <juce_core/juce_core.h>

/** What the editor's painting shows, worked out apart from the drawing: the input LEDs, the VU
    needle, the scale list's highlight and the display's captions and text sizes. */
struct PaintedValues
{
    /** Input LEDs lit, 0..16: one more for every 4.5 dB above -72 dBFS while audio runs.
        A NaN peak counts as silence, an infinite one as full scale. */
    static int litInputLeds (float inputPeak, bool audioRunning);

    /** The VU needle's angle in radians clockwise from straight up; a non-finite reading counts as 0 dB. */
    static float vuNeedleAngle (float gainReductionDb);

    /** The scale list's row (0 = top) that the scale lever's value highlights, or -1 for none. */
    static int highlightedScaleRow (double scaleValue);

    /** "NOTE:" while the scale text shows that only a note is known, else "KEY:". */
    static juce::String keyCaptionFor (const juce::String& scaleText);

    /** Long scale texts are drawn smaller so that they fit beside the caption. */
    static float scaleValueHeight (const juce::String& scaleText);

    /** The harmony amount with up to six significant digits and no trailing zeros, then " %". */
    static juce::String harmonyAmountText (double amount);
};
