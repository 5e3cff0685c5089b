/*
 * Drives the editor's refreshDisplay from prepared analyser states and checks what the labels,
 * piano view and buttons show. Each case sets parameters, applies an AnalyserScene to the
 * processor, and sets or clears the file worker. It then calls refreshDisplay directly instead of
 * waiting for the timer. The fixture opens the editor before every test, and shown() joins the
 * key, scale and tempo labels so that one comparison covers all three.
 */
#include "AnalyserScene.h"
#include "EditorFixture.h"

#include "bridge/ExternalPluginBridgeTestAccess.h"
#include "processor/ParameterLayout.h"

namespace
{
    namespace id = ParameterIDs;

    class DisplayRefresh : public EditorFixture
    {
    protected:
        void SetUp() override { openEditor(); }

        void setFileRunning (bool running)
        {
            // A non-null worker marks a file analysis as running; nullptr marks none.
            ui (*editor).fileWorker = running ? unstartedFileWorker() : nullptr;
        }

        juce::String shown() const
        {
            const auto e = ui (*editor);
            return e.keyLabel.getText() + " | " + e.scaleLabel.getText() + " | " + e.tempoLabel.getText();
        }
    };
}

// Which key and scale the labels and the piano show, and which buttons can be pressed.
TEST_F (DisplayRefresh, LabelsAndButtonsFollowTheKeysSource)
{
    struct Case
    {
        const char* what;
        AnalyserScene scene;
        bool locked, fileRunning;
        const char* keyText;
        const char* scaleText;
        bool keyDefinite;
        int root, scale;
        bool sendEnabled;
    };

    // At confidence 0.62 the candidate is named with a question mark; the 0.61 cases below fall
    // back to the heard note, or to dashes.
    const auto candidate = AnalyserScene().estimating (3.0f).candidate (7, 0, 0.62f).hearing (4);
    // Locked cases show the key and scale parameters set in the loop (2 gives D, 3 gives HARMONIC
    // MAJOR) rather than the candidate; a running file hides them and disables the send buttons.
    const std::vector<Case> cases
    {
        { "nothing yet", AnalyserScene(), false, false, "--", "--", false, 0, 0, false },
        { "locked", candidate, true, false, "D", "HARMONIC MAJOR", true, 2, 3, true },
        { "locked, a file running", candidate, true, true, "--", "--", false, 2, 3, false },
        { "verified", AnalyserScene().finished().verified (9, 1), false, false, "A", "MINOR", true, 9, 1, true },
        { "candidate at 0.62", candidate, false, false, "G", "MAJOR ?", false, 7, 0, false },
        { "candidate at 0.61, a note", AnalyserScene().estimating (3.0f).candidate (7, 0, 0.61f).hearing (4), false, false,
          "E", "UNRESOLVED", false, 0, 0, false },
        { "candidate at 0.61, no note", AnalyserScene().estimating (3.0f).candidate (7, 0, 0.61f), false, false,
          "--", "--", false, 0, 0, false },
        { "candidate, a file running", candidate, false, true, "--", "--", false, 0, 0, false },
        { "relative pair, minor", AnalyserScene().finished().relativePair (9, 1).candidate (9, 1, 0.8f), false, false,
          "A / C", "MIN / MAJ", false, 9, 1, false },
        { "relative pair, major", AnalyserScene().finished().relativePair (0, 0).candidate (0, 0, 0.5f).hearing (7), false, false,
          "C / A", "MAJ / MIN", false, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        // Key and scale are reset each pass, so every locked case reads the same manual values.
        setRaw (id::scaleLock, c.locked ? 1.0f : 0.0f);
        setRaw (id::key, 2.0f);
        setRaw (id::scale, 3.0f);
        c.scene.applyTo (processor);
        setFileRunning (c.fileRunning);
        ui (*editor).refreshDisplay();

        SCOPED_TRACE (c.what);
        const auto e = ui (*editor);
        EXPECT_EQ (e.manualMode, c.locked);
        EXPECT_EQ (e.keyLabel.getText(), c.keyText);
        EXPECT_EQ (e.scaleLabel.getText(), c.scaleText);
        EXPECT_EQ (e.pianoView.keyDefinite, c.keyDefinite);
        EXPECT_EQ (e.pianoView.displayRoot, c.root);
        EXPECT_EQ (e.pianoView.displayScale, c.scale);
        EXPECT_EQ (e.sendWavesButton.isEnabled(), c.sendEnabled);
        EXPECT_EQ (e.sendAntaresButton.isEnabled(), c.sendEnabled);

        // The listen button follows only whether the scene's cycle is open.
        const auto listening = ListeningAnalyzer::isOpen (c.scene.cycle);
        EXPECT_EQ (e.listenButton.getToggleState(), listening);
        EXPECT_EQ (e.listenButton.getButtonText(), listening ? "LISTENING" : "LISTEN");

        for (auto* button : { &e.listenButton, &e.importButton, &e.manualButton })
            EXPECT_EQ (button->isEnabled(), ! c.fileRunning) << button->getName();
    }

    setFileRunning (false);
    setRaw (id::scaleLock, 1.0f);
    setRaw (id::key, 10.0f);
    setRaw (id::flatNotes, 1.0f);
    ui (*editor).refreshDisplay();   // the spelling's own refresh runs before the parameter reads its new value
    EXPECT_EQ (ui (*editor).keyLabel.getText(), "Bb");
    EXPECT_TRUE (ui (*editor).pianoView.flatSpelling);
}

TEST_F (DisplayRefresh, TheTempoShowsInTheChosenOctave)
{
    struct Case { float octave, bpm; bool assisted, fileRunning; const char* expected; };

    // Octave 0 halves the tempo and 2 doubles it, so 120 shows as 60.0 or 240.0. An asterisk marks
    // an assisted value, one decimal is kept (97.24 gives 97.2), and zero or a running file shows
    // dashes.
    const std::vector<Case> cases
    {
        { 0, 120.0f, false, false, "60.0" },
        { 0, 120.0f, true, false, "60.0*" },
        { 1, 97.24f, false, false, "97.2" },
        { 2, 120.0f, true, false, "240.0*" },
        { 1, 0.0f, true, false, "--" },
        { 1, 120.0f, false, true, "--" },
    };

    for (const auto& c : cases)
    {
        setRaw (id::tempoOctave, c.octave);
        AnalyserScene().finished().tempo (c.bpm, c.assisted).applyTo (processor);
        setFileRunning (c.fileRunning);
        ui (*editor).refreshDisplay();
        EXPECT_EQ (ui (*editor).tempoLabel.getText(), c.expected) << c.octave << ", " << c.bpm;
    }
}

// An applied file result stands in for the live analyser everywhere it is shown.
TEST_F (DisplayRefresh, AnImportedResultStandsInForTheAnalyser)
{
    // The live scene is a verified A minor at 120; a case fails if the label shows it instead of
    // the file result, even when the file found nothing.
    AnalyserScene().finished().verified (9, 1).tempo (120.0f).hearing (3).applyTo (processor);

    struct Case { const char* what; FileAnalysisResult result; float bpm; int note; const char* expected; };

    const std::vector<Case> cases
    {
        { "verified", completedFileResult (4, 1, true, false, 0.9f), 98.5f, -1, "E | MINOR | 98.5*" },
        { "relative pair", completedFileResult (9, 1, false, true, 0.7f), 0.0f, -1, "A / C | MIN / MAJ | --" },
        { "candidate", completedFileResult (4, 1, false, false, 0.7f), 0.0f, -1, "E | MINOR ? | --" },
        { "weak candidate, a note", completedFileResult (4, 1, false, false, 0.5f), 0.0f, 2, "D | UNRESOLVED | --" },
        { "nothing", completedFileResult (-1, -1, false, false, 0.0f), 0.0f, -1, "-- | -- | --" },
    };

    for (auto c : cases)
    {
        // The note 2 shows as D only in the weak-candidate case; otherwise the file's key wins.
        c.result.bpm = c.bpm;
        c.result.note = c.note;
        processor.applyFileAnalysisResult (c.result);
        // Set after each apply and before the refresh reads it, which gives 98.5 its asterisk.
        processor.importedHostAssisted = true;
        ui (*editor).refreshDisplay();
        EXPECT_EQ (shown(), c.expected) << c.what;
    }
}

TEST_F (DisplayRefresh, NothingIsSentWhileTheBridgeScans)
{
    AnalyserScene().finished().verified (9, 1).applyTo (processor);

    for (const auto scanning : { true, false })
    {
        // With the verified scene enabling the send buttons, the scanning flag alone decides them
        // here.
        ExternalPluginBridgeTestAccess::setScanning (processor.targetBridge, scanning);
        ui (*editor).refreshDisplay();
        EXPECT_EQ (ui (*editor).sendWavesButton.isEnabled(), ! scanning);
        EXPECT_EQ (ui (*editor).sendAntaresButton.isEnabled(), ! scanning);
    }
}
