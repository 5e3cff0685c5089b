#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TovarinAudioProcessor;

/** The display screen's live view of the detection signal, as a waveform or a spectrum. */
class WaveformView : public juce::Component
{
public:
    explicit WaveformView (TovarinAudioProcessor&);

    /** Takes the processor's latest display data, once per status tick, and repaints. */
    void update();

    /** Show the spectrum instead of the waveform; flipped by the SPECTRUM button. */
    bool spectrumMode = true;

    TovarinAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
