/*
 * Drive the editor's own handlers and callbacks and check their effects on the processor's
 * parameters, the analyser's cycle and the editor's labels. The EditorFixture opens an editor on a
 * processor that is never prepared; setRaw and raw write and read plain parameter values.
 * GestureCounter records which parameter gestures an action begins, in order. For each case,
 * AnalyserScene writes the analyser's fields directly before the action runs.
 */
#include "AnalyserScene.h"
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

    // control is a reference into the open editor, so each case reads the live tooltip after its
    // value handler has run.
    struct Case { const char* parameterID; float value; juce::Slider& control; const char* tooltip; };
    const std::vector<Case> cases
    {
        { id::key, 4, ui (*editor).rootKnob, "ROOT: E. Drag up/down or use arrow keys." },
        { id::scale, 3, ui (*editor).scaleLever, "SCALE: Harmonic Major. Drag up/down or use arrow keys." },
        { id::harmonyAmount, 25, ui (*editor).harmonyKnob, "HARMONIZER: 25.0 %. Drag up/down." },
        { id::retune, 45, ui (*editor).speedKnob, "RETUNE: 45.0 %" },
        { id::gain, 12.5f, ui (*editor).gainKnob, "GAIN: 12.5 dB" },
        { id::outputTrim, -6, ui (*editor).outputTrimKnob, "OUTPUT: -6.0 dB" },
    };

    for (const auto& c : cases)
    {
        // The tooltip is checked right after setRaw, so the value handler must rewrite it
        // synchronously. For example, key 4 reads "E" and scale 3 reads "Harmonic Major".
        setRaw (c.parameterID, c.value);
        EXPECT_EQ (c.control.getTooltip(), c.tooltip);
    }

    // With flat note names on, key 1 is spelt "Db".
    setRaw (id::flatNotes, 1.0f);
    setRaw (id::key, 1.0f);
    EXPECT_EQ (ui (*editor).rootKnob.getTooltip(), "ROOT: Db. Drag up/down or use arrow keys.");
}

TEST_F (Actions, AnyNewHarmonyAmountSwitchesTheHarmonyVoiceOffWithoutAGesture)
{
    openEditor();
    setRaw (id::harmony, 1.0f);

    // The counter starts after harmony is switched on, so it sees only what the amount change
    // does.
    GestureCounter gestures (processor);
    setRaw (id::harmonyAmount, 60.0f);

    EXPECT_EQ (raw (id::harmony), 0.0f);
    EXPECT_EQ (gestures.totalBegun(), 0);
}

// What each action writes to the parameters (as gestures) and to the analyser's cycle. Every
// start of listening moves an idle cycle 2 to 5 and then to 7, and stopping moves 3 to 4, so
// the cycle afterwards also counts the calls.
TEST_F (Actions, EachActionWritesItsParametersAndDrivesTheAnalyser)
{
    openEditor();
    auto e = ui (*editor);

    using Action = std::function<void()>;
    // Each action invokes an editor handler or toggles a control with synchronous notification, so
    // its effects are complete when the action returns.
    const Action listen = [&] { e.onListenClicked(); };
    const Action manual = [&] { e.onManualClicked(); };
    const Action unlock = [&] { e.lockToggle.setToggleState (false, juce::sendNotificationSync); };
    const Action lock = [&] { e.lockToggle.setToggleState (true, juce::sendNotificationSync); };
    const Action touchRoot = [&] { e.enterManualScale(); };
    const Action rightClickRoot = [&] { e.toggleNoteSpelling(); };

    struct Case
    {
        const char* what;
        bool lockedBefore;
        AnalyserScene scene;
        bool imported;
        Action action;
        juce::StringArray gestures;
        int64_t cycleAfter;
        bool lockedAfter;
        const char* statusAfter;
    };

    // idle is a closed cycle tagged 2, listening is the default cycle 3, and known is a finished
    // cycle 2 with key 9, scale 1 verified.
    const auto idle = AnalyserScene().closed();
    const auto listening = AnalyserScene();
    const auto known = AnalyserScene().finished().verified (9, 1);
    const juce::StringArray none, lockGesture (id::scaleLock);
    const auto unchanged = "unchanged";

    // For example, locked and idle: unlocking resumes cycle 2 to 5, then LISTEN moves it 5 to 7.
    // MANUAL while listening stops it, moving 3 to 4. Unlocking with a known key leaves the cycle
    // at 2.
    const std::vector<Case> cases
    {
        { "LISTEN, locked, idle: the unlock resumes, then LISTEN again", true, idle, false, listen, lockGesture, 7, false, "LISTENING" },
        { "LISTEN, locked, listening", true, listening, false, listen, lockGesture, 5, false, "LISTENING" },
        { "LISTEN, locked, a key known", true, known, false, listen, lockGesture, 5, false, "LISTENING" },
        { "LISTEN, unlocked", false, idle, false, listen, none, 5, false, "LISTENING" },
        { "LISTEN, unlocked, a file's result", false, idle, true, listen, none, 5, false, "LISTENING" },
        { "MANUAL, unlocked", false, listening, false, manual, lockGesture, 4, true, unchanged },
        { "MANUAL, locked", true, listening, false, manual, none, 4, true, unchanged },
        { "unlock, nothing known, idle", true, idle, false, unlock, lockGesture, 5, false, unchanged },
        { "unlock, a key verified", true, known, false, unlock, lockGesture, 2, false, unchanged },
        { "unlock, a file's key", true, idle, true, unlock, lockGesture, 2, false, unchanged },
        { "unlock, listening", true, listening, false, unlock, lockGesture, 3, false, unchanged },
        { "lock", false, listening, false, lock, lockGesture, 3, true, unchanged },
        { "root or scale touched, unlocked", false, listening, false, touchRoot, lockGesture, 4, true, "MANUAL SCALE" },
        { "root or scale touched, locked", true, listening, false, touchRoot, none, 4, true, "MANUAL SCALE" },
        { "right click on the root", false, listening, false, rightClickRoot, juce::StringArray (id::flatNotes), 3, false, unchanged },
    };

    const float preview[] { 0.5f };

    for (const auto& c : cases)
    {
        // One editor and processor serve every case, so the lock, note spelling, imported flag and
        // analyser are reset first.
        setRaw (id::scaleLock, c.lockedBefore ? 1.0f : 0.0f);
        setRaw (id::flatNotes, 0.0f);
        processor.importedActive = false;
        c.scene.applyTo (processor);

        if (c.imported)
            processor.applyAnalysisResult (preview, 1, 0.0f, 4, 1);

        // The sentinel text shows whether the action wrote the status label at all.
        e.listenerStatusLabel.setText (unchanged, juce::dontSendNotification);
        GestureCounter gestures (processor);
        c.action();

        SCOPED_TRACE (c.what);
        EXPECT_EQ (gestures.begunInOrder(), c.gestures);
        // Every gesture begun must also have ended.
        EXPECT_TRUE (gestures.balanced());
        EXPECT_EQ (processor.listeningAnalyzer.listenCycle.load(), c.cycleAfter);
        EXPECT_EQ (raw (id::scaleLock), c.lockedAfter ? 1.0f : 0.0f);
        // The editor's manual mode must follow the lock parameter.
        EXPECT_EQ (e.manualMode, c.lockedAfter);
        EXPECT_EQ (e.listenerStatusLabel.getText(), c.statusAfter);
    }

    // LISTEN drops an imported result and its preview before it listens again.
    processor.applyAnalysisResult (preview, 1, 0.0f, 4, 1);
    e.onListenClicked();
    EXPECT_FALSE (processor.importedActive.load());
    EXPECT_FALSE (processor.filePreview.load());
    EXPECT_FALSE (processor.isKeyVerified());
}

TEST_F (Actions, ManualHandsTheKeyboardToTheRoot)
{
    openEditor();
    // The editor is put on the desktop and made visible so that a child can take keyboard focus.
    editor->addToDesktop (0);
    editor->setVisible (true);

    ui (*editor).onManualClicked();
    EXPECT_TRUE (ui (*editor).rootKnob.hasKeyboardFocus (false));
}

TEST_F (Actions, TouchingTheCompressorSwitchesItOnOnlyOnce)
{
    openEditor();
    GestureCounter gestures (processor);

    // Called twice but counted once: the second call finds the compressor already on and begins no
    // gesture.
    ui (*editor).enableCompressor();
    ui (*editor).enableCompressor();
    EXPECT_EQ (raw (id::compOn), 1.0f);
    EXPECT_EQ (ui (*editor).powerLever.getValue(), 1.0);
    EXPECT_EQ (gestures.begun (id::compOn), 1);

    // Starting a drag on the peak knob switches the compressor on as well.
    ASSERT_NE (ui (*editor).peakKnob.onDragStart, nullptr);
    setRaw (id::compOn, 0.0f);
    ui (*editor).peakKnob.onDragStart();
    EXPECT_EQ (raw (id::compOn), 1.0f);
}

TEST_F (Actions, TheViewButtonsSwitchTheViews)
{
    openEditor();

    // The first click turns spectrum mode off, so a fresh editor starts in it.
    ui (*editor).onSpectrumClicked();
    EXPECT_FALSE (ui (*editor).waveformView.spectrumMode);
    EXPECT_FALSE (ui (*editor).spectrumButton.getToggleState());
    ui (*editor).onSpectrumClicked();
    EXPECT_TRUE (ui (*editor).waveformView.spectrumMode);
    EXPECT_TRUE (ui (*editor).spectrumButton.getToggleState());

    ui (*editor).pianoRollToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (ui (*editor).pianoView.isVisible());
}
