/*
 * Turns the plug-in's state into the binary value-tree blob a host stores, and back. write()
 * copies the parameter tree, sets the editor size mode and replaces every hosted-target and
 * analysis-result child with the current one. read() screens and parses the blob, adds a voice
 * type child when it is absent, strips non-finite parameter values and picks out the parts. The
 * analysis result lives as flat, version-stamped properties on one child; it must pass
 * isAcceptableAnalysisResult whole before readAnalysisResult converts it, and a rejected result
 * leaves the rest of the state to load.
 */
#include "PluginState.h"
#include "ParameterLayout.h"
#include "ValueTreeBlobCheck.h"
#include "analysis/TempoEstimator.h"
#include "shared/Numbers.h"
#include "shared/ScaleTable.h"

#include <cmath>
#include <limits>

namespace
{
    // Root-tree property for the editor size mode; read() falls back to 1 when it is absent.
    const juce::Identifier editorSizeModeProperty { "editorSizeMode" };
    // Child type holding the hosted target's state; write() leaves at most one.
    const juce::Identifier hostedTargetType { "HostedTarget" };
    const juce::Identifier analysisResultType { "AnalysisResult" };
    // Type and property names of a JUCE parameter child; read() builds one from them when the
    // voice type child is absent.
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    namespace result
    {
        const juce::Identifier version { "version" }, completed { "completed" }, filePreview { "filePreview" },
                               hostAssisted { "hostAssisted" }, key { "key" }, scale { "scale" }, note { "note" },
                               bpm { "bpm" }, verified { "verified" }, relative { "relative" }, evidence { "evidence" };

        // Waveform points are stored one property each, named wave0, wave1 and so on, up to
        // waveformSize - 1.
        juce::Identifier wave (int index) { return "wave" + juce::String (index); }

        // Stamped on every written result; a stored result with any other version is rejected
        // whole rather than misread.
        constexpr int currentVersion = 1;
    }

    constexpr int waveformSize = FileAnalysisResult::waveformSize;
    // Indices run from -1, meaning none, up to these maxima.
    constexpr int maxKey = ScaleTable::numPitchClasses - 1, maxScale = ScaleTable::numScales - 1;

    // Looks the type up afresh after each removal, so every matching child goes, however many
    // there are.
    void removeAllChildren (juce::ValueTree& tree, const juce::Identifier& type)
    {
        for (auto child = tree.getChildWithName (type); child.isValid(); child = tree.getChildWithName (type))
            tree.removeChild (child, nullptr);
    }

    // Only numeric var types count; a string or a bool is rejected even where it would convert to
    // a number.
    bool isNumber (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble();
    }

    bool isFiniteNumber (const juce::var& value)
    {
        // The cast runs only on numeric vars, so NaN and infinities stored as doubles fail here.
        return isNumber (value) && std::isfinite ((double) value);
    }

    /** True when the value converts to a finite float; a larger double would not. */
    bool isFiniteFloat (double value)
    {
        // For example, 1e39 is a finite double but becomes infinity as a float.
        return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
    }

    // Every result is written as completed and stamped with currentVersion; float fields go in as
    // doubles.
    juce::ValueTree createAnalysisResult (const PluginState::SavedAnalysis& saved)
    {
        const auto& r = saved.result;

        juce::ValueTree tree (analysisResultType);
        tree.setProperty (result::version, result::currentVersion, nullptr);
        tree.setProperty (result::completed, true, nullptr);
        tree.setProperty (result::filePreview, saved.filePreview, nullptr);
        tree.setProperty (result::hostAssisted, saved.hostAssisted, nullptr);
        tree.setProperty (result::key, r.key, nullptr);
        tree.setProperty (result::scale, r.scale, nullptr);
        tree.setProperty (result::note, r.note, nullptr);
        tree.setProperty (result::bpm, (double) r.bpm, nullptr);
        tree.setProperty (result::verified, r.verified, nullptr);
        tree.setProperty (result::relative, r.relative, nullptr);
        tree.setProperty (result::evidence, (double) r.evidence, nullptr);

        for (int i = 0; i < waveformSize; ++i)
            tree.setProperty (result::wave (i), (double) r.waveform[(size_t) i], nullptr);

        return tree;
    }

    // All or nothing: one bad field rejects the whole result, and an invalid tree, as when there
    // is no such child, fails at once.
    bool isAcceptableAnalysisResult (const juce::ValueTree& ar)
    {
        if (! ar.isValid())
            return false;

        const auto& version = ar[result::version];
        // The version must be stored as an int; a double 1.0 fails.
        if (! version.isInt() || (int) version != result::currentVersion)
            return false;

        if (! PluginState::isIntegralInRange (ar, result::key, maxKey)
            || ! PluginState::isIntegralInRange (ar, result::scale, maxScale)
            || ! PluginState::isIntegralInRange (ar, result::note, maxKey))
            return false;

        const auto key = (int) ar[result::key];
        // Key and scale are both set or both -1: key 3 with scale -1 is rejected.
        if ((key >= 0) != ((int) ar[result::scale] >= 0))
            return false;

        // Each flag must be stored as a bool; an int 1 fails.
        for (const auto& flag : { result::verified, result::relative, result::completed, result::filePreview, result::hostAssisted })
            if (! ar[flag].isBool())
                return false;

        if (! (bool) ar[result::completed])
            return false;

        const auto& bpm = ar[result::bpm];
        // A tempo of 0 stands for none; any other tempo must lie inside TempoEstimator's range.
        if (! isFiniteNumber (bpm) || ! ((double) bpm == 0.0 || TempoEstimator::isInTempoRange ((double) bpm)))
            return false;

        const auto& evidence = ar[result::evidence];
        if (! isFiniteNumber (evidence) || (double) evidence < 0.0 || (double) evidence > 1.0)
            return false;

        const auto verified = (bool) ar[result::verified];
        const auto relative = (bool) ar[result::relative];
        // Verified or relative needs a key, and the two exclude each other: verified with key -1,
        // or verified and relative together, both fail.
        return ! ((verified || relative) && key < 0) && ! (verified && relative);
    }

    // Converts an accepted result while still clamping each field on its own: an out-of-range
    // index becomes -1, an out-of-range tempo 0 and a bad waveform point 0.
    PluginState::SavedAnalysis readAnalysisResult (const juce::ValueTree& ar)
    {
        const auto readIndex = [&] (const juce::Identifier& name, int max)
        {
            // A missing property reads as -1, the same as none.
            const auto value = (int) ar.getProperty (name, -1);
            return juce::isPositiveAndNotGreaterThan (value, max) ? value : -1;
        };

        PluginState::SavedAnalysis saved;
        auto& r = saved.result;
        r.completed = true;
        r.key = readIndex (result::key, maxKey);
        r.scale = readIndex (result::scale, maxScale);
        r.note = readIndex (result::note, maxKey);
        // The flags hold only while both key and scale are present.
        r.verified = (bool) ar[result::verified] && r.key >= 0 && r.scale >= 0;
        r.relative = (bool) ar[result::relative] && r.key >= 0 && r.scale >= 0;
        r.evidence = juce::jlimit (0.0f, 1.0f, (float) (double) ar[result::evidence]);

        const auto bpm = (double) ar[result::bpm];
        r.bpm = TempoEstimator::isInTempoRange (bpm) ? (float) bpm : 0.0f;

        for (int i = 0; i < waveformSize; ++i)
        {
            const auto value = (double) ar.getProperty (result::wave (i), 0.0);
            r.waveform[(size_t) i] = isFiniteFloat (value) ? (float) value : 0.0f;
        }

        saved.filePreview = (bool) ar[result::filePreview];
        saved.hostAssisted = (bool) ar[result::hostAssisted];
        return saved;
    }

    // JUCE's parameter state binds every direct child whose "id" names a parameter, whatever its
    // type. A value that is not a finite float would reach the audio path through the parameter;
    // without it the parameter keeps its default.
    void dropNonFiniteParameterValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
    {
        for (auto child : tree)
            if (child.hasProperty (valueProperty) && ! isFiniteFloat ((double) child[valueProperty])
                && parameters.getParameter (child[idProperty].toString()) != nullptr)
                child.removeProperty (valueProperty, nullptr);
    }
}

// A missing property is a void var and fails; with max 11, -1 and 11 pass while 2.5, -2 and 12
// fail.
bool PluginState::isIntegralInRange (const juce::ValueTree& tree, const juce::Identifier& name, int max)
{
    const auto& value = tree[name];

    if (! isFiniteNumber (value))
        return false;

    const auto number = (double) value;
    return number == std::floor (number) && number >= -1.0 && number <= (double) max;
}

void PluginState::write (const Contents& state, juce::MemoryBlock& destData)
{
    // Works on a copy, so the caller's tree keeps its own children.
    auto tree = state.parameters.createCopy();
    tree.setProperty (editorSizeModeProperty, state.editorSizeMode, nullptr);

    // Every copy goes, so a blob that arrived with duplicates cannot keep a stale one.
    removeAllChildren (tree, hostedTargetType);
    tree.appendChild (state.hostedTarget, nullptr);

    removeAllChildren (tree, analysisResultType);
    if (state.analysis.has_value())
        tree.appendChild (createAnalysisResult (*state.analysis), nullptr);

    // false means destData's old content is replaced, not appended to.
    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

std::optional<PluginState::Contents> PluginState::read (const void* data, int sizeInBytes,
                                                        const juce::AudioProcessorValueTreeState& parameters)
{
    // JUCE's reader trusts the blob; a blob it cannot take safely is unreadable.
    if (data == nullptr || sizeInBytes <= 0 || ! ValueTreeBlobCheck::isSafeToRead (data, (size_t) sizeInBytes))
        return {};

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return {};

    Contents state;
    state.editorSizeMode = Numbers::clampedInt ((double) tree.getProperty (editorSizeModeProperty, 1), 1, 0, 2);

    // A blob saved without the voice type child gets one with value 0, so that parameter loads at
    // 0.
    if (! tree.getChildWithProperty (idProperty, ParameterIDs::voiceType).isValid())
        tree.appendChild (juce::ValueTree (paramType, { { idProperty, ParameterIDs::voiceType }, { valueProperty, 0.0 } }), nullptr);

    // Runs before the tree is handed on, so replaceState never sees such a value.
    dropNonFiniteParameterValues (parameters, tree);
    state.parameters = tree;
    state.hostedTarget = tree.getChildWithName (hostedTargetType);

    const auto ar = tree.getChildWithName (analysisResultType);
    // A rejected result leaves analysis empty while the rest of the state still loads.
    if (isAcceptableAnalysisResult (ar))
        state.analysis = readAnalysisResult (ar);

    return state;
}
