#include "TovarinAudioProcessorEditor.h"
#include "processor/TovarinAudioProcessor.h"

TovarinAudioProcessorEditor::TovarinAudioProcessorEditor (TovarinAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      genericEditor (owner)
{
    addAndMakeVisible (genericEditor);
    setSize (genericEditor.getWidth(), genericEditor.getHeight());
}

TovarinAudioProcessorEditor::~TovarinAudioProcessorEditor() = default;

void TovarinAudioProcessorEditor::resized()
{
    genericEditor.setBounds (getLocalBounds());
}
