#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TovarinAudioProcessor;

/** The display screen's live view of the detection signal, as a waveform or a spectrum. */
class WaveformView : public juce::Component
{
public:
    explicit WaveformView (TovarinAudioProcessor&);

    /** Show the spectrum instead of the waveform; flipped by the SPECTRUM button. */
    bool spectrumMode = true;

    TovarinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
