#include "AnalyserScene.h"
#include "EditorFixture.h"

#include "processor/ParameterLayout.h"

#include <limits>

namespace
{
    namespace id = ParameterIDs;

    constexpr int neverCalled = -1;

    class StatusMachine : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            openEditor();
            ui (*editor).heartbeatClock = [] { return nowMs; };
        }

        /** One tick with the last audio callback the given milliseconds ago (neverCalled: none yet),
            on the editor's heartbeat clock, which these tests hold still. */
        void tickWithHeartbeatAge (int ageMs)
        {
            processor.processHeartbeatMs = ageMs == neverCalled ? 0u : nowMs - (juce::uint32) ageMs;
            ui (*editor).updateStatus();
        }

        static constexpr juce::uint32 nowMs = 3600000;

        void tick() { ui (*editor).updateStatus(); }

        juce::String status() const { return ui (*editor).listenerStatusLabel.getText(); }
    };
}

// While a cycle listens, every tick rewrites the line from what the analyser and the processor
// say; the first row that applies wins.
TEST_F (StatusMachine, TheListeningLineFollowsTheAnalyserAndTheProcessor)
{
    struct Case
    {
        const char* what;
        AnalyserScene scene;
        bool hostKnown, hostPlaying;
        int heartbeatAge;
        const char* expected;
    };

    const auto listening = AnalyserScene();
    const std::vector<Case> cases
    {
        { "host stopped, silent, fresh cycle", listening, true, false, neverCalled, "WAITING FOR PLAYBACK | MASTER / MIX BUS" },
        { "waiting wins over stopped callbacks", AnalyserScene().analysed (2.0f), true, false, 600,
          "WAITING FOR PLAYBACK | MASTER / MIX BUS" },
        { "callbacks 600 ms old", AnalyserScene().estimating (2.0f), true, true, 600, "AUDIO CALLBACKS STOPPED | RESUME PLAYBACK" },
        { "callbacks 599 ms old", AnalyserScene().estimating (2.0f), true, true, 599,
          "LISTENING 2.0 s | INPUT -100 dB" },
        { "no callback ever, something analysed", AnalyserScene().estimating (0.5f), false, false, neverCalled,
          "AUDIO CALLBACKS STOPPED | RESUME PLAYBACK" },
        { "no callback ever, nothing analysed", listening, false, false, neverCalled, "NO INPUT | PLAY AUDIO THROUGH THIS TRACK" },
        { "host stopped, but input arrives", AnalyserScene().input (0.01f), true, false, 0, "INPUT RECEIVED | GATHERING NOTES" },
        { "input below one millionth", AnalyserScene().input (0.0000009f), false, false, 0, "NO INPUT | PLAY AUDIO THROUGH THIS TRACK" },
        { "key verified", AnalyserScene().estimating (12.0f).verified (9, 1), false, false, 0, "KEY READY | TEMPO LISTENING 12.0 s" },
        { "a note, no candidate", AnalyserScene().estimating (3.24f).hearing (4), false, false, 0, "NOTE E | MORE HARMONY NEEDED" },
        { "a note, candidate at 0.61", AnalyserScene().estimating (3.0f).hearing (4).candidate (7, 0, 0.61f), false, false, 0,
          "NOTE E | MORE HARMONY NEEDED" },
        { "a note, candidate at 0.62", AnalyserScene().estimating (3.24f).hearing (4).candidate (7, 0, 0.62f).input (0.125f),
          false, false, 0, "LISTENING 3.2 s | INPUT -18.0618 dB" },
        { "input far below -100 dB", AnalyserScene().estimating (1.0f).input (1.0e-7f), false, false, 0,
          "LISTENING 1.0 s | INPUT -100 dB" },
        { "full scale", AnalyserScene().estimating (1.0f).input (1.0f), false, false, 0, "LISTENING 1.0 s | INPUT 0 dB" },
    };

    for (const auto& c : cases)
    {
        c.scene.applyTo (processor);
        processor.hostPositionKnown = c.hostKnown;
        processor.hostPlaying = c.hostPlaying;
        tickWithHeartbeatAge (c.heartbeatAge);
        EXPECT_EQ (status(), c.expected) << c.what;
    }

    setRaw (id::flatNotes, 1.0f);
    AnalyserScene().estimating (1.0f).hearing (1).applyTo (processor);
    tick();
    EXPECT_EQ (status(), "NOTE Db | MORE HARMONY NEEDED") << "in the chosen spelling";
}

// Nothing listens and pitch correction is off: the line keeps what was last written there.
TEST_F (StatusMachine, AClosedCycleLeavesTheLineAlone)
{
    ui (*editor).enterManualScale();
    AnalyserScene().closed().estimating (4.0f).input (0.5f).applyTo (processor);

    tick();
    EXPECT_EQ (status(), "MANUAL SCALE");
}

TEST_F (StatusMachine, AVerifiedKeyBecomesTheCorrectionKeyUnlessLocked)
{
    auto& analyser = processor.listeningAnalyzer;
    setRaw (id::key, 2.0f);
    setRaw (id::scale, 3.0f);

    for (const auto locked : { true, false })
    {
        setRaw (id::scaleLock, locked ? 1.0f : 0.0f);
        AnalyserScene().estimating (8.0f).verified (9, 1).applyTo (processor);
        analyser.verifiedEvent = true;

        GestureCounter gestures (processor);
        tick();
        tick();

        EXPECT_FALSE (analyser.verifiedEvent.load()) << "taken either way";
        EXPECT_EQ (raw (id::key), locked ? 2.0f : 9.0f) << (locked ? "locked" : "unlocked");
        EXPECT_EQ (raw (id::scale), locked ? 3.0f : 1.0f);
        const auto expectedGestures = locked ? juce::StringArray() : juce::StringArray (id::key, id::scale);
        EXPECT_EQ (gestures.begunInOrder(), expectedGestures) << "one gesture each, once per verification";
        EXPECT_TRUE (gestures.balanced());
    }

    // An event from a cycle that has been replaced since: its key no longer counts.
    setRaw (id::key, 0.0f);
    AnalyserScene().estimating (1.0f).verified (5, 0).applyTo (processor);
    analyser.listenCycle = 5;
    analyser.verifiedEvent = true;
    tick();
    EXPECT_EQ (raw (id::key), 0.0f);
}

// The line a finished cycle leaves, and the pitch status that replaces it at once while
// correction is on.
TEST_F (StatusMachine, AFinishedCycleSaysHowItEnded)
{
    struct Case { const char* what; AnalyserScene scene; bool tuneOn, locked; float pitchHz; const char* expected; };

    const std::vector<Case> cases
    {
        { "verified", AnalyserScene().finished().verified (9, 1, 0.866f), false, false, 0.0f, "KEY ESTIMATE | PROFILE SCORE 87%" },
        { "relative pair", AnalyserScene().finished().relativePair (9, 1).hearing (4), false, false, 0.0f,
          "RELATIVE KEY PAIR - CHOOSE TONIC MANUALLY" },
        { "no note", AnalyserScene().finished(), false, false, 0.0f, "NO MUSICAL KEY - PERCUSSION / NOISE" },
        { "notes, no key", AnalyserScene().finished().hearing (4).candidate (7, 0, 0.5f), false, false, 0.0f,
          "NOTES FOUND - SCALE NOT RESOLVED" },
        { "correction on, no key", AnalyserScene().finished().hearing (4), true, false, 0.0f,
          "PITCH WAITING | SET ROOT/SCALE OR LISTEN" },
        { "correction on, locked, no voice", AnalyserScene().finished(), true, true, 0.0f,
          "PITCH ARMED | WAITING FOR A PERIODIC VOICE" },
        { "correction on, verified, no voice", AnalyserScene().finished().verified (9, 1), true, false, 0.0f,
          "PITCH ARMED | WAITING FOR A PERIODIC VOICE" },
        { "correction on, verified, a voice", AnalyserScene().finished().verified (9, 1), true, false, 221.54f,
          "PITCH ACTIVE | VOICE 221.5 Hz" },
    };

    for (const auto& c : cases)
    {
        setRaw (id::tuneOn, c.tuneOn ? 1.0f : 0.0f);
        setRaw (id::scaleLock, c.locked ? 1.0f : 0.0f);
        processor.detectedPitchHz = c.pitchHz;
        c.scene.applyTo (processor);
        processor.listeningAnalyzer.finishedEvent = true;

        tick();
        EXPECT_EQ (status(), c.expected) << c.what;
        EXPECT_FALSE (processor.listeningAnalyzer.finishedEvent.load());

        tick();
        EXPECT_EQ (status(), c.expected) << c.what << ", one tick later";
    }

    // While a cycle listens, the listening line has the word, correction or not.
    AnalyserScene().input (0.5f).applyTo (processor);
    tick();
    EXPECT_EQ (status(), "INPUT RECEIVED | GATHERING NOTES");
}

// The analyser may finish while a file is analysed; its events wait for the file's result and
// are then read against it.
TEST_F (StatusMachine, EventsWaitForTheFileAnalysisAndAreReadAgainstItsResult)
{
    auto& analyser = processor.listeningAnalyzer;
    AnalyserScene().finished().verified (2, 0).applyTo (processor);
    analyser.verifiedEvent = true;
    analyser.finishedEvent = true;
    setRaw (id::tuneOn, 1.0f);

    ui (*editor).fileWorker = unstartedFileWorker();
    GestureCounter gestures (processor);
    tick();

    EXPECT_EQ (status(), "IMPORT 0% | FULL FILE ANALYSIS");
    EXPECT_TRUE (analyser.verifiedEvent.load());
    EXPECT_TRUE (analyser.finishedEvent.load());
    EXPECT_EQ (gestures.totalBegun(), 0);

    // The file's result arrives, as the import applies it, and the worker goes.
    processor.applyFileAnalysisResult (completedFileResult (4, 1, true, false, 0.91f));
    ui (*editor).fileWorker.reset();
    setRaw (id::tuneOn, 0.0f);
    tick();

    EXPECT_FALSE (analyser.verifiedEvent.load());
    EXPECT_FALSE (analyser.finishedEvent.load());
    EXPECT_EQ (raw (id::key), 4.0f) << "the file's key, now the known one";
    EXPECT_EQ (raw (id::scale), 1.0f);
    EXPECT_EQ (status(), "KEY ESTIMATE | PROFILE SCORE 91%");
}

// An import failure holds the line for 72 ticks, about 3 s at 41 ms a tick, so that live
// listening does not overwrite it before anyone can read it.
TEST_F (StatusMachine, AnImportFailureStaysReadableForItsHold)
{
    constexpr auto unreadable = "IMPORT FAILED | AUDIO FILE COULD NOT BE READ";
    auto& analyser = processor.listeningAnalyzer;
    AnalyserScene().applyTo (processor);
    ui (*editor).showImportFailure (unreadable);

    for (int i = 0; i < 72; ++i)
    {
        tick();
        ASSERT_EQ (status(), unreadable) << "tick " << i;
    }

    tick();
    EXPECT_EQ (status(), "NO INPUT | PLAY AUDIO THROUGH THIS TRACK");

    // A cycle that finishes during the hold has its events taken at once and its finishing text
    // shown when the hold ends; with correction on, the pitch status replaces it on that tick. A
    // user's action during the hold ends it and drops the held text, so the action's line stands
    // and the status machine goes on from it.
    using Access = TovarinAudioProcessorEditorTestAccess;
    constexpr auto failed = "IMPORT FAILED | PLEASE RETRY";
    struct Case { const char* what; bool tuneOn; void (Access::*action)(); const char* onTheLastTick; const char* afterTheHold; };

    for (const auto& c : { Case { "correction off", false, nullptr, failed, "KEY ESTIMATE | PROFILE SCORE 87%" },
                           Case { "correction on", true, nullptr, failed, "PITCH ARMED | WAITING FOR A PERIODIC VOICE" },
                           Case { "root set by hand", false, &Access::enterManualScale, "MANUAL SCALE", "MANUAL SCALE" },
                           Case { "LISTEN", false, &Access::onListenClicked, "NO INPUT | PLAY AUDIO THROUGH THIS TRACK",
                                  "NO INPUT | PLAY AUDIO THROUGH THIS TRACK" } })
    {
        SCOPED_TRACE (c.what);
        setRaw (id::key, 0.0f);
        setRaw (id::scaleLock, 0.0f);
        setRaw (id::tuneOn, c.tuneOn ? 1.0f : 0.0f);
        AnalyserScene().applyTo (processor);
        ui (*editor).showImportFailure (failed);

        for (int i = 0; i < 70; ++i)
            tick();

        AnalyserScene().finished().verified (9, 1, 0.866f).applyTo (processor);
        analyser.verifiedEvent = true;
        analyser.finishedEvent = true;

        tick();
        EXPECT_EQ (status(), failed);
        EXPECT_FALSE (analyser.finishedEvent.load());
        EXPECT_EQ (raw (id::key), 9.0f) << "the verified key is used at once";

        if (c.action != nullptr)
            (ui (*editor).*c.action)();

        tick();
        EXPECT_EQ (status(), c.onTheLastTick) << "the 72nd tick of the hold";

        tick();
        EXPECT_EQ (status(), c.afterTheHold);

        tick();
        EXPECT_EQ (status(), c.afterTheHold) << "shown once, then left alone";
    }
}

// The needle moves 22 % of the way per tick; a reading that is not a number leaves it where it is.
TEST_F (StatusMachine, TheGainReductionNeedleSmoothsFiniteReadingsOnly)
{
    struct Step { float reading, needle; };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    const std::vector<Step> steps
    {
        { -6.0f, 1.32f }, { nan, 1.32f }, { infinity, 1.32f }, { -infinity, 1.32f }, { 6.0f, 2.3496f }, { 0.0f, 1.832688f },
    };

    for (const auto& step : steps)
    {
        processor.gainReductionMeter = step.reading;
        tick();
        EXPECT_NEAR (ui (*editor).smoothedGainReduction, step.needle, 1.0e-5f) << "after a reading of " << step.reading;
    }
}

TEST_F (StatusMachine, TheEffectKnobsLightWithPitchCorrection)
{
    for (const auto tuneOn : { true, false })
    {
        setRaw (id::tuneOn, tuneOn ? 1.0f : 0.0f);
        tick();

        const auto e = ui (*editor);
        for (auto* knob : { &e.speedKnob, &e.humanizeKnob, &e.mixKnob, &e.harmonyKnob })
            EXPECT_EQ (knob->getProperties()["effectEnabled"], juce::var (tuneOn)) << knob->getName();
    }

    EXPECT_FALSE (ui (*editor).peakKnob.getProperties().contains ("effectEnabled"));
}

// The known key becomes the correction key as two gestures; without a known key nothing moves.
TEST_F (StatusMachine, UseDetectedScaleCopiesOnlyAKnownKey)
{
    const float preview[] { 0.5f };
    using Setup = std::function<void()>;

    struct Case { const char* what; Setup setup; bool copies; int key, scale; };

    const std::vector<Case> cases
    {
        { "verified by the analyser", [&] { AnalyserScene().estimating (7.0f).verified (9, 1).applyTo (processor); }, true, 9, 1 },
        { "verified in an earlier cycle", [&] { AnalyserScene().estimating (7.0f).verified (9, 1).applyTo (processor);
                                                processor.listeningAnalyzer.listenCycle = 5; }, false, 0, 0 },
        { "only a candidate", [&] { AnalyserScene().estimating (7.0f).candidate (9, 1, 0.9f).applyTo (processor); }, false, 0, 0 },
        { "a file's key", [&] { processor.applyAnalysisResult (preview, 1, 0.0f, 4, 5); }, true, 4, 5 },
        { "a file's relative pair", [&] { processor.applyAnalysisResult (preview, 1, 0.0f, 9, 1, true); }, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        processor.resumeListening();
        setRaw (id::key, 2.0f);
        setRaw (id::scale, 3.0f);
        c.setup();

        GestureCounter gestures (processor);
        ui (*editor).useDetectedScale();

        SCOPED_TRACE (c.what);
        EXPECT_EQ (raw (id::key), c.copies ? (float) c.key : 2.0f);
        EXPECT_EQ (raw (id::scale), c.copies ? (float) c.scale : 3.0f);
        EXPECT_EQ (gestures.begunInOrder(), c.copies ? juce::StringArray (id::key, id::scale) : juce::StringArray());
        EXPECT_TRUE (gestures.balanced());
    }

    // A minor lands exactly on its steps, reaches the root control's tooltip, and nothing else moves.
    processor.resumeListening();
    AnalyserScene().estimating (7.0f).verified (9, 1).applyTo (processor);
    GestureCounter gestures (processor);
    ui (*editor).useDetectedScale();

    EXPECT_EQ (processor.parameters.getParameter (id::key)->getValue(), 9.0f / 11.0f);
    EXPECT_EQ (processor.parameters.getParameter (id::scale)->getValue(), 0.2f);
    EXPECT_EQ (ui (*editor).rootKnob.getTooltip(), "ROOT: A. Drag up/down or use arrow keys.");
    EXPECT_EQ (gestures.totalBegun(), 2);
    EXPECT_FALSE (ui (*editor).lockToggle.getToggleState());
    EXPECT_EQ (raw (id::tuneOn), 0.0f);
}
