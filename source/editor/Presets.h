#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The four presets of the settings menu: their names and the parameter values each one sets. */
struct Presets
{
    /** Preset n, menu item n, is entry n - 1. */
    static const juce::StringArray presetNames;

    /** Sets the preset's values, each as a gesture of its own; every other parameter is left alone. */
    static void apply (juce::AudioProcessorValueTreeState&, int presetNumber);

    /** Sets one parameter as one gesture, so that the host records a single change. */
    static void applyPresetValue (juce::RangedAudioParameter&, float normalisedValue);
};
