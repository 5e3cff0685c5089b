#include "EditorFixture.h"

#include "processor/ParameterLayout.h"

namespace
{
    namespace id = ParameterIDs;
    using Actions = EditorFixture;
}

// Value handlers run for changes from anywhere, the host included.
TEST_F (Actions, ValueChangesRewriteTheirTooltips)
{
    openEditor();

    struct Case { const char* parameterID; float value; juce::Slider& control; const char* tooltip; };
    const std::vector<Case> cases
    {
        { id::key, 4, editor->rootKnob, "ROOT: E. Drag up/down or use arrow keys." },
        { id::scale, 3, editor->scaleLever, "SCALE: Harmonic Major. Drag up/down or use arrow keys." },
        { id::harmonyAmount, 25, editor->harmonyKnob, "HARMONIZER: 25.0 %. Drag up/down." },
        { id::retune, 45, editor->speedKnob, "RETUNE: 45.0 %" },
        { id::gain, 12.5f, editor->gainKnob, "GAIN: 12.5 dB" },
        { id::outputTrim, -6, editor->outputTrimKnob, "OUTPUT: -6.0 dB" },
    };

    for (const auto& c : cases)
    {
        setRaw (c.parameterID, c.value);
        EXPECT_EQ (c.control.getTooltip(), c.tooltip);
    }

    setRaw (id::flatNotes, 1.0f);
    setRaw (id::key, 1.0f);
    EXPECT_EQ (editor->rootKnob.getTooltip(), "ROOT: Db. Drag up/down or use arrow keys.");
}

TEST_F (Actions, AnyNewHarmonyAmountSwitchesTheHarmonyVoiceOffWithoutAGesture)
{
    openEditor();
    setRaw (id::harmony, 1.0f);

    GestureCounter gestures (processor);
    setRaw (id::harmonyAmount, 60.0f);

    EXPECT_EQ (raw (id::harmony), 0.0f);
    EXPECT_EQ (gestures.totalBegun(), 0);
}

TEST_F (Actions, ListenUnlocksAndRestartsListening)
{
    openEditor();
    setRaw (id::scaleLock, 1.0f);
    processor.importedActive = true;
    processor.filePreview = true;
    ASSERT_TRUE (editor->manualMode);

    GestureCounter gestures (processor);
    editor->onListenClicked();

    EXPECT_FALSE (editor->manualMode);
    EXPECT_EQ (raw (id::scaleLock), 0.0f);
    EXPECT_EQ (gestures.begun (id::scaleLock), 1);
    EXPECT_FALSE (processor.importedActive.load());
    EXPECT_FALSE (processor.filePreview.load());
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load() & 1, 1);
    EXPECT_EQ (editor->listenerStatusLabel.getText(), "LISTENING");
}

TEST_F (Actions, ManualLocksAndStopsTheAnalyser)
{
    openEditor();
    processor.listeningAnalyzer.startListening();

    editor->onManualClicked();

    EXPECT_TRUE (editor->manualMode);
    EXPECT_EQ (raw (id::scaleLock), 1.0f);
    EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load() & 1, 0);
}

TEST_F (Actions, TouchingTheCompressorSwitchesItOnOnlyOnce)
{
    openEditor();
    GestureCounter gestures (processor);

    editor->enableCompressor();
    editor->enableCompressor();
    EXPECT_EQ (raw (id::compOn), 1.0f);
    EXPECT_EQ (editor->powerLever.getValue(), 1.0);
    EXPECT_EQ (gestures.begun (id::compOn), 1);

    ASSERT_NE (editor->peakKnob.onDragStart, nullptr);
    setRaw (id::compOn, 0.0f);
    editor->peakKnob.onDragStart();
    EXPECT_EQ (raw (id::compOn), 1.0f);
}

TEST_F (Actions, TheViewButtonsSwitchTheViews)
{
    openEditor();

    editor->onSpectrumClicked();
    EXPECT_FALSE (editor->waveformView.spectrumMode);
    EXPECT_FALSE (editor->spectrumButton.getToggleState());
    editor->onSpectrumClicked();
    EXPECT_TRUE (editor->waveformView.spectrumMode);
    EXPECT_TRUE (editor->spectrumButton.getToggleState());

    editor->pianoRollToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (editor->pianoView.isVisible());
}
