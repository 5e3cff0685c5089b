/*
 * Tests the processor's fixed answers to the host, the bus layouts it accepts, how it takes the
 * track name, how it survives overrides called in any order, and how its state saves and restores.
 * Two helpers feed these checks. makeLayout builds a layout with one input and one output bus.
 * makeNoise builds repeatable noise buffers. The state test also edits a saved tree by hand, so it
 * can load a state that lacks a parameter.
 */
#include <gtest/gtest.h>

#include "processor/TovarinAudioProcessor.h"
#include "processor/ParameterLayout.h"
#include "PrivateLinkProcessor.h"

namespace
{
    using Set = juce::AudioChannelSet;

    // The layout holds exactly one input and one output bus, the shape the processor declares, so
    // checkBusesLayoutSupported judges only the two channel sets.
    juce::AudioProcessor::BusesLayout makeLayout (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    // Each sample is nextFloat() in [0, 1) mapped by x * 2 - 1 to [-1, 1), so 0.75 becomes 0.5.
    // The caller's seed makes the same buffer every time.
    juce::AudioBuffer<float> makeNoise (int channels, int samples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }
}

TEST (TovarinAudioProcessor, FixedOverrides)
{
    TovarinAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Brondel");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // With no layout asked for, the processor comes up stereo in and stereo out.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (TovarinAudioProcessor, SupportsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case { Set input, output; bool supported; };

    // Only matching mono or matching stereo passes. A mismatch, a disabled input, or a wider set
    // such as LCR or quadraphonic is refused.
    const std::vector<Case> cases
    {
        { Set::mono(),       Set::mono(),       true },
        { Set::stereo(),     Set::stereo(),     true },
        { Set::mono(),       Set::stereo(),     false },
        { Set::stereo(),     Set::mono(),       false },
        { Set::disabled(),   Set::stereo(),     false },
        { Set::disabled(),   Set::mono(),       false },
        { Set::createLCR(),  Set::createLCR(),  false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    TovarinAudioProcessor processor;

    for (const auto& c : cases)
    {
        // One EXPECT serves every case, so the trace names the layout pair of whichever case
        // fails.
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.input, c.output)), c.supported);
    }
}

TEST (TovarinAudioProcessor, UpdateTrackPropertiesTakesTheNameOrClearsIt)
{
    TovarinAudioProcessor processor;

    juce::AudioProcessor::TrackProperties named;
    named.name = "Lead vocal";
    processor.updateTrackProperties (named);
    EXPECT_EQ (processor.trackName, "Lead vocal");

    // An empty TrackProperties carries no name, and the stored name must be cleared rather than
    // kept from before.
    processor.updateTrackProperties ({});
    EXPECT_TRUE (processor.trackName.isEmpty());
}

// A host may call the overrides in any order, processing included before the first prepare.
TEST (TovarinAudioProcessor, SurvivesOverridesInAnyOrder)
{
    PrivateLinkProcessor processor;
    juce::MidiBuffer midi;

    // Before the first prepare there is nothing to align the output with: it is the input, untouched.
    auto process = [&] (int channels, int samples, bool prepared = true)
    {
        // The block length doubles as the seed, so each block size gets its own noise, yet the
        // same noise on every run.
        const auto input = makeNoise (channels, samples, samples);
        auto buffer = input;
        // Every block passes through normal and bypassed processing in turn. Each output sample
        // must be finite, and before the first prepare it must also equal the input.
        processor.processBlock (buffer, midi);
        processor.processBlockBypassed (buffer, midi);

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < samples; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

                if (! prepared)
                {
                    ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;
                }
            }
        }
    };

    process (2, 256, false);
    // Blocks with zero channels or zero samples, before any prepare, must pass without touching
    // anything.
    process (0, 0, false);
    process (1, 0, false);
    // Release, reset and a state round trip all run while nothing has been prepared.
    processor.releaseResources();
    processor.reset();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.prepareToPlay (48000.0, 512);
    // After a prepare, blocks come at the full prepared size and then smaller and mono.
    process (2, 512);
    process (1, 64);
    // Two prepares follow one another with no block between, and the second one's full 4096-sample
    // size is then processed.
    processor.prepareToPlay (44100.0, 128);
    processor.prepareToPlay (96000.0, 4096);
    process (2, 4096);
    processor.releaseResources();
    // Processing after a release must still give finite output. prepared stays true here, so only
    // finiteness is checked.
    process (2, 64);
    processor.releaseResources();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST (TovarinAudioProcessor, ParameterStateRoundTripsAndAddsMissingVoiceType)
{
    TovarinAudioProcessor source;
    // setValueNotifyingHost takes a normalised 0..1 value. The test expects retune's 0.3 to read
    // back as a raw 30.
    source.parameters.getParameter (ParameterIDs::voiceType)->setValueNotifyingHost (1.0f);
    source.parameters.getParameter (ParameterIDs::retune)->setValueNotifyingHost (0.3f);
    // The editor size mode travels in the saved state along with the parameters.
    source.editorSizeMode = 2;

    juce::MemoryBlock state;
    source.getStateInformation (state);

    TovarinAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (*restored.parameters.getRawParameterValue (ParameterIDs::voiceType), 1.0f);
    EXPECT_NEAR (*restored.parameters.getRawParameterValue (ParameterIDs::retune), 30.0f, 1.0e-4f);
    EXPECT_EQ (restored.editorSizeMode.load(), 2);

    // A state saved before the vocal-range switch existed loads with the male range.
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    // Removing the child whose id is the voice type's parameter ID gives a state that looks as if
    // the parameter never existed.
    tree.removeChild (tree.getChildWithProperty ("id", ParameterIDs::voiceType), nullptr);
    juce::MemoryBlock oldState;
    {
        // The stream is destroyed at the end of this block, so oldState holds the written tree
        // before it is read below.
        juce::MemoryOutputStream stream (oldState, false);
        tree.writeToStream (stream);
    }

    // restored still holds voiceType 1.0 from the load above. Reading 0.0 here proves a missing
    // parameter is reset to its default, not left at its previous value.
    restored.setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_FLOAT_EQ (*restored.parameters.getRawParameterValue (ParameterIDs::voiceType), 0.0f);
}
