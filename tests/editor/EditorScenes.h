#pragma once

#include "../support/ParameterValues.h"
#include "editor/TovarinAudioProcessorEditor.h"
#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"

#include <cmath>

/** The editor states that the golden images and the paint benchmark show, with every clock held still. */
namespace EditorScenes
{
    inline constexpr juce::uint32 nowMs = 3600000;

    /** The look and feel with the LED rings' travelling highlight held at its start. */
    struct FrozenLookAndFeel : FlatLookAndFeel
    {
        double getGlowClockMs() const override { return 0.0; }
    };

    /** The look and feel must outlive the editor, or be taken off it first. */
    inline void freezeClocks (TovarinAudioProcessorEditor& editor, FrozenLookAndFeel& lookAndFeel)
    {
        editor.setLookAndFeel (&lookAndFeel);
        editor.millisecondCounter = [] { return nowMs; };
        editor.waveformView.millisecondCounter = editor.millisecondCounter;
    }

    /** A sung note: a 220 Hz tone with falling harmonics, at the processor's rate. */
    inline float voiceSample (int n, double sampleRate)
    {
        float sample = 0.0f;
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            sample += 0.3f / (float) (harmonic * harmonic)
                    * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * harmonic * n / sampleRate);
        return sample;
    }

    /** A verified A minor with the piano shown, harmony at 33.3 %, audio coming in and the compressor
        working, written straight into what paint and the views read.
    */
    inline void showBusy (TovarinAudioProcessor& processor, TovarinAudioProcessorEditor& editor)
    {
        auto& parameters = processor.parameters;
        setRawParameter (parameters, ParameterIDs::key, 9.0f);
        setRawParameter (parameters, ParameterIDs::scale, 1.0f);
        setRawParameter (parameters, ParameterIDs::harmonyAmount, 33.3f);

        processor.listeningAnalyzer.listenCycle.exchange (3);
        processor.inputPeakLevel.exchange (0.25f);
        processor.processHeartbeatMs.exchange (nowMs - 100);

        const auto sampleRate = processor.getCurrentSampleRateOrDefault();
        for (int i = 0; i < TovarinAudioProcessor::waveformSize; ++i)
            processor.waveform[(size_t) i].exchange (voiceSample (i, sampleRate));
        for (int i = 0; i < TovarinAudioProcessor::spectrumSize; ++i)
            processor.spectrumBuffer[(size_t) i].store (voiceSample (i, sampleRate));

        editor.tempoLabel.setText ("120.0", juce::dontSendNotification);
        editor.keyLabel.setText ("A", juce::dontSendNotification);
        editor.scaleLabel.setText ("MINOR", juce::dontSendNotification);
        editor.listenerStatusLabel.setText ("KEY READY | TEMPO LISTENING 12.5 s", juce::dontSendNotification);
        editor.presetButton.setButtonText ("PRESET: TIGHT VOCAL");
        editor.activeCompareSlot = 1;
        editor.smoothedGainReduction = 9.0f;

        editor.pianoView.displayRoot = 9;
        editor.pianoView.displayScale = 1;
        editor.pianoView.keyDefinite = true;
        editor.pianoRollToggle.setToggleState (true, juce::sendNotificationSync);

        for (int tick = 0; tick < 8; ++tick)
            editor.waveformView.update();
    }
}
