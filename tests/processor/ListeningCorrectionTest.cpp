#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"
#include "support/ChordProgression.h"
#include "support/ParameterValues.h"
#include "support/PitchMeasurement.h"

#include <thread>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    double midiToHz (int note) { return ChordProgression::midiToHz (note); }

    void set (TovarinAudioProcessor& processor, const char* id, float rawValue)
    {
        setRawParameter (processor.parameters, id, rawValue);
    }

    void processTone (TovarinAudioProcessor& processor, double hz, int samples, std::vector<float>& output)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int64_t n = 0;

        for (int done = 0; done < samples; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i, ++n)
            {
                double value = 0.0;
                for (int k = 1; k <= 5; ++k)
                    value += 0.2 / k * std::sin (juce::MathConstants<double>::twoPi * k * hz * (double) n / sampleRate);
                block.setSample (0, i, (float) value);
                block.setSample (1, i, (float) value);
            }

            processor.processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }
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
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto limit = (int64_t) (40.0 * sampleRate);

    while (! processor.isKeyVerified() && chords.position < limit)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = chords.next();
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }

        processor.processBlock (block, midi);

        // Faster than real time: give the analyser thread time to keep up, as a file import does.
        while (processor.listeningAnalyzer.getQueuedBlockCount() > 8)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // Let the thread finish what is queued before reading its verdict.
    for (int wait = 0; wait < 2000 && ! processor.isKeyVerified(); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (processor.isKeyVerified()) << processor.listeningAnalyzer.getDiagnosticText();
    EXPECT_EQ (processor.listeningAnalyzer.verifiedKey.load(), 7);
    EXPECT_EQ (processor.listeningAnalyzer.verifiedScale.load(), 0);

    // F# is in G major; a tone 35 cents above it is pulled down to it.
    set (processor, ParameterIDs::tuneOn, 1.0f);
    const auto target = midiToHz (66);
    std::vector<float> output;
    processTone (processor, target * std::pow (2.0, 35.0 / 1200.0), 3 * processor.getLatencySamples() + 16384, output);

    const auto measured = PitchMeasurement::strongestFrequency (output.data() + output.size() - 16384, 16384, sampleRate,
                                                                target * 0.8, target * 1.2);
    EXPECT_NEAR (PitchMeasurement::cents (measured, target), 0.0, 5.0);
}
