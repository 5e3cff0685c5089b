#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a parameter of the processor's tree to a raw value, as a host would. */
inline void setRawParameter (juce::AudioProcessorValueTreeState& parameters, const char* id, float rawValue)
{
    auto* parameter = parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}
