#pragma once

#include "analysis/FileAnalysisResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The blob a host saves with a project: parameters, editor size, the hosted target's state
    and the last analysis result, as a "PARAMETERS" value tree in JUCE's binary format. */
struct PluginState
{
    /** The "AnalysisResult" child: a completed result as a whole-file analysis leaves it, its
        waveform in display order, and how it was shown. */
    struct SavedAnalysis
    {
        FileAnalysisResult result;
        bool filePreview = false;     // the waveform is an imported preview, not the live ring
        bool hostAssisted = false;    // the tempo was chosen with the host tempo's help
    };

    /** What a state holds. */
    struct Contents
    {
        juce::ValueTree parameters;               // the parameter tree, with anything else it carries
        int editorSizeMode = 1;
        juce::ValueTree hostedTarget;             // the bridge's state; invalid when there is none
        std::optional<SavedAnalysis> analysis;    // a result worth keeping, or one that passed every check
    };

    /** Writes the blob into destData, replacing its content. The parameter tree is written with
        the other parts in place of any copies of them it carried. */
    static void write (const Contents&, juce::MemoryBlock& destData);

    /** What a blob holds, checked against the processor's parameters; nothing when it does not
        parse, or when JUCE's reader could not take it safely. */
    static std::optional<Contents> read (const void* data, int sizeInBytes,
                                         const juce::AudioProcessorValueTreeState& parameters);

    /** True when the property is a finite whole number (int, int64 or double) within -1..max. */
    static bool isIntegralInRange (const juce::ValueTree&, const juce::Identifier& name, int max);
};
