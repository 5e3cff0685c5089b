/*
 * Fills the shared name and interval tables in the header's index order (pitch classes 0..11,
 * scale indices 0..5), and tests whether a pitch class lies in a scale's row.
 */
#include "ScaleTable.h"

const std::array<const char*, ScaleTable::numPitchClasses> ScaleTable::sharpNoteNames
    { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const std::array<const char*, ScaleTable::numPitchClasses> ScaleTable::flatNoteNames
    { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

const std::array<const char*, ScaleTable::numScales> ScaleTable::scaleNames
    { "Major", "Minor", "Harmonic Minor", "Harmonic Major", "Melodic Minor", "Whole Tone" };

const std::array<std::array<int32_t, ScaleTable::numPitchClasses>, ScaleTable::numScales> ScaleTable::scaleIntervals
{{
    { 0, 2, 4, 5, 7, 9, 11, -1, -1, -1, -1, -1 },
    { 0, 2, 3, 5, 7, 8, 10, -1, -1, -1, -1, -1 },
    { 0, 2, 3, 5, 7, 8, 11, -1, -1, -1, -1, -1 },
    { 0, 2, 4, 5, 7, 8, 11, -1, -1, -1, -1, -1 },
    { 0, 2, 3, 5, 7, 9, 11, -1, -1, -1, -1, -1 },
    { 0, 2, 4, 6, 8, 10, -1, -1, -1, -1, -1, -1 },
}};

const std::array<int32_t, ScaleTable::numScales> ScaleTable::scaleNoteCounts { 7, 7, 7, 7, 7, 6 };

bool ScaleTable::containsInterval (int scaleIndex, int interval) noexcept
{
    const auto row = clampRow (scaleIndex);

    // Bounding the scan by the row's note count keeps the -1 padding out, so an interval of -1 is
    // never reported as in the scale; an index outside 0..5 has already been clamped to the
    // nearest row.
    for (int i = 0; i < scaleNoteCounts[(size_t) row]; ++i)
        if (scaleIntervals[(size_t) row][(size_t) i] == interval)
            return true;

    return false;
}
