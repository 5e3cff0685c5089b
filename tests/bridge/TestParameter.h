#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A target parameter shaped like those a key and scale push meets. Its value labels are found
    in one of three ways, by style: listed as value strings, only as the texts of its steps, or
    only by parsing labels (a continuous parameter). One that ignores writes reads back its old
    value, as a target does that refuses a change. */
class TestParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    enum class Style { listed, stepped, parsed };

    TestParameter (const juce::String& name, const juce::StringArray& labels, Style style,
                   int initialIndex = 0, bool ignoresWrites = false);

    float getValue() const override { return value; }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return 0.0f; }

    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getParameterID() const override { return name; }

    int getNumSteps() const override;
    bool isDiscrete() const override { return style == Style::listed; }

    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    float valueOf (int index) const { return (float) index / (float) (labels.size() - 1); }

    const juce::String name;
    const juce::StringArray labels;
    const Style style;
    const bool ignoresWrites;
    float value;
};
