#pragma once

#include "processor/TovarinAudioProcessor.h"

/** A tree in JUCE's binary format, as the processor writes its state. */
inline juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

/** A full state: a verified file result imported, with its tempo and preview. */
inline juce::MemoryBlock stateWithImportedResult()
{
    TovarinAudioProcessor processor;
    FileAnalysisResult result;
    result.key = 3;
    result.scale = 0;
    result.verified = true;
    result.completed = true;
    result.bpm = 100.0f;
    result.waveform.fill (0.5f);
    processor.applyFileAnalysisResult (result);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
