#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A/B compare: two snapshots of the parameter tree, both the state at opening, and the switch
    between them. */
class CompareSlots
{
public:
    explicit CompareSlots (juce::AudioProcessorValueTreeState&);

    /** Stores the live state into the active slot and loads the other one; selecting the active
        slot does nothing and returns false. */
    bool select (int slot);

    juce::ValueTree compareSlotA, compareSlotB;

    /** 0 while A is being edited, 1 for B. */
    uint8_t activeCompareSlot = 0;

private:
    juce::AudioProcessorValueTreeState& parameters;

    JUCE_DECLARE_NON_COPYABLE (CompareSlots)
};
