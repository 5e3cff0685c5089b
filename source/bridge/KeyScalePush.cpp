/*
 * Finds a target's root and scale parameters by their normalised names and, for each role, keeps
 * the highest-priority parameter that offers a value whose label names the wanted key or scale.
 * findValueForLabel looks for that value in three ways and confirms every hit by asking the
 * parameter for its own text at that value. push writes the scale, then any Modern/Legacy bank
 * entries, then the root, each inside a host gesture. It reads every written parameter back before
 * it reports success, and for Waves kinds it also flips a send-to-all parameter.
 */
#include "KeyScalePush.h"

#include "TargetKind.h"
#include "TargetDiscovery.h"
#include "shared/ScaleTable.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr int nameLength = 256;
    constexpr int textLength = 128;
    // A parameter with more steps than this is not stepped through; only the candidate labels are
    // tried on it, which bounds the number of getText calls per parameter.
    constexpr int maxSearchedSteps = 512;   // continuous parameters report far more

    struct Role
    {
        const char* key;
        int priority;
    };

    // Keys must be equal, not merely contain the text: "keyboard" is no root.
    constexpr Role rootRoles[] { { "automationrootnote", 100 }, { "scaleroot", 95 }, { "rootnote", 90 },
                                 { "key", 85 }, { "root", 80 } };
    // Priorities rank parameters only within one role: a parameter keyed "key" gets root priority
    // 85 and scale priority 0, so it can only ever be chosen as the root.
    constexpr Role scaleRoles[] { { "scaletype", 100 }, { "scale", 95 }, { "scalepreset", 90 } };

    // A parameter with one of these keys receives the same scale as the chosen scale parameter,
    // but only when it offers a matching label of its own.
    const juce::StringArray scaleBankKeys { "modernscale", "legacyscale" };
    const juce::StringArray sendKeys { "send", "sendtoall", "sendscaletoall", "scalesend" };

    /** The role's priority for a parameter key, 0 when the key has no such role. */
    template <size_t size>
    int priorityOf (const Role (&roles)[size], const juce::String& key)
    {
        // Keys arrive already normalised, so each entry is compared against lowercase letters and
        // digits only; the first equal entry gives the priority.
        for (const auto& role : roles)
            if (key == role.key)
                return role.priority;

        return 0;
    }

    int rootParameterPriority (const juce::String& key)  { return priorityOf (rootRoles, key); }
    int scaleParameterPriority (const juce::String& key) { return priorityOf (scaleRoles, key); }

    // Spreads step indices evenly over 0..1: with 12 listed names, index 3 gives 3/11, about
    // 0.273. Callers pass a count of at least 2, so the division is never by zero.
    float stepValue (int index, int count)
    {
        return (float) index / (float) (count - 1);
    }

    /** The best parameter found so far for one role, and its priority. */
    struct RoleChoice
    {
        KeyScalePush::ParameterValue change;
        int priority = 0;

        bool isSet() const noexcept { return change.parameter != nullptr; }
    };
}

//==============================================================================
int KeyScalePush::parseNoteName (const juce::String& label)
{
    // Turns the musical sharp and flat signs into '#' and 'b', so a label such as "D♭" can match
    // the note tables.
    auto text = label.trim()
                     .replace (juce::String::charToString ((juce::juce_wchar) 0x266f), "#")
                     .replace (juce::String::charToString ((juce::juce_wchar) 0x266d), "b");

    // A paired label such as "C#/Db" is cut down to its first name, "C#".
    if (text.containsChar ('/'))
        text = text.upToFirstOccurrenceOf ("/", false, false).trim();

    // Both spellings are compared without regard to case; a label that names neither, such as
    // "Off", gives -1, which never equals a pitch class.
    for (int pitchClass = 0; pitchClass < ScaleTable::numPitchClasses; ++pitchClass)
        if (text.equalsIgnoreCase (ScaleTable::sharpNoteNames[(size_t) pitchClass])
            || text.equalsIgnoreCase (ScaleTable::flatNoteNames[(size_t) pitchClass]))
            return pitchClass;

    return -1;
}

juce::String KeyScalePush::canonicalScaleName (const juce::String& label)
{
    const auto key = TargetDiscovery::normaliseName (label);

    // Folds the names of the natural minor together, so a label "Natural Minor" (key
    // "naturalminor") compares equal to a request for "Minor".
    if (key == "naturalminor" || key == "minor" || key == "aeolian")
        return "minor";

    if (key == "major" || key == "ionian")
        return "major";

    return key;
}

std::optional<float> KeyScalePush::findValueForLabel (const juce::AudioProcessorParameter& parameter,
                                                      const std::function<bool (const juce::String&)>& predicate,
                                                      const juce::StringArray& candidates)
{
    // A value counts only when the parameter's own rendering of it also passes the predicate,
    // which catches value lists that do not line up with the parameter's real mapping.
    const auto confirmedBy = [&] (float value) { return predicate (parameter.getText (value, textLength)); };

    const auto listed = parameter.getAllValueStrings();

    // A list of one string gives no step spacing, so it is skipped.
    if (listed.size() > 1)
        for (int i = 0; i < listed.size(); ++i)
            if (predicate (listed[i]) && confirmedBy (stepValue (i, listed.size())))
                return stepValue (i, listed.size());

    const auto numSteps = parameter.getNumSteps();

    if (numSteps >= 2 && numSteps <= maxSearchedSteps)
        for (int i = 0; i < numSteps; ++i)
            if (confirmedBy (stepValue (i, numSteps)))
                return stepValue (i, numSteps);

    // As a last resort the parameter parses each candidate label itself; a result that is not
    // finite or lies outside 0..1 is rejected before it is confirmed.
    for (const auto& label : candidates)
    {
        const auto value = parameter.getValueForText (label);

        if (std::isfinite (value) && value >= 0.0f && value <= 1.0f && confirmedBy (value))
            return value;
    }

    return {};
}

void KeyScalePush::setParameterWithGesture (const ParameterValue& change)
{
    change.parameter->beginChangeGesture();
    change.parameter->setValueNotifyingHost (change.value);
    change.parameter->endChangeGesture();
}

//==============================================================================
KeyScalePush::Outcome KeyScalePush::push (juce::AudioProcessor& target, int kind, int rootNote, const juce::String& scaleName)
{
    // Example: a rootNote of 14 gives pitch class 2, and its sharp and flat names become the root
    // labels.
    const auto root = ScaleTable::pitchClassOf (rootNote);
    const auto wanted = canonicalScaleName (scaleName);

    const juce::StringArray rootLabels { ScaleTable::sharpNoteNames[(size_t) root], ScaleTable::flatNoteNames[(size_t) root] };
    // The caller's own spelling is tried first, followed by the usual aliases for minor or major.
    juce::StringArray scaleLabels { scaleName };

    if (wanted == "minor")
        scaleLabels.addArray ({ "Minor", "Natural Minor", "Aeolian" });
    else if (wanted == "major")
        scaleLabels.addArray ({ "Major", "Ionian" });

    const auto namesRoot = [root] (const juce::String& label) { return parseNoteName (label) == root; };
    const auto namesScale = [&wanted] (const juce::String& label) { return canonicalScaleName (label) == wanted; };

    // Both choices start at priority 0, so a parameter whose key has no role is never taken.
    RoleChoice rootChoice, scaleChoice;
    std::vector<ParameterValue> scaleBank;
    juce::AudioProcessorParameter* sendParameter = nullptr;

    // A parameter of higher priority takes a role over only when it offers a matching value.
    const auto offer = [] (juce::AudioProcessorParameter& parameter, int priority, RoleChoice& choice,
                           const std::function<bool (const juce::String&)>& predicate, const juce::StringArray& labels)
    {
        // An equal priority never replaces the current choice, so of two parameters with the same
        // key, the first one that offers a matching value is kept.
        if (priority > choice.priority)
            if (const auto value = findValueForLabel (parameter, predicate, labels))
                choice = { { &parameter, *value }, priority };
    };

    for (auto* parameter : target.getParameters())
    {
        const auto key = TargetDiscovery::normaliseName (parameter->getName (nameLength));

        offer (*parameter, rootParameterPriority (key), rootChoice, namesRoot, rootLabels);
        offer (*parameter, scaleParameterPriority (key), scaleChoice, namesScale, scaleLabels);

        if (scaleBankKeys.contains (key))
            if (const auto value = findValueForLabel (*parameter, namesScale, scaleLabels))
                scaleBank.push_back ({ parameter, *value });

        // When several parameters carry a send key, the last one seen is used.
        if (sendKeys.contains (key))
            sendParameter = parameter;
    }

    // Nothing has been written at this point, so a missing role leaves the target untouched.
    if (! rootChoice.isSet() || ! scaleChoice.isSet())
        return { false, "Target did not expose matching Key/Scale value labels. Open Target and set them manually." };

    // The scale goes first and the root last, as a user would set them.
    setParameterWithGesture (scaleChoice.change);

    for (const auto& entry : scaleBank)
        setParameterWithGesture (entry);

    setParameterWithGesture (rootChoice.change);

    // Reads back the current text rather than trusting the write, since a target can clamp or
    // remap a value when it is set.
    if (! namesRoot (rootChoice.change.parameter->getCurrentValueAsText())
        || ! namesScale (scaleChoice.change.parameter->getCurrentValueAsText()))
        return { false, "Target did not confirm the requested key/scale. Open Target to check its controls." };

    // An earlier failure here leaves the values already written as they are; nothing is rolled
    // back.
    for (const auto& entry : scaleBank)
        if (! namesScale (entry.parameter->getCurrentValueAsText()))
            return { false, "Target did not confirm the requested scale in its Modern/Legacy bank." };

    // The status uses the sharp spelling of the root and the caller's scale name exactly as given.
    auto text = juce::String (ScaleTable::sharpNoteNames[(size_t) root]) + " " + scaleName
              + " sent to hosted " + TargetKind::getTargetName (kind);

    if (TargetKind::isWavesKind (kind))
    {
        if (sendParameter != nullptr)
        {
            // Writes 1 below 0.5 and 0 otherwise, so every push changes the value and triggers the
            // send.
            setParameterWithGesture ({ sendParameter, sendParameter->getValue() < 0.5f ? 1.0f : 0.0f });
            text << "; Waves Send to All triggered (Receive Key must be on).";
        }
        else
        {
            text << "; other Waves inserts: Open Plugin > Send Scale to All.";
        }
    }

    return { true, text };
}
