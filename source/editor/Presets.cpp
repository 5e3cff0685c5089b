/*
 * Keeps each preset parameter's normalised value for the four menu presets in one table and writes
 * a chosen column to the parameter tree, row by row. Each write is bracketed as its own host
 * gesture.
 */
#include "Presets.h"

#include "processor/ParameterLayout.h"

#include <array>

namespace
{
    /** One parameter a preset sets, with its normalised value in each of the four presets. */
    struct PresetRow
    {
        const char* parameterID;
        // Column n - 1 belongs to preset n, in presetNames order: default, natural vocal, tight
        // vocal, optical warmth.
        std::array<float, 4> values;
    };

    /** The presets, in the order their values are set. */
    const std::array<PresetRow, 14> presetRows
    { {
        { ParameterIDs::retune,        { 0.45f, 0.45f, 0.95f, 0.45f } },
        { ParameterIDs::humanize,      { 0.65f, 0.65f, 0.1f,  0.65f } },
        { ParameterIDs::tuneMix,       { 1.0f,  1.0f,  1.0f,  1.0f  } },
        { ParameterIDs::formant,       { 0.0f,  1.0f,  0.0f,  0.0f  } },
        { ParameterIDs::harmony,       { 0.0f,  0.0f,  0.0f,  0.0f  } },
        { ParameterIDs::harmonyAmount, { 0.0f,  0.0f,  0.0f,  0.0f  } },
        { ParameterIDs::tuneOn,        { 0.0f,  1.0f,  1.0f,  0.0f  } },
        { ParameterIDs::compOn,        { 0.0f,  1.0f,  1.0f,  1.0f  } },
        { ParameterIDs::peak,          { 0.28f, 0.28f, 0.28f, 0.5f  } },
        { ParameterIDs::gain,          { 1.0f / 12.0f, 1.0f / 12.0f, 1.0f / 12.0f, 1.0f / 12.0f } },
        { ParameterIDs::mode,          { 0.0f,  0.0f,  0.0f,  0.0f  } },
        { ParameterIDs::bypass,        { 0.0f,  0.0f,  0.0f,  0.0f  } },
        { ParameterIDs::inputTrim,     { 0.5f,  0.5f,  0.5f,  0.5f  } },
        { ParameterIDs::outputTrim,    { 0.5f,  0.5f,  0.5f,  0.5f  } },
    } };
}

const juce::StringArray Presets::presetNames { "DEFAULT", "NATURAL VOCAL", "TIGHT VOCAL", "OPTICAL WARMTH" };

void Presets::apply (juce::AudioProcessorValueTreeState& parameters, int presetNumber)
{
    // Preset numbers start at 1, as the menu items do, so TIGHT VOCAL (preset 3) reads column 2;
    // callers pass 1 to 4.
    const auto column = (size_t) (presetNumber - 1);

    // Rows are written in table order, retune first and output trim last, so listeners see the
    // parameters change in that sequence.
    for (const auto& row : presetRows)
        applyPresetValue (*parameters.getParameter (row.parameterID), row.values[column]);
}

void Presets::applyPresetValue (juce::RangedAudioParameter& target, float normalisedValue)
{
    // The begin and end around one set make the host see this value as a single automation change.
    target.beginChangeGesture();
    target.setValueNotifyingHost (normalisedValue);
    target.endChangeGesture();
}
