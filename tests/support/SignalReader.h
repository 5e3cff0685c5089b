#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** An audio file without a file: every sample comes from a function of channel and position.
    A read that reaches failFrom fails, as a decoder does when the data runs out or is bad. */
class SignalReader : public juce::AudioFormatReader
{
public:
    using Signal = std::function<float (int channel, juce::int64 position)>;

    SignalReader (int channels, juce::int64 length, Signal signalToUse, juce::int64 failFromPosition = -1)
        : juce::AudioFormatReader (nullptr, "Signal"),
          signal (std::move (signalToUse)),
          failFrom (failFromPosition)
    {
        sampleRate = 44100.0;
        numChannels = (unsigned int) channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (failFrom >= 0 && startSampleInFile + numSamples > failFrom)
            return false;

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
                dest[i] = signal (channel, startSampleInFile + i);
        }

        return true;
    }

private:
    Signal signal;
    juce::int64 failFrom;
};
