/*
 * Pure calculations that the painting code reads: each maps a meter reading, parameter value or
 * display text to an LED count, a needle angle, a list row, a caption or a text size. None of them
 * holds any drawing state.
 */
#include "PaintedValues.h"

#include "NumberForms.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

#include <algorithm>
#include <cmath>

int PaintedValues::litInputLeds (float inputPeak, bool audioRunning)
{
    constexpr float ledStepDb = 4.5f, ledFloorDb = -72.0f, silenceDb = -100.0f;
    constexpr int numInputLeds = 16;

    if (! audioRunning || std::isnan (inputPeak))
        return 0;

    // Zero and negative peaks skip the logarithm and read as -100 dB, below the floor, so no LED
    // lights. For example, a peak of 0.5 is about -6 dB, which gives ceil(66/4.5) = 15 LEDs.
    const auto db = inputPeak > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (inputPeak)) : silenceDb;

    // Limited while still a float: an infinite peak must not reach the conversion.
    return (int) juce::jlimit (0.0f, (float) numInputLeds, std::ceil ((db - ledFloorDb) / ledStepDb));
}

float PaintedValues::vuNeedleAngle (float gainReductionDb)
{
    constexpr float vuRestAngle = 0.625f, vuSwing = 1.575f, vuFullScaleDb = 30.0f;

    const auto db = std::isfinite (gainReductionDb) ? juce::jlimit (0.0f, vuFullScaleDb, gainReductionDb) : 0.0f;

    // At rest the needle stands on the tick labelled 3, not on the last one.
    return vuRestAngle - db / vuFullScaleDb * vuSwing;
}

int PaintedValues::highlightedScaleRow (double scaleValue)
{
    if (! std::isfinite (scaleValue))
        return -1;

    // Clamping before rounding keeps huge values within range of the rounding. A value whose
    // rounded number is not in the display order yields -1.
    const auto scale = Numbers::roundHalfEven (juce::jlimit (-1.0, (double) ScaleTable::numScales, scaleValue));
    const auto& order = ScaleTable::scaleDisplayOrder;
    const auto row = std::find (order.begin(), order.end(), scale);
    return row == order.end() ? -1 : (int) std::distance (order.begin(), row);
}

juce::String PaintedValues::keyCaptionFor (const juce::String& scaleText)
{
    return scaleText == "UNRESOLVED" ? "NOTE:" : "KEY:";
}

float PaintedValues::scaleValueHeight (const juce::String& scaleText)
{
    return scaleText.length() > 12 ? 15.0f : 21.0f;
}

juce::String PaintedValues::harmonyAmountText (double amount)
{
    return NumberForms::defaultForm (amount) + " %";
}
