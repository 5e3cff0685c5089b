#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

/** A chord progression, two seconds a chord, each tone with a few harmonics and a soft attack;
    unless told otherwise, G major (I vi IV V) over a bass on the root. */
struct ChordProgression
{
    using Chord = std::array<int, 4>;   // MIDI notes: a bass and three above it

    explicit ChordProgression (double rate, std::vector<Chord> chordsToPlay = gMajor())
        : sampleRate (rate), chords (std::move (chordsToPlay))
    {
    }

    static std::vector<Chord> gMajor()
    {
        return { { 43, 67, 71, 74 },    // G: G2 bass, G4 B4 D5
                 { 40, 67, 71, 76 },    // Em
                 { 36, 67, 72, 76 },    // C
                 { 38, 66, 69, 74 } };  // D
    }

    static double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    float next()
    {
        const auto chordLength = (int64_t) (2.0 * sampleRate);
        const auto& chord = chords[(size_t) ((position / chordLength) % (int64_t) chords.size())];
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
    std::vector<Chord> chords;
    int64_t position = 0;
};
