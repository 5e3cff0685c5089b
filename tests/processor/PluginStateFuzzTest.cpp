#include <gtest/gtest.h>

#include "processor/TovarinAudioProcessor.h"

// Damaged or hostile blobs: random mutations, truncations and extensions of a valid state.
TEST (PluginStateFuzz, DamagedBlobsNeverCrashNorLeaveNonFiniteParameters)
{
    TovarinAudioProcessor source;
    FileAnalysisResult result;
    result.key = 3;
    result.scale = 0;
    result.verified = true;
    result.completed = true;
    result.bpm = 100.0f;
    result.waveform.fill (0.5f);
    source.applyFileAnalysisResult (result);

    juce::MemoryBlock valid;
    source.getStateInformation (valid);

    TovarinAudioProcessor processor;
    juce::Random random (20261214);

    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock blob (valid);
        auto* bytes = static_cast<uint8_t*> (blob.getData());

        switch (round % 4)
        {
            case 0:
                for (int n = 1 + random.nextInt (8); --n >= 0;)
                    bytes[random.nextInt ((int) blob.getSize())] = (uint8_t) random.nextInt (256);
                break;
            case 1:
                blob.setSize ((size_t) random.nextInt ((int) blob.getSize()));
                break;
            case 2:
                for (int n = 1 + random.nextInt (64); --n >= 0;)
                    blob.append (&n, 1);
                break;
            default:
                bytes[random.nextInt ((int) blob.getSize())] ^= (uint8_t) (1 << random.nextInt (8));
                blob.setSize (blob.getSize() - (size_t) random.nextInt (16));
                break;
        }

        juce::MemoryBlock before;
        processor.getStateInformation (before);
        const auto cycleBefore = processor.listeningAnalyzer.listenCycle.load();

        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << "round " << round;

        if (! juce::ValueTree::readFromData (blob.getData(), blob.getSize()).isValid())
        {
            juce::MemoryBlock after;
            processor.getStateInformation (after);
            ASSERT_EQ (after, before) << "round " << round;
            ASSERT_EQ (processor.listeningAnalyzer.listenCycle.load(), cycleBefore) << "round " << round;
        }
    }
}
