/*
 * Records, in public members, what a host does to this processor: message-thread calls, parameter
 * writes, block sizes and input samples, with fixed-size storage for the audio path. Its main
 * buses and an optional quadraphonic aux output are set at construction, and layouts are accepted
 * only within the given channel counts.
 */
#include "TestTarget.h"

namespace
{
    juce::AudioChannelSet setOf (int channels)
    {
        return juce::AudioChannelSet::canonicalChannelSet (channels);
    }
}

juce::AudioProcessor::BusesProperties TestTarget::busesFor (const juce::AudioChannelSet& initialSet, bool aux)
{
    auto buses = BusesProperties().withInput ("Input", initialSet, true)
                                  .withOutput ("Output", initialSet, true);

    // The aux bus is output bus 1, the one isBusesLayoutSupported checks for four channels.
    return aux ? buses.withOutput ("Aux", juce::AudioChannelSet::quadraphonic(), true) : buses;
}

TestTarget::TestTarget (int channels)
    : TestTarget (setOf (channels), { channels }, false)
{
}

TestTarget::TestTarget (const juce::AudioChannelSet& initialSet, juce::Array<int> accepted, bool aux)
    : juce::AudioPluginInstance (busesFor (initialSet, aux)),
      acceptedChannelCounts (std::move (accepted)),
      fixedAuxOutput (aux)
{
}

TestTarget::~TestTarget()
{
    if (onDeleted != nullptr)
        onDeleted (calls);
}

void TestTarget::prepareToPlay (double rate, int maximumBlockSize)
{
    calls.add ("prepare " + juce::String (rate) + " " + juce::String (maximumBlockSize));
}

void TestTarget::releaseResources()
{
    calls.add ("release");
}

void TestTarget::setStateInformation (const void* data, int sizeInBytes)
{
    liveState.replaceAll (data, (size_t) sizeInBytes);
    calls.add ("setState " + juce::String (sizeInBytes));
}

void TestTarget::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    // Blocks after the 64th are processed but not recorded.
    if (numChunks < maxChunks)
        chunkLengths[(size_t) numChunks++] = numSamples;

    midiEventsSeen += midi.getNumEvents();
    playHeadSeen = getPlayHead();

    const auto ins = getTotalNumInputChannels();
    // Clamped to the space left in receivedInput: with 16000 of 16384 samples stored and a
    // 512-sample block, only 384 are kept, and later blocks keep none until forgetBlocks.
    const auto room = juce::jmin (numSamples, receivedInput.getNumSamples() - numReceivedSamples);

    for (int i = 0; i < juce::jmin (ins, receivedInput.getNumChannels()); ++i)
        receivedInput.copyFrom (i, numReceivedSamples, buffer, i, 0, room);

    numReceivedSamples += room;

    // Scales each channel in place by its gain, channel 1 by 3; output channels beyond the input
    // count are left as they are.
    for (int k = 0; k < juce::jmin (ins, getTotalNumOutputChannels()); ++k)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (k), outputGain (k), numSamples);
}

bool TestTarget::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (fixedAuxOutput && layout.getNumChannels (false, 1) != 4)
        return false;

    return acceptedChannelCounts.contains (layout.getMainInputChannels())
           && acceptedChannelCounts.contains (layout.getMainOutputChannels());
}

TestParameter& TestTarget::addTestParameter (std::unique_ptr<TestParameter> parameter)
{
    // The reference is taken before the move, as the pointer is empty afterwards.
    auto& added = *parameter;
    addHostedParameter (std::move (parameter));
    added.addListener (this);
    return added;
}

juce::AudioProcessorEditor* TestTarget::createEditor()
{
    return providesEditor ? new juce::GenericAudioProcessorEditor (*this) : nullptr;
}

void TestTarget::parameterValueChanged (int index, float newValue)
{
    const auto* parameter = getParameters()[index];
    // With labels Major and Minor, a write of 1.0 to Scale records "set Scale Minor".
    parameterWrites.add ("set " + parameter->getName (100) + " " + parameter->getText (newValue, 100));
}

void TestTarget::parameterGestureChanged (int index, bool starting)
{
    parameterWrites.add ((starting ? "begin " : "end ") + getParameters()[index]->getName (100));
}
