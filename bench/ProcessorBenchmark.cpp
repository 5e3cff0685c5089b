// Prints the cost of the whole audio callback with every module on (tune, harmony, formant,
// compressor in Limit), stereo, for the block sizes a host uses when tracking: CPU seconds per
// second of audio, the slowest block as a share of its budget (the block's own duration), and
// the share of blocks that took longer than their budget. Thread CPU time, so other load on the
// machine stretches the figures only through shared caches, shared cores and frequency scaling;
// since it only ever adds, each figure is the best of a few runs.

#include "HarmonicTone.h"
#include "ParameterValues.h"
#include "processor/ParameterLayout.h"
#include "processor/TovarinAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>

namespace
{
    constexpr double audioSeconds = 10.0;
    constexpr int runsPerFigure = 3;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // A sung-like line: a harmonic tone moving between slightly detuned notes every 300 ms, with vibrato.
    juce::AudioBuffer<float> makeSungLine (double sampleRate)
    {
        const double notes[] { 220.0, 251.0, 272.0, 301.0, 326.0, 287.0 };
        juce::AudioBuffer<float> line (2, (int) (audioSeconds * sampleRate));
        double phase = 0.0;

        // The phase counts cycles: the tone is read as one of 1 Hz that many seconds in.
        const HarmonicTone<> tone { 1.0, 5, [] (int k, double sine) { return 0.2 / k * sine; } };

        for (int i = 0; i < line.getNumSamples(); ++i)
        {
            const auto t = i / sampleRate;
            const auto hz = notes[(int) (t / 0.3) % 6] * (1.0 + 0.004 * std::sin (juce::MathConstants<double>::twoPi * 5.5 * t));
            phase += hz / sampleRate;
            const auto value = tone.atTime (phase);

            line.setSample (0, i, (float) value);
            line.setSample (1, i, (float) value);
        }

        return line;
    }

    struct Figures
    {
        double cpuPerAudioSecond, slowestShare, overBudgetShare;
        int blocks, blocksOverBudget;
    };

    Figures measureOnce (const juce::AudioBuffer<float>& line, double sampleRate, int blockSize)
    {
        TovarinAudioProcessor processor;
        for (const auto* id : { ParameterIDs::tuneOn, ParameterIDs::scaleLock, ParameterIDs::formant,
                                ParameterIDs::harmony, ParameterIDs::compOn, ParameterIDs::mode })
            setRawParameter (processor.parameters, id, 1.0f);

        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto budget = blockSize / sampleRate;
        const auto blocks = line.getNumSamples() / blockSize;
        double cpu = 0.0, slowest = 0.0;
        int overBudget = 0;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, line, c, b * blockSize, blockSize);

            const auto start = threadCpuSeconds();
            processor.processBlock (block, midi);
            const auto elapsed = threadCpuSeconds() - start;

            cpu += elapsed;
            slowest = juce::jmax (slowest, elapsed);
            overBudget += elapsed > budget ? 1 : 0;
        }

        return { cpu / (blocks * budget), slowest / budget, (double) overBudget / blocks, blocks, overBudget };
    }

    Figures measure (const juce::AudioBuffer<float>& line, double sampleRate, int blockSize)
    {
        auto best = measureOnce (line, sampleRate, blockSize);

        for (int run = 1; run < runsPerFigure; ++run)
        {
            const auto figures = measureOnce (line, sampleRate, blockSize);
            best.cpuPerAudioSecond = juce::jmin (best.cpuPerAudioSecond, figures.cpuPerAudioSecond);
            best.slowestShare = juce::jmin (best.slowestShare, figures.slowestShare);

            if (figures.blocksOverBudget < best.blocksOverBudget)
            {
                best.blocksOverBudget = figures.blocksOverBudget;
                best.overBudgetShare = figures.overBudgetShare;
            }
        }

        return best;
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Whole audio callback, stereo, everything on (tune, harmony, formant, compressor in Limit),\n"
                 "%.0f s of a sung line per run, each figure the best of %d runs; budget = the block's own duration.\n\n",
                 audioSeconds, runsPerFigure);
    std::printf ("%-8s %-7s %-10s %-19s %-17s %s\n", "rate", "block", "budget", "CPU s per audio s",
                 "slowest block", "blocks over budget");

    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto line = makeSungLine (rate);

        for (const auto blockSize : { 64, 128, 256, 512 })
        {
            const auto figures = measure (line, rate, blockSize);
            std::printf ("%-8.0f %-7d %-10s %-19.4f %-17s %.3f %% (%d of %d)\n", rate, blockSize,
                         (juce::String (1000.0 * blockSize / rate, 2) + " ms").toRawUTF8(), figures.cpuPerAudioSecond,
                         (juce::String (100.0 * figures.slowestShare, 1) + " %").toRawUTF8(),
                         100.0 * figures.overBudgetShare, figures.blocksOverBudget, figures.blocks);
        }
    }

    return 0;
}
