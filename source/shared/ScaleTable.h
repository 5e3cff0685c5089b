#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** Note names, scale names and the scale table: the music vocabulary that the processor, the bridge
    and the editor share. */
struct ScaleTable
{
    static constexpr int numPitchClasses = 12;
    static constexpr int numScales = 6;

    static const std::array<const char*, numPitchClasses> sharpNoteNames;
    static const std::array<const char*, numPitchClasses> flatNoteNames;
    static const std::array<const char*, numScales> scaleNames;

    /** Pitch classes above the tonic; entries past the row's count hold -1. */
    static const std::array<std::array<int32_t, numPitchClasses>, numScales> scaleIntervals;
    static const std::array<int32_t, numScales> scaleNoteCounts;

    /** The editor's scale list from top to bottom (the scale lever and the painted list): the scale
        index shown in each row, and its inverse, the row of each scale index.
    */
    static constexpr std::array<int, numScales> scaleDisplayOrder { 3, 2, 0, 1, 4, 5 };
    static constexpr std::array<int, numScales> scaleDisplayRow { 2, 3, 1, 0, 4, 5 };

    /** The pitch class of any note number or interval, negative ones included: -1 gives 11. */
    static constexpr int pitchClassOf (int note) noexcept
    {
        return ((note % numPitchClasses) + numPitchClasses) % numPitchClasses;
    }

    /** The tonic of the relative key, on the same key signature in the other mode: 9 semitones
        above a major tonic (scale 0), 3 above a minor one (any other scale). */
    static constexpr int relativeTonic (int tonic, int scale) noexcept
    {
        return pitchClassOf (tonic + (scale == 0 ? 9 : 3));
    }

    /** Clamps a scale index to a valid row: below 0 reads Major, above 5 reads Whole Tone. */
    static constexpr int clampRow (int scaleIndex) noexcept
    {
        return scaleIndex < 0 ? 0 : (scaleIndex >= numScales ? numScales - 1 : scaleIndex);
    }

    /** True when the pitch class (relative to the tonic, 0..11) belongs to the scale's row. */
    static bool containsInterval (int scaleIndex, int interval) noexcept;
};
