#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/ScaleTable.h"

#include <array>

/** What the editor paints over its artwork from the values of the moment, in artwork units: the
    display's texts, the note names around the root knob, the scale list's highlight, the harmony
    amount, the preset name, the A/B mark, the VU needle and the input and listening LEDs.
*/
struct PanelPainting
{
    static void drawDisplayTexts (juce::Graphics&, const juce::String& tempoText, const juce::String& keyText,
                                  const juce::String& scaleText, const juce::String& listenerStatus);

    /** The twelve names, the one the root knob's value rounds to in red. */
    static void drawRootRing (juce::Graphics&, double rootValue, const std::array<const char*, ScaleTable::numPitchClasses>& noteNames);

    static void drawScaleHighlight (juce::Graphics&, double scaleValue);
    static void drawHarmonyAmount (juce::Graphics&, double amount);
    static void drawPresetName (juce::Graphics&, const juce::String& caption);

    /** `activeSlot` 0 marks A, any other B. */
    static void drawCompareSelection (juce::Graphics&, int activeSlot);

    static void drawVuNeedle (juce::Graphics&, float gainReductionDb);
    static void drawInputMeter (juce::Graphics&, float inputPeak, bool audioRunning, bool listening);
};
