#pragma once

#include <juce_core/juce_core.h>

#include "shared/ScaleTable.h"

#include <array>
#include <optional>

class TovarinAudioProcessor;
struct AnalysisSnapshot;

/** The texts of the listener status line and the display that the editor shows, worked out from
    the processor's analysis snapshot and values alone. */
struct StatusTexts
{
    /** Below this evidence a candidate key is not shown, and a heard note asks for more harmony. */
    static constexpr float candidateEvidence = 0.62f;

    /** What a listening cycle says on the tick at nowMs (juce::Time::getMillisecondCounter): the
        first of seven texts that applies. */
    static juce::String listening (const TovarinAudioProcessor&, juce::uint32 nowMs);

    /** What a finished cycle leaves on the line. */
    static juce::String finished (const TovarinAudioProcessor&);

    /** The pitch correction's state while no cycle listens; `locked` is the manual root and scale. */
    static juce::String pitch (const TovarinAudioProcessor&, bool locked);

    /** The key and scale that the display's texts, the root label and the piano show. */
    struct KeyDisplay
    {
        int root = -1, scale = -1;

        /** Chosen by hand or verified: the piano marks it and it can be sent. */
        bool keyKnown = false;

        juce::String keyText { "--" }, scaleText { "--" };
    };

    struct KeyChoice { int root, scale; };

    /** What the display shows for the key: the manual choice while locked, else the verified key, a
        strong enough candidate ("?"), an undecided relative pair or a lone note; nothing while a file
        is analysed. */
    static KeyDisplay keyDisplay (const TovarinAudioProcessor&, const AnalysisSnapshot& shown,
                                  std::optional<KeyChoice> manual, bool listening, bool fileRunning);

    /** The tempo at the octave "tempoOctave" chooses, "*" when the host's tempo helped; "--" without one. */
    static juce::String tempo (const TovarinAudioProcessor&, const AnalysisSnapshot& shown, bool fileRunning);

    /** The twelve note names in the spelling that "flatNotes" chooses. */
    static const std::array<const char*, ScaleTable::numPitchClasses>& noteNames (const TovarinAudioProcessor&);

    /** The note's name in that spelling; the pitch class is limited to 0..11. */
    static juce::String noteName (const TovarinAudioProcessor&, int pitchClass);
};
