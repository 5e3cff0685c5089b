#include <gtest/gtest.h>

#include "processor/PluginState.h"
#include "processor/TovarinAudioProcessor.h"
#include "processor/ValueTreeBlobCheck.h"
#include "support/BlobMutator.h"
#include "support/HostileBlobs.h"
#include "support/StateBlobs.h"

// Damaged or hostile blobs: bytes changed, cut or added, and structure that lies (counts,
// lengths, names, texts, value types, nesting). BRONDEL_FUZZ_BLOBS sets how many.
TEST (PluginStateFuzz, DamagedBlobsNeverCrashNorLeaveNonFiniteValues)
{
    // A hosted target's text long enough that JUCE's String has no slack to write into.
    juce::MemoryBlock targetState (300);
    juce::Random (7).fillBitsRandomly (targetState.getData(), targetState.getSize());

    auto tree = juce::ValueTree::readFromData (stateWithImportedResult().getData(), stateWithImportedResult().getSize());
    tree.getChildWithName ("HostedTarget").setProperty ("target", 1, nullptr)
                                          .setProperty ("data", targetState.toBase64Encoding(), nullptr);
    const auto valid = toBlob (tree);

    TovarinAudioProcessor processor;
    BlobMutator mutator (valid, 20261214);
    const auto rounds = HostileBlobs::fuzzRounds (3000);

    for (int round = 0; round < rounds; ++round)
    {
        const auto blob = mutator.next();

        juce::MemoryBlock before;
        processor.getStateInformation (before);
        const auto cycleBefore = processor.listeningAnalyzer.listenCycle.load();

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << "round " << round;

        for (const auto& value : processor.waveform)
            ASSERT_TRUE (std::isfinite (value.load())) << "round " << round;

        ASSERT_TRUE (std::isfinite (processor.importedBpm.load()) && std::isfinite (processor.importedEvidence.load()));
        ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (processor.editorSizeMode.load(), 2));

        const auto refused = ! ValueTreeBlobCheck::isSafeToRead (blob.getData(), blob.getSize())
                             || ! juce::ValueTree::readFromData (blob.getData(), blob.getSize()).isValid();

        juce::MemoryBlock after;
        processor.getStateInformation (after);

        if (refused)
        {
            ASSERT_EQ (after, before) << "round " << round;
            ASSERT_EQ (processor.listeningAnalyzer.listenCycle.load(), cycleBefore) << "round " << round;
            continue;
        }

        // Whatever was taken is saved so that the next load takes it back as it was.
        ASSERT_TRUE (PluginState::read (after.getData(), (int) after.getSize(), processor.parameters).has_value()) << "round " << round;
        processor.setStateInformation (after.getData(), (int) after.getSize());

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        ASSERT_EQ (again, after) << "round " << round;
    }
}
