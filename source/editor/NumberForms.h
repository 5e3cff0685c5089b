#pragma once

#include <juce_core/juce_core.h>

/** The forms in which the editor writes numbers into its texts. */
struct NumberForms
{
    static juce::String oneDecimal (float value);

    /** The stream's own form: six significant digits, no trailing zeros, so -18.0618 stays -18.0618. */
    static juce::String defaultForm (double value);

    /** A fraction as a whole percentage, without the sign. */
    static juce::String percent (float fraction);
};
