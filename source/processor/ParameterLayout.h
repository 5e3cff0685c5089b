#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The IDs of the 21 parameters, in the host's order. */
namespace ParameterIDs
{
    inline constexpr auto tuneOn        = "tuneOn";
    inline constexpr auto key           = "key";
    inline constexpr auto scale         = "scale";
    inline constexpr auto retune        = "retune";
    inline constexpr auto humanize      = "humanize";
    inline constexpr auto tuneMix       = "tuneMix";
    inline constexpr auto formant       = "formant";
    inline constexpr auto harmony       = "harmony";
    inline constexpr auto compOn        = "compOn";
    inline constexpr auto peak          = "peak";
    inline constexpr auto gain          = "gain";
    inline constexpr auto mode          = "mode";
    inline constexpr auto bypass        = "bypass";
    inline constexpr auto inputTrim     = "inputTrim";
    inline constexpr auto outputTrim    = "outputTrim";
    inline constexpr auto harmonyAmount = "harmonyAmount";
    inline constexpr auto linkInstance  = "linkInstance";
    inline constexpr auto scaleLock     = "scaleLock";
    inline constexpr auto flatNotes     = "flatNotes";
    inline constexpr auto tempoOctave   = "tempoOctave";
    inline constexpr auto voiceType     = "voiceType";
}

/** Highest "linkInstance" value; the random default always stays below it. */
inline constexpr int maxLinkInstance = 16777215;

/** Builds the processor's 21 parameters; draws a fresh random "linkInstance" default each call. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
