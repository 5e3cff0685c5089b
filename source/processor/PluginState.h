#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TovarinAudioProcessor;

/** The blob a host saves with a project: parameters, editor size, the hosted target's state
    and the last analysis result, as a "PARAMETERS" value tree in JUCE's binary format. */
struct PluginState
{
    static void save (TovarinAudioProcessor&, juce::MemoryBlock& destData);

    /** A blob that does not parse, or that JUCE's reader could not take safely, changes nothing at all. */
    static void restore (TovarinAudioProcessor&, const void* data, int sizeInBytes);

    /** True when the property is a finite whole number (int, int64 or double) within -1..max. */
    static bool isIntegralInRange (const juce::ValueTree&, const juce::Identifier& name, int max);
};
