#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The processor's slot for one hosted pitch tuner. This first version holds no target:
    every block passes through unchanged. */
class ExternalPluginBridge : public juce::ChangeBroadcaster,
                             private juce::AsyncUpdater
{
public:
    ExternalPluginBridge();
    ~ExternalPluginBridge() override;

    void prepare (double sampleRate, int blockSize, int hostOutputChannels);
    void release();
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&, juce::AudioPlayHead*);

    bool isScanning() const noexcept;

    juce::ValueTree getState();
    void restoreState (const juce::ValueTree&);

private:
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalPluginBridge)
};
