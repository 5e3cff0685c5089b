/*
 * Checks how TovarinAudioProcessor saves and restores its state: the blob is a PARAMETERS tree
 * holding parameter children, a HostedTarget child and, when there is a result, an AnalysisResult
 * child. Helpers turn saves into trees and trees back into restores, so each test edits a genuine
 * save and loads it. Restores of unreadable or hostile data must leave the save bytes and the
 * listen cycle unchanged. Bad values fall back to defaults or clamps, and an AnalysisResult is
 * either taken as an import or rejected, which leaves the listener live. Saves write back unknown
 * content byte for byte, keep one HostedTarget and one AnalysisResult, and derive the result from
 * an import or from the listener.
 */
#include <gtest/gtest.h>

#include "analysis/ListeningAnalyzerProbe.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginState.h"
#include "processor/TovarinAudioProcessor.h"
#include "support/HostileBlobs.h"
#include "support/StateBlobs.h"

namespace
{
    // Goes through the processor's own save, so tests start from exactly what it writes.
    juce::ValueTree saveTree (TovarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    void restore (TovarinAudioProcessor& processor, const juce::ValueTree& tree)
    {
        // Restores through setStateInformation, the same call a host makes, with the blob size
        // narrowed to int.
        const auto blob = toBlob (tree);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    // Builds a result that passes every check: RejectsAnalysisResultsThatFailAnyCheck changes one
    // property at a time from it, and the accepted cases start from it too. The 256 wave
    // properties run from 0 to 255/512.
    juce::ValueTree makeAnalysisResult()
    {
        juce::ValueTree ar ("AnalysisResult");
        ar.setProperty ("version", 1, nullptr);
        ar.setProperty ("completed", true, nullptr);
        ar.setProperty ("filePreview", true, nullptr);
        ar.setProperty ("hostAssisted", true, nullptr);
        ar.setProperty ("key", 4, nullptr);
        ar.setProperty ("scale", 0, nullptr);
        ar.setProperty ("note", 7, nullptr);
        ar.setProperty ("bpm", 120.0, nullptr);
        ar.setProperty ("verified", true, nullptr);
        ar.setProperty ("relative", false, nullptr);
        ar.setProperty ("evidence", 0.75, nullptr);

        for (int i = 0; i < 256; ++i)
            ar.setProperty ("wave" + juce::String (i), i / 512.0, nullptr);

        return ar;
    }

    // Appends to a fresh save, so the tree still carries every parameter and the HostedTarget.
    juce::ValueTree stateWith (TovarinAudioProcessor& processor, const juce::ValueTree& ar)
    {
        auto tree = saveTree (processor);
        tree.appendChild (ar, nullptr);
        return tree;
    }

    float raw (TovarinAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Live listening means no import is active and the analyser is still listening; rejected or
    // dropped results must leave this true.
    bool isListeningLive (TovarinAudioProcessor& processor)
    {
        return ! processor.importedActive.load() && processor.listeningAnalyzer.isListening();
    }
}

TEST (PluginState, FreshSaveHasEmptyHostedTargetAndNoAnalysisResult)
{
    TovarinAudioProcessor processor;
    const auto tree = saveTree (processor);

    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_EQ ((int) tree["editorSizeMode"], 1);
    // 21 children besides the HostedTarget; a fresh processor adds no AnalysisResult.
    EXPECT_EQ (tree.getNumChildren(), 21 + 1);
    ASSERT_TRUE (tree.getChildWithName ("HostedTarget").isValid());
    EXPECT_EQ (tree.getChildWithName ("HostedTarget").getNumProperties(), 0);
    EXPECT_FALSE (tree.getChildWithName ("AnalysisResult").isValid());
}

TEST (PluginState, EditorSizeModeIsClampedOrDefaulted)
{
    struct Case { juce::var saved; int expected; };
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    // Missing and NaN fall back to 1; everything else is clamped to 0...2 after truncation. So
    // text "2" reads as 2, 1.9 as 1, +infinity and 1e300 as 2, their negatives as 0, and 2^40 as
    // 2.
    const std::vector<Case> cases
    {
        { {}, 1 }, { 0, 0 }, { 2, 2 }, { 7, 2 }, { -3, 0 }, { "2", 2 }, { 1.9, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1 }, { infinity, 2 }, { -infinity, 0 },
        { 1.0e300, 2 }, { -1.0e300, 0 }, { (juce::int64) 1 << 40, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved.toString());
        TovarinAudioProcessor processor;
        // Starting from 0 makes a fallback to the default 1 show up as a change.
        processor.editorSizeMode = 0;
        auto tree = saveTree (processor);

        if (c.saved.isVoid())
            tree.removeProperty ("editorSizeMode", nullptr);
        else
            tree.setProperty ("editorSizeMode", c.saved, nullptr);

        restore (processor, tree);
        EXPECT_EQ (processor.editorSizeMode.load(), c.expected);
    }
}

TEST (PluginState, UnreadableBlobsChangeNothing)
{
    TovarinAudioProcessor processor;
    processor.parameters.getParameter (ParameterIDs::retune)->setValueNotifyingHost (0.1f);
    processor.editorSizeMode = 2;
    processor.listeningAnalyzer.stopListening();
    const auto cycle = processor.listeningAnalyzer.listenCycle.load();

    const char garbage[] { 0, 1, 2, 3, 4, 5 };   // an empty type: not a tree
    // A null pointer with a size, a zero size, a negative size and bytes that form no tree must
    // each be ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (garbage, 0);
    processor.setStateInformation (garbage, -8);
    processor.setStateInformation (garbage, (int) sizeof (garbage));

    // retune was set to normalized 0.1, which reads back as raw 10; it must survive all four
    // calls.
    EXPECT_NEAR (raw (processor, ParameterIDs::retune), 10.0f, 1.0e-4f);
    EXPECT_EQ (processor.editorSizeMode.load(), 2);
    // An unchanged listen cycle shows the listener was not restarted either.
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), cycle);
}

// JUCE binds a parameter to every direct child whose "id" names it, whatever the child's type.
TEST (PluginState, NonFiniteParameterValuesFallBackToTheirDefaults)
{
    struct Case { const char* name; const char* childType; juce::var value; };

    // Each case replaces inputTrim's child with one of the given type. inputTrim must land at its
    // default 0, while gain, set to a finite 12 in the same tree, must still load, so one bad
    // value does not spoil the rest of the restore.
    const std::vector<Case> cases
    {
        { "NaN",                  "PARAM", std::numeric_limits<double>::quiet_NaN() },
        { "infinite",             "PARAM", -std::numeric_limits<double>::infinity() },
        { "beyond a float",       "PARAM", 1.0e300 },
        { "NaN as text",          "PARAM", "nan" },
        { "NaN on another type",  "X",     std::numeric_limits<double>::quiet_NaN() },
        { "huge on another type", "Y",     -1.0e300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TovarinAudioProcessor processor;
        // Moving both away from their defaults first makes a stale value distinguishable from the
        // expected one.
        processor.parameters.getParameter (ParameterIDs::inputTrim)->setValueNotifyingHost (0.9f);
        processor.parameters.getParameter (ParameterIDs::gain)->setValueNotifyingHost (0.9f);

        auto tree = saveTree (processor);
        tree.removeChild (tree.getChildWithProperty ("id", ParameterIDs::inputTrim), nullptr);
        tree.appendChild (juce::ValueTree (c.childType, { { "id", ParameterIDs::inputTrim }, { "value", c.value } }), nullptr);
        tree.getChildWithProperty ("id", ParameterIDs::gain).setProperty ("value", 12.0, nullptr);
        restore (processor, tree);

        EXPECT_EQ (raw (processor, ParameterIDs::inputTrim), 0.0f);
        EXPECT_EQ (raw (processor, ParameterIDs::gain), 12.0f);
    }
}

TEST (PluginState, HostileBlobsAreRefusedAndChangeNothing)
{
    TovarinAudioProcessor processor;
    processor.parameters.getParameter (ParameterIDs::retune)->setValueNotifyingHost (0.1f);
    processor.editorSizeMode = 2;

    FileAnalysisResult result;
    result.key = 5;
    result.scale = 1;
    result.verified = true;
    result.completed = true;
    // The import makes importedActive true, and each hostile blob must leave it in place.
    processor.applyFileAnalysisResult (result);

    juce::MemoryBlock before;
    processor.getStateInformation (before);
    const auto cycle = processor.listeningAnalyzer.listenCycle.load();

    for (const auto& blob : HostileBlobs::all())
    {
        SCOPED_TRACE (blob.name);
        processor.setStateInformation (blob.bytes.getData(), (int) blob.bytes.getSize());

        juce::MemoryBlock after;
        processor.getStateInformation (after);
        // Comparing whole saves catches any change to parameters, editor size or the import.
        EXPECT_EQ (after, before);
        EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), cycle);
        EXPECT_TRUE (processor.importedActive.load());
    }
}

// Names and texts in any script come back as they were saved, byte for byte.
TEST (PluginState, Utf8NamesAndTextsRoundTripByteForByte)
{
    // The literal mixes UTF-8 sequences of two, three and four bytes.
    const auto text = juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e");

    TovarinAudioProcessor processor;
    auto tree = saveTree (processor);
    // Non-ASCII text goes into a property name, a property value, an array entry and a child type,
    // with that child placed first among the children.
    tree.setProperty (juce::Identifier ("note " + text), text, nullptr);
    tree.getChildWithProperty ("id", ParameterIDs::retune).setProperty ("label", text, nullptr);
    tree.getChildWithProperty ("id", ParameterIDs::gain).setProperty ("labels", juce::Array<juce::var> { text, "" }, nullptr);
    tree.addChild (juce::ValueTree (juce::Identifier ("Notes" + text), { { "text", text } }), 0, nullptr);

    const auto blob = toBlob (tree);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Equal bytes mean the save keeps content it does not know, in its place and order.
    EXPECT_EQ (saved, blob);
    EXPECT_EQ (saveTree (processor)[juce::Identifier ("note " + text)].toString().toStdString(),
               "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e");
}

TEST (PluginState, SaveReplacesEveryDuplicateChild)
{
    TovarinAudioProcessor processor;
    auto tree = saveTree (processor);
    // The save already has a HostedTarget, so the restored tree holds two of them and two
    // AnalysisResults.
    tree.appendChild (juce::ValueTree ("HostedTarget", { { "target", 1 } }), nullptr);
    tree.appendChild (makeAnalysisResult(), nullptr);
    tree.appendChild (makeAnalysisResult(), nullptr);
    restore (processor, tree);

    int hostedTargets = 0, analysisResults = 0;
    for (const auto& child : saveTree (processor))
    {
        hostedTargets += child.hasType ("HostedTarget") ? 1 : 0;
        analysisResults += child.hasType ("AnalysisResult") ? 1 : 0;
    }

    // The next save writes one of each, whatever the duplicates held.
    EXPECT_EQ (hostedTargets, 1);
    EXPECT_EQ (analysisResults, 1);
}

TEST (PluginState, RejectsAnalysisResultsThatFailAnyCheck)
{
    // Each mutation breaks one rule. The version must be an int equal to 1. Key and scale must be
    // whole numbers in range, and only one of them being -1 fails. The note must be present and
    // finite, flags must be present bools, and completed must be true. A bpm of 30, 241 or
    // infinity fails, while 0, 96 and 120 pass below. Evidence must be a number in 0...1. A result
    // may be neither both verified and relative, nor relative without a key.
    const std::vector<std::pair<const char*, std::function<void (juce::ValueTree&)>>> mutations
    {
        { "version 2",               [] (auto& ar) { ar.setProperty ("version", 2, nullptr); } },
        { "version as text",         [] (auto& ar) { ar.setProperty ("version", "1", nullptr); } },
        { "version as double",       [] (auto& ar) { ar.setProperty ("version", 1.0, nullptr); } },
        { "key 3.5",                 [] (auto& ar) { ar.setProperty ("key", 3.5, nullptr); } },
        { "key 12",                  [] (auto& ar) { ar.setProperty ("key", 12, nullptr); } },
        { "key -2",                  [] (auto& ar) { ar.setProperty ("key", -2, nullptr); } },
        { "key as text",             [] (auto& ar) { ar.setProperty ("key", "4", nullptr); } },
        { "scale 6",                 [] (auto& ar) { ar.setProperty ("scale", 6, nullptr); } },
        { "note missing",            [] (auto& ar) { ar.removeProperty ("note", nullptr); } },
        { "note NaN",                [] (auto& ar) { ar.setProperty ("note", std::numeric_limits<double>::quiet_NaN(), nullptr); } },
        { "scale -1 with key 4",     [] (auto& ar) { ar.setProperty ("scale", -1, nullptr); } },
        { "key -1 with scale 0",     [] (auto& ar) { ar.setProperty ("key", -1, nullptr); } },
        { "verified as int",         [] (auto& ar) { ar.setProperty ("verified", 1, nullptr); } },
        { "hostAssisted missing",    [] (auto& ar) { ar.removeProperty ("hostAssisted", nullptr); } },
        { "completed false",         [] (auto& ar) { ar.setProperty ("completed", false, nullptr); } },
        { "bpm 30",                  [] (auto& ar) { ar.setProperty ("bpm", 30.0, nullptr); } },
        { "bpm 241",                 [] (auto& ar) { ar.setProperty ("bpm", 241, nullptr); } },
        { "bpm infinite",            [] (auto& ar) { ar.setProperty ("bpm", std::numeric_limits<double>::infinity(), nullptr); } },
        { "evidence 1.5",            [] (auto& ar) { ar.setProperty ("evidence", 1.5, nullptr); } },
        { "evidence -0.1",           [] (auto& ar) { ar.setProperty ("evidence", -0.1, nullptr); } },
        { "evidence as text",        [] (auto& ar) { ar.setProperty ("evidence", "0.5", nullptr); } },
        { "verified and relative",   [] (auto& ar) { ar.setProperty ("relative", true, nullptr); } },
        { "relative without key",    [] (auto& ar) { ar.setProperty ("verified", false, nullptr); ar.setProperty ("relative", true, nullptr);
                                                     ar.setProperty ("key", -1, nullptr); ar.setProperty ("scale", -1, nullptr); } },
    };

    for (const auto& [name, mutate] : mutations)
    {
        SCOPED_TRACE (name);
        TovarinAudioProcessor processor;
        auto ar = makeAnalysisResult();
        mutate (ar);
        restore (processor, stateWith (processor, ar));

        // A rejected result leaves the processor as a fresh one would be: listening live, no file
        // preview and no verified key.
        EXPECT_TRUE (isListeningLive (processor));
        EXPECT_FALSE (processor.filePreview.load());
        EXPECT_FALSE (processor.isKeyVerified());
    }
}

TEST (PluginState, RestoreOverAnActiveImportDropsIt)
{
    auto rejected = makeAnalysisResult();
    rejected.setProperty ("version", 2, nullptr);

    // A save with no result and one with a rejected result must both drop the import.
    for (const auto& ar : { juce::ValueTree(), rejected })
    {
        SCOPED_TRACE (ar.isValid() ? "rejected result" : "no result");
        TovarinAudioProcessor processor;
        // The first restore imports makeAnalysisResult, so there is an active import to drop.
        restore (processor, stateWith (processor, makeAnalysisResult()));
        ASSERT_TRUE (processor.importedActive.load());
        ASSERT_TRUE (processor.isKeyVerified());
        const auto cycle = processor.listeningAnalyzer.listenCycle.load();

        auto tree = saveTree (processor);
        tree.removeChild (tree.getChildWithName ("AnalysisResult"), nullptr);
        if (ar.isValid())
            tree.appendChild (ar.createCopy(), nullptr);
        restore (processor, tree);

        EXPECT_TRUE (isListeningLive (processor));
        // Dropping the import starts a new listen cycle.
        EXPECT_GT (processor.listeningAnalyzer.listenCycle.load(), cycle);
        EXPECT_FALSE (processor.filePreview.load());
        EXPECT_FALSE (processor.importedHostAssisted.load());
        EXPECT_FALSE (processor.isKeyVerified());
        // Nothing is left for the next save to write back as a result.
        EXPECT_FALSE (saveTree (processor).getChildWithName ("AnalysisResult").isValid());
    }
}

TEST (PluginState, AcceptedAnalysisResultsRestoreAsAnImport)
{
    // The tempo arrives as a double, an int and zero; zero is accepted in the unverified cases.
    struct Case { const char* name; bool verified, relative; juce::var bpm; bool keyVerified, relativeKey; float expectedBpm; };

    const std::vector<Case> cases
    {
        { "verified",          true,  false, 120.0, true,  false, 120.0f },
        { "relative",          false, true,  0,     false, true,  0.0f },
        { "candidate only",    false, false, 0.0,   false, false, 0.0f },
        { "integral tempo",    true,  false, 96,    true,  false, 96.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TovarinAudioProcessor processor;
        auto ar = makeAnalysisResult();
        ar.setProperty ("verified", c.verified, nullptr);
        ar.setProperty ("relative", c.relative, nullptr);
        ar.setProperty ("bpm", c.bpm, nullptr);
        // NaN and -1e300 wave values load as 0 without getting the result rejected.
        ar.setProperty ("wave3", std::numeric_limits<double>::quiet_NaN(), nullptr);
        ar.setProperty ("wave4", -1.0e300, nullptr);
        restore (processor, stateWith (processor, ar));

        EXPECT_TRUE (processor.importedActive.load());
        EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), 6) << "the restore's live cycle is ended again";
        EXPECT_EQ (processor.isKeyVerified(), c.keyVerified);
        EXPECT_EQ (processor.isRelativeKey(), c.relativeKey);
        EXPECT_EQ (processor.importedBpm.load(), c.expectedBpm);
        EXPECT_EQ (processor.importedCandidateKey.load(), 4);
        EXPECT_EQ (processor.importedCandidateScale.load(), 0);
        EXPECT_EQ (processor.importedNote.load(), 7);
        EXPECT_FLOAT_EQ (processor.getAnalysisEvidence(), 0.75f);
        EXPECT_TRUE (processor.filePreview.load());
        EXPECT_TRUE (processor.importedHostAssisted.load());
        EXPECT_EQ (processor.waveform[3].load(), 0.0f);
        EXPECT_EQ (processor.waveform[4].load(), 0.0f);
        EXPECT_FLOAT_EQ (processor.waveform[200].load(), 200.0f / 512.0f);

        // importedKey and importedScale are checked only for a verified key; the candidate fields
        // hold key 4 and scale 0 in every case.
        if (c.keyVerified)
        {
            EXPECT_EQ (processor.importedKey.load(), 4);
            EXPECT_EQ (processor.importedScale.load(), 0);
        }
    }
}

TEST (PluginState, ImportedResultRoundTripsThroughSave)
{
    TovarinAudioProcessor source;
    FileAnalysisResult result;
    result.key = 2;
    result.scale = 1;
    result.note = 9;
    result.verified = true;
    result.completed = true;
    result.bpm = 88.0f;
    result.evidence = 0.6f;
    result.waveform.fill (0.25f);
    source.applyFileAnalysisResult (result);

    const auto saved = saveTree (source).getChildWithName ("AnalysisResult");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ ((int) saved["key"], 2);
    EXPECT_EQ ((int) saved["scale"], 1);
    EXPECT_EQ ((int) saved["note"], 9);
    EXPECT_TRUE ((bool) saved["verified"]);
    // The save writes verified as a bool, which the restore requires, and bpm as a double.
    EXPECT_TRUE (saved["verified"].isBool());
    EXPECT_TRUE (saved["bpm"].isDouble());
    EXPECT_DOUBLE_EQ ((double) saved["bpm"], 88.0);
    EXPECT_NEAR ((double) saved["evidence"], 0.6, 1.0e-6);

    TovarinAudioProcessor destination;
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    // A fresh processor loading that blob ends up with the same verified import.
    destination.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_TRUE (destination.isKeyVerified());
    EXPECT_EQ (destination.importedKey.load(), 2);
    EXPECT_EQ (destination.importedScale.load(), 1);
    EXPECT_EQ (destination.importedBpm.load(), 88.0f);
    EXPECT_EQ (destination.waveform[17].load(), 0.25f);
}

TEST (PluginState, LiveRingIsSavedOldestFirst)
{
    TovarinAudioProcessor processor;
    processor.listeningAnalyzer.verifiedCycle = 2;   // the open cycle's key is verified
    processor.listeningAnalyzer.verifiedKey = 5;
    processor.listeningAnalyzer.verifiedScale = 1;

    // 300 writes wrap the 256 slots: slots 0...43 end with 256...299 and slots 44...255 keep
    // 44...255. So the oldest value, 44, sits at 300 % 256 = 44.
    for (uint32_t n = 0; n < 300; ++n)
        processor.waveform[n % 256].store ((float) n);
    processor.waveformWriteCount = 300;

    const auto saved = saveTree (processor).getChildWithName ("AnalysisResult");
    ASSERT_TRUE (saved.isValid());
    EXPECT_EQ ((int) saved["key"], 5);
    EXPECT_EQ ((int) saved["scale"], 1);
    // A result taken from the listener is not a file preview.
    EXPECT_FALSE ((bool) saved["filePreview"]);
    // wave0 takes slot 44 and wave255 takes slot 43, the last one written.
    EXPECT_EQ ((double) saved["wave0"], 44.0);
    EXPECT_EQ ((double) saved["wave255"], 299.0);
}

TEST (PluginState, FinishedUnverifiedCycleSavesTheCandidate)
{
    TovarinAudioProcessor processor;
    auto& analyser = processor.listeningAnalyzer;
    analyser.candidateKey = 7;
    analyser.candidateScale = 0;
    analyser.listenCycle = 2;
    analyser.listeningState = 3;
    analyser.relativeUnresolved = true;

    const auto saved = saveTree (processor).getChildWithName ("AnalysisResult");
    ASSERT_TRUE (saved.isValid());
    // An unverified candidate is still saved, with verified false and the relative flag carried
    // over.
    EXPECT_FALSE ((bool) saved["verified"]);
    EXPECT_TRUE ((bool) saved["relative"]);
    EXPECT_EQ ((int) saved["key"], 7);
    EXPECT_EQ ((int) saved["scale"], 0);
}

// Root and scale set by hand stop the listener: a stopped cycle has not finished, and its
// unverified candidate is not a result to keep, nor to bring back as an import.
TEST (PluginState, ACycleStoppedByHandSavesNoResult)
{
    ListeningEvaluation::Outcome estimate;
    estimate.estimated = true;
    estimate.key.key = 7;
    estimate.key.scale = 0;
    estimate.key.keyScore = 0.6f;
    estimate.state = ListeningEvaluation::keySteady;

    for (const auto passAfterTheStop : { false, true })
    {
        SCOPED_TRACE (passAfterTheStop ? "a pass under way publishes after the stop" : "stopped after an estimate");
        TovarinAudioProcessor processor;
        auto& analyser = processor.listeningAnalyzer;
        // The estimate is published for the current cycle, and then listening is stopped by hand.
        ListeningAnalyzerProbe::analysedCycle (analyser) = analyser.listenCycle.load();
        ListeningAnalyzerProbe::publish (analyser, estimate);
        analyser.stopListening();

        // A second publish after the stop must not turn the stopped cycle into a result.
        if (passAfterTheStop)
            ListeningAnalyzerProbe::publish (analyser, estimate);

        const auto saved = saveTree (processor);
        EXPECT_FALSE (saved.getChildWithName ("AnalysisResult").isValid());

        TovarinAudioProcessor reloaded;
        // Reloading that save starts listening afresh instead of importing.
        restore (reloaded, saved);
        EXPECT_TRUE (isListeningLive (reloaded));
    }
}

TEST (PluginState, IntegralInRangeAcceptsOnlyFiniteWholeNumbers)
{
    struct Case { juce::var value; bool expected; };
    // The upper bound 11 is inclusive, and -1 is accepted while -2 is not. An int, an int64 and a
    // whole double pass; text, a bool, a missing property and infinity fail.
    const std::vector<Case> cases
    {
        { 3, true }, { (juce::int64) 11, true }, { 4.0, true }, { -1, true },
        { -2, false }, { 12, false }, { 3.5, false }, { "3", false }, { true, false }, { {}, false },
        { std::numeric_limits<double>::infinity(), false },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("T");
        if (! c.value.isVoid())
            tree.setProperty ("p", c.value, nullptr);

        EXPECT_EQ (PluginState::isIntegralInRange (tree, "p", 11), c.expected) << c.value.toString();
    }
}
