#include "TovarinAudioProcessor.h"
#include "ParameterLayout.h"
#include "editor/TovarinAudioProcessorEditor.h"

namespace
{
    const juce::Identifier editorSizeModeProperty { "editorSizeMode" };
}

TovarinAudioProcessor::TovarinAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

TovarinAudioProcessor::~TovarinAudioProcessor() = default;

//==============================================================================
const juce::String TovarinAudioProcessor::getName() const { return "Brondel"; }

void TovarinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (auto& value : spectrumBuffer)
        value.store (0.0f, std::memory_order_relaxed);
    spectrumWriteIndex.store (0, std::memory_order_relaxed);

    currentSampleRate = sampleRate;

    hostPositionKnown.exchange (false);
    hostPlaying.exchange (false);
    processHeartbeatMs.exchange (0);
    gainReductionMeter.exchange (0.0f);
    detectedPitchHz.exchange (0.0f);

    listeningAnalyzer.prepare (sampleRate);
    targetBridge.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    setLatencySamples (0);
}

void TovarinAudioProcessor::releaseResources()
{
    targetBridge.release();
}

void TovarinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, false);
}

void TovarinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processInternal (buffer, midi, true);
}

void TovarinAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool)
{
    const juce::ScopedNoDenormals noDenormals;

    if (juce::jmin (buffer.getNumChannels(), 2) == 0 || buffer.getNumSamples() == 0)
        return;

    processHeartbeatMs.exchange (juce::Time::getMillisecondCounter());
}

double TovarinAudioProcessor::getTailLengthSeconds() const
{
    return currentSampleRate > 0.0 ? getLatencySamples() / currentSampleRate : 0.0;
}

bool TovarinAudioProcessor::acceptsMidi() const  { return false; }
bool TovarinAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* TovarinAudioProcessor::createEditor() { return new TovarinAudioProcessorEditor (*this); }
bool TovarinAudioProcessor::hasEditor() const { return true; }

int TovarinAudioProcessor::getNumPrograms() { return 1; }
int TovarinAudioProcessor::getCurrentProgram() { return 0; }
void TovarinAudioProcessor::setCurrentProgram (int) {}
const juce::String TovarinAudioProcessor::getProgramName (int) { return {}; }
void TovarinAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TovarinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    tree.setProperty (editorSizeModeProperty, (int) editorSizeMode.load(), nullptr);

    juce::MemoryOutputStream stream (destData, false);
    tree.writeToStream (stream);
}

void TovarinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return;

    editorSizeMode.exchange (juce::jlimit (0, 2, (int) tree.getProperty (editorSizeModeProperty, 1)));

    if (! tree.getChildWithProperty ("id", ParameterIDs::voiceType).isValid())
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", ParameterIDs::voiceType }, { "value", 0.0 } }), nullptr);

    parameters.replaceState (tree);
}

//==============================================================================
void TovarinAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName = properties.name;
}

bool TovarinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovarinAudioProcessor();
}
