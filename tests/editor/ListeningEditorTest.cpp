#include "EditorFixture.h"

#include "processor/ParameterLayout.h"
#include "support/ProcessorPlayback.h"

namespace
{
    namespace id = ParameterIDs;
    using ListeningEditor = EditorFixture;

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
}

// The whole road with the editor open: the processor hears chords in G major and verifies the
// key; the editor's ticks show it and make it the correction key, in place of the C# minor set before.
TEST_F (ListeningEditor, AVerifiedKeyIsShownAndCorrectedTo)
{
    setRaw (id::retune, 100.0f);
    setRaw (id::key, 1.0f);
    setRaw (id::scale, 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    openEditor();

    // One status tick per 1/24 s of audio, as the timer would give them in real time; the ticks
    // keep the audio's time, so a test held up on a busy machine never finds the callbacks stopped.
    ui (*editor).heartbeatClock = [this] { return processor.processHeartbeatMs.load(); };
    ChordProgression chords (sampleRate);
    const auto samplesPerTick = sampleRate / 24.0;
    auto untilTick = samplesPerTick;

    playUntil (processor, chords, blockSize,
               [&] { return raw (id::key) == 7.0f; },
               [&]
               {
                   untilTick -= blockSize;

                   if (untilTick <= 0.0)
                   {
                       ui (*editor).timerCallback();
                       untilTick += samplesPerTick;
                   }
               });

    ASSERT_TRUE (processor.isKeyVerified()) << processor.listeningAnalyzer.getDiagnosticText();
    EXPECT_EQ (raw (id::key), 7.0f);
    EXPECT_EQ (raw (id::scale), 0.0f);

    ui (*editor).timerCallback();
    EXPECT_EQ (ui (*editor).keyLabel.getText(), "G");
    EXPECT_EQ (ui (*editor).scaleLabel.getText(), "MAJOR");
    const auto status = ui (*editor).listenerStatusLabel.getText();
    EXPECT_TRUE (status.startsWith ("KEY READY | TEMPO LISTENING ")) << status;
    EXPECT_TRUE (ui (*editor).pianoView.keyDefinite);
    EXPECT_TRUE (ui (*editor).sendWavesButton.isEnabled());

    // G belongs to G major, not to C# minor: a tone 35 cents above it is pulled down to it.
    setRaw (id::tuneOn, 1.0f);
    const auto g = ChordProgression::midiToHz (67);
    EXPECT_NEAR (centsAfterProcessing (processor, g * std::pow (2.0, 35.0 / 1200.0), g, sampleRate, blockSize), 0.0, 5.0);
}
