#include "TovarinAudioProcessorEditor.h"
#include "processor/TovarinAudioProcessor.h"

TovarinAudioProcessorEditor::TovarinAudioProcessorEditor (TovarinAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      genericEditor (processor)
{
    addAndMakeVisible (genericEditor);
    setSize (genericEditor.getWidth(), genericEditor.getHeight());
}

TovarinAudioProcessorEditor::~TovarinAudioProcessorEditor() = default;

void TovarinAudioProcessorEditor::resized()
{
    genericEditor.setBounds (getLocalBounds());
}
