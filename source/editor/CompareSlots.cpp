#include "CompareSlots.h"

CompareSlots::CompareSlots (juce::AudioProcessorValueTreeState& tree)
    : compareSlotA (tree.copyState()),
      compareSlotB (compareSlotA.createCopy()),
      parameters (tree)
{
}

bool CompareSlots::select (int slot)
{
    if (slot == activeCompareSlot)
        return false;

    (activeCompareSlot == 0 ? compareSlotA : compareSlotB) = parameters.copyState();

    // A copy, so that editing the loaded state never reaches the stored snapshot.
    parameters.replaceState ((slot == 0 ? compareSlotA : compareSlotB).createCopy());

    // The host hears every value, changed or not, so that its automation and display follow.
    for (auto* each : parameters.processor.getParameters())
        each->setValueNotifyingHost (each->getValue());

    activeCompareSlot = (uint8_t) slot;
    return true;
}
