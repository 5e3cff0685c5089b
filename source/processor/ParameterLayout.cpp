/*
 * Builds the processor's parameter layout in a fixed order through three helpers, each giving its
 * parameter version 0 of its ID. The key and scale choices are taken from ScaleTable's name
 * arrays, so a stored choice index is the pitch class or scale row itself. The link instance
 * parameter is built directly as an integer parameter, and it gets a fresh random default on every
 * call.
 */
#include "ParameterLayout.h"
#include "shared/ScaleTable.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    void addBool (Layout& layout, const char* id, const char* name)
    {
        // Every boolean parameter built here starts off, at false.
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false));
    }

    void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex));
    }

    void addFloat (Layout& layout, const char* id, const char* name, float minimum, float maximum, float defaultValue)
    {
        // The 0.1 interval makes every float parameter move in tenths of its own unit, whether
        // percent or dB.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                 juce::NormalisableRange<float> (minimum, maximum, 0.1f),
                                                                 defaultValue));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIDs;

    // One name per pitch class, in ScaleTable's order, so index 0 is pitch class 0.
    const juce::StringArray keyChoices   (ScaleTable::sharpNoteNames.data(), ScaleTable::numPitchClasses);
    const juce::StringArray scaleChoices (ScaleTable::scaleNames.data(), ScaleTable::numScales);

    // Drawn from 0..16777213, so the default never reaches the top of the range.
    const auto linkInstanceDefault = juce::Random::getSystemRandom().nextInt (maxLinkInstance - 1) + 1;

    // The order of the add calls below is the order the host sees, and it matches the order in
    // which ParameterIDs lists the IDs.
    Layout layout;
    addBool   (layout, id::tuneOn,        "Pitch correction");
    // The default is the tenth pitch-class name, index 9; the scale defaults to row 1 of
    // ScaleTable.
    addChoice (layout, id::key,           "Key", keyChoices, 9);
    addChoice (layout, id::scale,         "Scale", scaleChoices, 1);
    addFloat  (layout, id::retune,        "Retune speed", 0.0f, 100.0f, 72.0f);
    addFloat  (layout, id::humanize,      "Humanize", 0.0f, 100.0f, 22.0f);
    addFloat  (layout, id::tuneMix,       "Pitch mix", 0.0f, 100.0f, 100.0f);
    addBool   (layout, id::formant,       "Formant colour");
    addBool   (layout, id::harmony,       "Diatonic third harmony");
    addBool   (layout, id::compOn,        "Compressor");
    addFloat  (layout, id::peak,          "Peak reduction", 0.0f, 100.0f, 34.0f);
    // Make-up gain ranges from 0 to 24 dB, starting at 2 dB.
    addFloat  (layout, id::gain,          "Output gain", 0.0f, 24.0f, 2.0f);
    // Index 0 is the 4:1 compressor and index 1 is the limiter.
    addChoice (layout, id::mode,          "Compression mode", { "Comp", "Limit" }, 0);
    addBool   (layout, id::bypass,        "Bypass");
    addFloat  (layout, id::inputTrim,     "Input trim", -24.0f, 24.0f, 0.0f);
    addFloat  (layout, id::outputTrim,    "Output trim", -24.0f, 24.0f, 0.0f);
    addFloat  (layout, id::harmonyAmount, "Harmony amount", 0.0f, 100.0f, 0.0f);
    // The range is 1 to maxLinkInstance, and the default drawn above always lies within it.
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id::linkInstance, 0 }, "Link instance",
                                                           1, maxLinkInstance, linkInstanceDefault));
    addBool   (layout, id::scaleLock,     "Manual scale lock");
    addBool   (layout, id::flatNotes,     "Flat note names");
    // Index 1, "Normal", is the default.
    addChoice (layout, id::tempoOctave,   "Tempo display", { "Half", "Normal", "Double" }, 1);
    addBool   (layout, id::voiceType,     "Female vocal range");
    return layout;
}
