#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TovarinAudioProcessor;

/** The processor's editor. This first version shows the parameters with JUCE's generic controls. */
class TovarinAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TovarinAudioProcessorEditor (TovarinAudioProcessor&);
    ~TovarinAudioProcessorEditor() override;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor genericEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovarinAudioProcessorEditor)
};
