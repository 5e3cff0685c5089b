#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"
#include "ParameterValues.h"
#include "WaitFor.h"
#include "support/ProcessorPlayback.h"

#include <functional>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    double midiToHz (int note) { return ChordProgression::midiToHz (note); }

    void set (TovarinAudioProcessor& processor, const char* id, float rawValue)
    {
        setRawParameter (processor.parameters, id, rawValue);
    }

    void listen (TovarinAudioProcessor& processor, ChordProgression& source, const std::function<bool()>& done)
    {
        playUntil (processor, source, blockSize, done);
    }

    double centsAfterProcessing (TovarinAudioProcessor& processor, double hz, double target)
    {
        return ::centsAfterProcessing (processor, hz, target, sampleRate, blockSize);
    }
}

// The processor listens to chords, verifies their key on its own, and from then on corrects
// to that key while neither root nor scale is set by hand.
TEST (ListeningCorrection, VerifiesTheKeyOfChordsAndCorrectsToIt)
{
    TovarinAudioProcessor processor;
    set (processor, ParameterIDs::retune, 100.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    ChordProgression chords (sampleRate);
    listen (processor, chords, [&] { return processor.isKeyVerified(); });

    ASSERT_TRUE (waitFor ([&] { return processor.isKeyVerified(); })) << processor.listeningAnalyzer.getDiagnosticText();
    EXPECT_EQ (processor.listeningAnalyzer.verifiedKey.load(), 7);
    EXPECT_EQ (processor.listeningAnalyzer.verifiedScale.load(), 0);

    // F# is in G major; a tone 35 cents above it is pulled down to it.
    set (processor, ParameterIDs::tuneOn, 1.0f);
    const auto fSharp = midiToHz (66);
    EXPECT_NEAR (centsAfterProcessing (processor, fSharp * std::pow (2.0, 35.0 / 1200.0), fSharp), 0.0, 5.0);
}

// A minor progression whose chords never sound the key's third (a power chord on the tonic,
// iv and a major V): nothing in it tells C minor from C major, so no key is verified, however
// well a profile fits. The candidate is still proposed, and the correction keeps to the key
// set by hand.
TEST (ListeningCorrection, MinorProgressionWithoutItsThirdIsNotVerified)
{
    TovarinAudioProcessor processor;
    set (processor, ParameterIDs::retune, 100.0f);
    set (processor, ParameterIDs::key, 0.0f);     // C minor, chosen by hand
    set (processor, ParameterIDs::scale, 1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    // C5, Fm, G, C5, over a bass on the root.
    ChordProgression chords (sampleRate, { { 36, 60, 67, 72 }, { 41, 65, 68, 72 }, { 43, 67, 71, 74 }, { 36, 60, 67, 72 } });
    auto& analyser = processor.listeningAnalyzer;
    const auto heard = [&] (double seconds) { return [&, seconds] { return (double) chords.position >= seconds * sampleRate; }; };

    // Long enough for an early verification, then the host stops: the final evaluation.
    listen (processor, chords, heard (16.0));
    analyser.finishRequested = true;
    ASSERT_TRUE (waitFor ([&] { return ! analyser.isListening(); }));

    EXPECT_EQ (analyser.listeningState.load(), ListeningAnalyzer::finished);
    EXPECT_FALSE (processor.isKeyVerified()) << analyser.getDiagnosticText();
    EXPECT_EQ (analyser.candidateKey.load(), 0) << analyser.getDiagnosticText();
    EXPECT_GE (analyser.candidateScale.load(), 0);
    EXPECT_GE (processor.getAnalysisEvidence(), 0.62f) << "strong enough for the candidate to be shown";

    // Eb is in C minor, not in C major. Unlocked, nothing corrects the tone: no key is definite.
    set (processor, ParameterIDs::tuneOn, 1.0f);
    const auto eFlat = midiToHz (63);
    const auto sharpEFlat = eFlat * std::pow (2.0, 35.0 / 1200.0);
    EXPECT_NEAR (centsAfterProcessing (processor, sharpEFlat, eFlat), 35.0, 5.0);

    // Locked to the key set by hand, it is pulled down to Eb.
    set (processor, ParameterIDs::scaleLock, 1.0f);
    EXPECT_NEAR (centsAfterProcessing (processor, sharpEFlat, eFlat), 0.0, 5.0);
}
