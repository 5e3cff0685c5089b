/*
 * Stores a fixed list of labels and maps label index i to the normalised value i / (count - 1), in
 * both directions.
 */
#include "TestParameter.h"

TestParameter::TestParameter (const juce::String& parameterName, const juce::StringArray& valueLabels, Style parameterStyle,
                              int initialIndex, bool ignoreWrites)
    : name (parameterName),
      labels (valueLabels),
      style (parameterStyle),
      ignoresWrites (ignoreWrites),
      value (valueOf (initialIndex))
{
}

void TestParameter::setValue (float newValue)
{
    if (! ignoresWrites)
        value = newValue;
}

int TestParameter::getNumSteps() const
{
    return style == Style::parsed ? juce::AudioProcessor::getDefaultNumParameterSteps() : labels.size();
}

juce::String TestParameter::getText (float normalisedValue, int maximumLength) const
{
    // Rounds to the nearest label and clamps: with three labels, 0.5 gives index 1 and 1.2 gives
    // index 2.
    const auto index = juce::jlimit (0, labels.size() - 1, juce::roundToInt (normalisedValue * (float) (labels.size() - 1)));
    return labels[index].substring (0, maximumLength);
}

float TestParameter::getValueForText (const juce::String& text) const
{
    const auto index = labels.indexOf (text);
    // Text that matches no label gives -1.
    return index >= 0 ? valueOf (index) : -1.0f;
}
