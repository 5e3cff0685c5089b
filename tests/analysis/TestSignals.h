#pragma once

#include "analysis/AnalysisBlock.h"
#include "HarmonicTone.h"

#include <cmath>
#include <initializer_list>
#include <vector>

/** Synthetic analysis input: sums of sines given as (frequency, amplitude) pairs. */
namespace TestSignals
{
    struct Partial
    {
        double frequency, amplitude;
    };

    inline float toneAt (std::initializer_list<Partial> partials, double seconds)
    {
        double value = 0.0;

        for (const auto& p : partials)
            value += HarmonicTone<> { p.frequency, 1, [&p] (int, double sine) { return p.amplitude * sine; } }.atTime (seconds);

        return (float) value;
    }

    /** Block number `index` of a steady tone, both sample streams in step. */
    inline AnalysisBlock toneBlock (int64_t index, std::initializer_list<Partial> partials)
    {
        AnalysisBlock block;

        for (int i = 0; i < AnalysisBlock::samples12kCount; ++i)
            block.samples12k[i] = toneAt (partials, (double) (index * AnalysisBlock::samples12kCount + i) / 12000.0);

        for (int i = 0; i < AnalysisBlock::samples24kCount; ++i)
            block.samples24k[i] = toneAt (partials, (double) (index * AnalysisBlock::samples24kCount + i) / 24000.0);

        return block;
    }

    /** 4096 samples of a steady tone at 12 kHz: one pitch frame. */
    inline std::vector<float> pitchFrame (std::initializer_list<Partial> partials)
    {
        std::vector<float> samples (4096);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = toneAt (partials, (double) i / 12000.0);

        return samples;
    }

    inline double semitonesAbove (double hz, double semitones)  { return hz * std::pow (2.0, semitones / 12.0); }
}
