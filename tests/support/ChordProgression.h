#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdint>

/** A chord progression in G major (I vi IV V), two seconds a chord, each tone with a few
    harmonics and a soft attack, over a bass on the root. */
struct ChordProgression
{
    explicit ChordProgression (double rate) : sampleRate (rate) {}

    static double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    float next()
    {
        static const std::array<std::array<int, 4>, 4> chords {{ { 43, 67, 71, 74 },    // G: G2 bass, G4 B4 D5
                                                                 { 40, 67, 71, 76 },    // Em
                                                                 { 36, 67, 72, 76 },    // C
                                                                 { 38, 66, 69, 74 } }}; // D
        const auto chordLength = (int64_t) (2.0 * sampleRate);
        const auto& chord = chords[(size_t) ((position / chordLength) % 4)];
        const auto t = (double) (position % chordLength) / sampleRate;
        const auto envelope = std::min (1.0, t / 0.03) * std::exp (-0.4 * t);

        double value = 0.0;
        for (const auto note : chord)
            for (int k = 1; k <= 4; ++k)
                value += 0.08 / k * std::sin (juce::MathConstants<double>::twoPi * k * midiToHz (note) * (double) position / sampleRate);

        ++position;
        return (float) (value * envelope);
    }

    double sampleRate;
    int64_t position = 0;
};
