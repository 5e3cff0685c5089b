#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "bridge/TestParameter.h"

#include <array>
#include <functional>
#include <vector>

/** A hosted tuner stand-in that shows what the bridge did to it: the calls it received, the
    chunks and input samples it was fed, the parameter values written to it. Its output channel
    k is its input channel k times (k + 2), so a test can tell which target channel reached which
    host channel.

    Recording in processBlock uses only storage sized at construction, so the bridge's audio
    path can be checked for allocations with this target inside it. */
class TestTarget : public juce::AudioPluginInstance,
                   private juce::AudioProcessorParameter::Listener
{
public:
    /** A target whose main buses hold one channel count and accept only that count. */
    explicit TestTarget (int channels);

    /** A target that starts with initialSet on its main buses and accepts the listed channel
        counts there; with fixedAuxOutput it also has a quadraphonic output bus that refuses
        to be disabled. */
    TestTarget (const juce::AudioChannelSet& initialSet, juce::Array<int> acceptedChannelCounts, bool fixedAuxOutput);

    ~TestTarget() override;

    static float outputGain (int channel) { return (float) channel + 2.0f; }

    // Message-thread calls, in order, e.g. "prepare 44100 1024", "release", "setState 3".
    juce::StringArray calls;

    // What processBlock saw.
    static constexpr int maxChunks = 64;
    std::array<int, maxChunks> chunkLengths {};
    int numChunks = 0;
    juce::AudioBuffer<float> receivedInput { 2, 16384 };
    int numReceivedSamples = 0;
    int midiEventsSeen = 0;
    juce::AudioPlayHead* playHeadSeen = nullptr;

    juce::MemoryBlock liveState;

    // Called from the destructor with the calls received, so a test can follow a deleted target.
    std::function<void (const juce::StringArray& calls)> onDeleted;

    /** Adds a parameter; every write to it is recorded in parameterWrites. */
    TestParameter& addTestParameter (std::unique_ptr<TestParameter> parameter);

    // Parameter writes in order, e.g. "begin Scale", "set Scale Minor", "end Scale".
    juce::StringArray parameterWrites;

    // With an editor of its own (JUCE's generic one), created through createEditorIfNeeded.
    bool providesEditor = false;

    std::vector<int> chunks() const { return { chunkLengths.begin(), chunkLengths.begin() + numChunks }; }
    void forgetBlocks() { numChunks = 0; numReceivedSamples = 0; }

    //==============================================================================
    const juce::String getName() const override { return "Test Target"; }
    void fillInPluginDescription (juce::PluginDescription&) const override {}

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    void getStateInformation (juce::MemoryBlock& destData) override { destData.replaceAll (liveState.getData(), liveState.getSize()); }
    void setStateInformation (const void* data, int sizeInBytes) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return providesEditor; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;

    static BusesProperties busesFor (const juce::AudioChannelSet& initialSet, bool fixedAuxOutput);

    juce::Array<int> acceptedChannelCounts;
    bool fixedAuxOutput;
};
