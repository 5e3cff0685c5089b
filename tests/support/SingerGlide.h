#pragma once

#include <vector>

/** Seeded histories of how a sung pitch moves, for tests that must meet many different ratios:
    a new target every 150 to 450 ms anywhere between lowest and highest, approached with the
    glide of the default retune speed, with a 5.5 Hz vibrato of a few cents on top. */
struct SingerGlide
{
    /** One value per sample, relative to a base pitch; the same seed gives the same history. */
    static std::vector<float> ratios (unsigned seed, int numSamples, double sampleRate,
                                      float lowest = 0.65f, float highest = 1.6f);

    /** A voice-like tone whose fundamental is baseHz times the history above. */
    static std::vector<float> tone (unsigned seed, int numSamples, double sampleRate, double baseHz,
                                    float lowest, float highest);
};
