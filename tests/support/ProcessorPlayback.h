#pragma once

#include "ChordProgression.h"
#include "HarmonicTone.h"
#include "WaitFor.h"
#include "support/PitchMeasurement.h"

#include "processor/TovarinAudioProcessor.h"

#include <functional>
#include <vector>

/** Plays the source through a prepared processor until `done` or 40 s of audio, calling
    `afterBlock` after each block. Faster than real time, the analyser thread is given time to
    keep up, as a file import does. */
inline void playUntil (TovarinAudioProcessor& processor, ChordProgression& source, int blockSize,
                       const std::function<bool()>& done, const std::function<void()>& afterBlock = {})
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto limit = (int64_t) (40.0 * source.sampleRate);

    while (! done() && source.position < limit)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto value = source.next();
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }

        processor.processBlock (block, midi);

        if (afterBlock != nullptr)
            afterBlock();

        waitFor ([&] { return processor.listeningAnalyzer.getQueuedBlockCount() <= 8; });
    }
}

/** Plays a steady harmonic tone of `hz` through a prepared processor for long enough that its
    correction has settled, and returns the pitch of what comes out, in cents from `target`. */
inline double centsAfterProcessing (juce::AudioProcessor& processor, double hz, double target, double sampleRate, int blockSize)
{
    const HarmonicTone<> tone { hz, 5, [] (int k, double sine) { return 0.2 / k * sine; }, sampleRate };
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> output;
    const auto samples = 3 * processor.getLatencySamples() + 16384;
    int64_t n = 0;

    for (int done = 0; done < samples; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto value = (float) tone.at (n);
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }

        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    const auto measured = PitchMeasurement::strongestFrequency (output.data() + output.size() - 16384, 16384, sampleRate,
                                                                target * 0.8, target * 1.2);
    return PitchMeasurement::cents (measured, target);
}
