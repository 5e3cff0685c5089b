#pragma once

#include "../support/ParameterValues.h"
#include "AnalyserScene.h"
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

    /** A verified A minor heard while the cycle goes on listening, with the piano shown, harmony at
        33.3 %, audio coming in and the compressor working, shown after a few status ticks.
    */
    inline void showBusy (TovarinAudioProcessor& processor, TovarinAudioProcessorEditor& editor)
    {
        auto& parameters = processor.parameters;
        setRawParameter (parameters, ParameterIDs::key, 9.0f);
        setRawParameter (parameters, ParameterIDs::scale, 1.0f);
        setRawParameter (parameters, ParameterIDs::harmonyAmount, 33.3f);
        setRawParameter (parameters, ParameterIDs::tuneOn, 1.0f);

        AnalyserScene().estimating (12.5f).verified (9, 1).hearing (9).tempo (120.0f).input (0.25f).applyTo (processor);
        processor.processHeartbeatMs.exchange (nowMs - 100);
        processor.gainReductionMeter.exchange (-9.0f);
        editor.smoothedGainReduction = 9.0f;

        const auto sampleRate = processor.getCurrentSampleRateOrDefault();
        for (int i = 0; i < TovarinAudioProcessor::waveformSize; ++i)
            processor.waveform[(size_t) i].exchange (voiceSample (i, sampleRate));
        for (int i = 0; i < TovarinAudioProcessor::spectrumSize; ++i)
            processor.spectrumBuffer[(size_t) i].store (voiceSample (i, sampleRate));

        editor.presetButton.setButtonText ("PRESET: TIGHT VOCAL");
        editor.activeCompareSlot = 1;
        editor.pianoRollToggle.setToggleState (true, juce::sendNotificationSync);

        for (int tick = 0; tick < 8; ++tick)
            editor.updateStatus();

        // The link keeps its own clock; its line is held at the waiting text so that a slow machine,
        // where the reply's deadline has already passed, draws the same image.
        editor.linkStatusLabel.setText (LiveLink::waitingText, juce::dontSendNotification);
    }
}
