/*
 * Checks the parameters TovarinAudioProcessor publishes: their order, IDs, names, raw ranges,
 * defaults, choice lists and step size. It also checks that the processor's parameter state reads
 * the same default for each one. The expected table is walked by index against getParameters, so
 * inserting or reordering a parameter fails the first test. The second test builds processors
 * repeatedly to show that the link-instance default is drawn per instance within its range.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"

namespace
{
    // One row of the expected table; an empty choices list marks a non-choice parameter, and a
    // negative defaultValue skips the default check.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        juce::StringArray choices;
    };

    // The host's order, with raw ranges and defaults.
    const std::vector<ExpectedParameter> expectedParameters
    {
        { "tuneOn",        "Pitch correction",        0, 1, 0, {} },
        { "key",           "Key",                     0, 11, 9, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "scale",         "Scale",                   0, 5, 1, { "Major", "Minor", "Harmonic Minor", "Harmonic Major", "Melodic Minor", "Whole Tone" } },
        { "retune",        "Retune speed",            0, 100, 72, {} },
        { "humanize",      "Humanize",                0, 100, 22, {} },
        { "tuneMix",       "Pitch mix",               0, 100, 100, {} },
        { "formant",       "Formant colour",          0, 1, 0, {} },
        { "harmony",       "Diatonic third harmony",  0, 1, 0, {} },
        { "compOn",        "Compressor",              0, 1, 0, {} },
        { "peak",          "Peak reduction",          0, 100, 34, {} },
        { "gain",          "Output gain",             0, 24, 2, {} },
        { "mode",          "Compression mode",        0, 1, 0, { "Comp", "Limit" } },
        { "bypass",        "Bypass",                  0, 1, 0, {} },
        { "inputTrim",     "Input trim",              -24, 24, 0, {} },
        { "outputTrim",    "Output trim",             -24, 24, 0, {} },
        { "harmonyAmount", "Harmony amount",          0, 100, 0, {} },
        { "linkInstance",  "Link instance",           1, 16777215, -1, {} },
        { "scaleLock",     "Manual scale lock",       0, 1, 0, {} },
        { "flatNotes",     "Flat note names",         0, 1, 0, {} },
        { "tempoOctave",   "Tempo display",           0, 2, 1, { "Half", "Normal", "Double" } },
        { "voiceType",     "Female vocal range",      0, 1, 0, {} },
    };

    // Parameters report defaults on 0..1; converting back gives the raw value the table lists,
    // e.g. key's default maps back to 9.
    float rawDefault (juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }
}

TEST (ParameterLayout, ExposesTheParametersInHostOrderWithNamesRangesAndDefaults)
{
    TovarinAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The count must match before indexing, so a missing or extra parameter stops the test rather
    // than misreading rows.
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        // Every parameter must be ranged, since the checks below read its normalisable range.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_TRUE (parameter->getLabel().isEmpty());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.minimum);
        EXPECT_FLOAT_EQ (range.end, expected.maximum);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        // Only linkInstance's -1 skips this; its default is drawn per instance and is checked in
        // the second test.
        if (expected.defaultValue >= 0)
        {
            EXPECT_NEAR (rawDefault (*parameter), expected.defaultValue, 1.0e-3f);
        }

        if (! expected.choices.isEmpty())
        {
            EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameter)->choices, expected.choices);
        }

        // Every float parameter steps in tenths of its raw unit; the cast leaves choice and other
        // parameter types out.
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            EXPECT_FLOAT_EQ (floatParameter->range.interval, 0.1f);
        }

        // The parameter state's raw value must equal the ranged default, so both views agree from
        // construction.
        EXPECT_FLOAT_EQ (*processor.parameters.getRawParameterValue (expected.id), rawDefault (*parameter));
    }

    // Index 1 is key with default 9 and index 2 is scale with default 1, which name the A and
    // Minor choices.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameters[1])->getCurrentChoiceName(), "A");
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (parameters[2])->getCurrentChoiceName(), "Minor");
}

TEST (ParameterLayout, LinkInstanceDefaultIsDrawnAnewAndStaysBelowTheTopOfTheRange)
{
    std::set<int> defaults;

    // Fifty fresh processors: more than 45 distinct defaults shows each draws its own value, and
    // each draw stays between 1 and one below maxLinkInstance.
    for (int i = 0; i < 50; ++i)
    {
        TovarinAudioProcessor processor;
        auto* parameter = processor.parameters.getParameter (ParameterIDs::linkInstance);
        const auto value = juce::roundToInt (parameter->convertFrom0to1 (parameter->getDefaultValue()));

        EXPECT_GE (value, 1);
        EXPECT_LE (value, maxLinkInstance - 1);
        defaults.insert (value);
    }

    EXPECT_GT (defaults.size(), 45u);
}
