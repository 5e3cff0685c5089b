#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

/** Writing a key and scale into a target's own parameters, the way a user would set them in the
    target's editor. Nothing is known of the target's parameter layout: the root and scale
    parameters are found by their names, the values by the labels that the parameters report,
    and every value written is read back to confirm it. */
struct KeyScalePush
{
    /** One value to write: a parameter of the target and its normalised value. */
    struct ParameterValue
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f;
    };

    /** What a push came to: whether the target confirmed the values, and the status text. */
    struct Outcome
    {
        bool confirmed = false;
        juce::String statusText;
    };

    /** Finds, writes and confirms the root (any integer, taken modulo 12) and the scale, and for
        the Waves kinds toggles the target's send-to-all parameter. Nothing is written unless
        both a root and a scale parameter offer a matching value. */
    static Outcome push (juce::AudioProcessor& target, int kind, int rootNote, const juce::String& scaleName);

    /** The pitch class that a note label names ("C#", "D♭", "C#/Db" and so on), or -1. */
    static int parseNoteName (const juce::String& label);

    /** "minor" for every name of the natural minor, "major" for every name of the major, and
        the name's key for anything else ("Harmonic Minor" gives "harmonicminor"). */
    static juce::String canonicalScaleName (const juce::String& label);

    /** The first normalised value whose label the predicate accepts: among the parameter's listed
        value strings, then among its steps, then among the candidate labels as the parameter
        itself parses them. Every hit is checked against the parameter's own text for it. */
    static std::optional<float> findValueForLabel (const juce::AudioProcessorParameter& parameter,
                                                   const std::function<bool (const juce::String&)>& predicate,
                                                   const juce::StringArray& candidates);

    /** Writes a value inside a change gesture, so that the host records it. */
    static void setParameterWithGesture (const ParameterValue& change);
};
