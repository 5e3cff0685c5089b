#pragma once

#include <juce_core/juce_core.h>

class TovarinAudioProcessor;

/** The texts of the listener status line and the number forms that the editor shows, worked out
    from the processor's analysis snapshot and values alone. */
struct StatusTexts
{
    /** Below this evidence a candidate key is not shown, and a heard note asks for more harmony. */
    static constexpr float candidateEvidence = 0.62f;

    /** What a listening cycle says on each tick: the first of seven texts that applies. */
    static juce::String listening (const TovarinAudioProcessor&);

    /** What a finished cycle leaves on the line. */
    static juce::String finished (const TovarinAudioProcessor&);

    /** The pitch correction's state while no cycle listens; `locked` is the manual root and scale. */
    static juce::String pitch (const TovarinAudioProcessor&, bool locked);

    /** The note's name in the spelling that "flatNotes" chooses; the pitch class is limited to 0..11. */
    static juce::String noteName (const TovarinAudioProcessor&, int pitchClass);
    static juce::String sharpNoteName (int pitchClass);

    static juce::String oneDecimal (float value);

    /** The stream's own form: six significant digits, no trailing zeros, so -18.0618 stays -18.0618. */
    static juce::String defaultForm (double value);

    /** A fraction as a whole percentage, without the sign. */
    static juce::String percent (float fraction);
};
