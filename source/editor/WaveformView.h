#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/DisplayRings.h"

#include <array>

class TovarinAudioProcessor;

/** The display screen's live view of the detection signal, as a waveform or a spectrum. */
class WaveformView : public juce::Component
{
public:
    explicit WaveformView (TovarinAudioProcessor&);

    /** Takes the processor's latest display data, once per status tick at nowMs
        (juce::Time::getMillisecondCounter), and repaints. */
    void update (juce::uint32 nowMs);

    void paint (juce::Graphics&) override;

    //==============================================================================
    static constexpr int numBars = 128;

    /** The transform covers the processor's whole spectrum ring. */
    static constexpr int fftSize = DisplayRings::spectrumSize;
    static constexpr int fftOrder = 11;
    static_assert (1 << fftOrder == fftSize);

    /** The transform bin that bar reads at the sample rate: 30 Hz to 18 kHz, logarithmically spaced. */
    static int binForBar (int bar, double sampleRate) noexcept;

    /** The waveform's display gain for the largest smoothed magnitude. */
    static float autoGain (float peak) noexcept;

    //==============================================================================
    /** Show the spectrum instead of the waveform; flipped by the SPECTRUM button. */
    bool spectrumMode = true;

    TovarinAudioProcessor& processor;

    /** Smoothed waveform magnitudes, oldest first. */
    std::array<float, DisplayRings::waveformSize> displayWave {};

    /** Smoothed bar levels, 0..1. */
    std::array<float, numBars> spectrumBars {};

private:
    float ringMagnitude (int index) const;
    void smoothWaveform();
    void updateSpectrum (juce::uint32 nowMs);
    bool showsSpectrum() const;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> fftWindow { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<float, 2 * fftSize> fftData {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
