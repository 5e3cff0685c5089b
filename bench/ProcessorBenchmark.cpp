// Prints the CPU cost of the whole audio callback: CPU seconds per second of audio, stereo,
// block size 512, with every module on (tune, harmony, formant, compressor in Limit).

#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>

namespace
{
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    void set (TovarinAudioProcessor& processor, const char* id, float rawValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
    }

    struct Figures { double cpuPerAudioSecond, slowestBlockMs; };

    Figures measure (double sampleRate, int blockSize, double audioSeconds)
    {
        TovarinAudioProcessor processor;
        for (const auto* id : { ParameterIDs::tuneOn, ParameterIDs::scaleLock, ParameterIDs::formant,
                                ParameterIDs::harmony, ParameterIDs::compOn, ParameterIDs::mode })
            set (processor, id, 1.0f);

        processor.prepareToPlay (sampleRate, blockSize);

        // A sung-like line: a harmonic tone moving between notes every 300 ms, slightly off pitch.
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const double notes[] { 220.0, 251.0, 272.0, 301.0, 326.0, 287.0 };
        double phase = 0.0;
        const auto totalBlocks = (int) (audioSeconds * sampleRate / blockSize);
        double cpu = 0.0, slowest = 0.0;

        for (int b = 0; b < totalBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (b * blockSize + i) / sampleRate;
                const auto hz = notes[(int) (t / 0.3) % 6] * (1.0 + 0.004 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
                phase += hz / sampleRate;
                double value = 0.0;
                for (int k = 1; k <= 5; ++k)
                    value += 0.2 / k * std::sin (juce::MathConstants<double>::twoPi * k * phase);
                block.setSample (0, i, (float) value);
                block.setSample (1, i, (float) value);
            }

            const auto start = threadCpuSeconds();
            processor.processBlock (block, midi);
            const auto elapsed = threadCpuSeconds() - start;
            cpu += elapsed;
            slowest = std::max (slowest, elapsed);
        }

        return { cpu / (totalBlocks * blockSize / sampleRate), slowest * 1000.0 };
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 512;
    constexpr double audioSeconds = 20.0;

    std::printf ("Whole audio callback, stereo, block %d, everything on (tune, harmony, formant, compressor in Limit)\n", blockSize);
    std::printf ("%-10s %-26s %-18s %s\n", "rate", "CPU s per audio s", "slowest block", "block budget");

    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto figures = measure (rate, blockSize, audioSeconds);
        std::printf ("%-10.0f %-26.4f %-18s %.2f ms\n", rate, figures.cpuPerAudioSecond,
                     (juce::String (figures.slowestBlockMs, 3) + " ms").toRawUTF8(), 1000.0 * blockSize / rate);
    }

    return 0;
}
