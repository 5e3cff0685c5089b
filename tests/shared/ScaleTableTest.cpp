/*
 * Tests ScaleTable's sharp and flat note names, its scale names, interval membership per scale row
 * with out-of-range rows clamped, and the note count of each row. It also tests the pitch class of
 * any note, negative ones included, and the relative tonic of major and minor keys.
 */
#include <gtest/gtest.h>

#include "shared/ScaleTable.h"

#include <algorithm>
#include <string>
#include <vector>

TEST (ScaleTable, NoteAndScaleNames)
{
    const std::vector<std::string> sharp { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const std::vector<std::string> flat  { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    // Both name tables must list the 12 pitch classes in order, starting from C.
    for (size_t pc = 0; pc < 12; ++pc)
    {
        EXPECT_EQ (ScaleTable::sharpNoteNames[pc], sharp[pc]);
        EXPECT_EQ (ScaleTable::flatNoteNames[pc], flat[pc]);
    }

    EXPECT_STREQ (ScaleTable::scaleNames[5], "Whole Tone");
}

TEST (ScaleTable, RowsHoldTheirIntervalsAndLookupsClampTheRow)
{
    struct Case { int scaleIndex; std::vector<int> members; };

    // Members are intervals in semitones above the tonic. Row -1 clamps to row 0 and row 6 clamps
    // to row 5, the last.
    const std::vector<Case> cases
    {
        { -1, { 0, 2, 4, 5, 7, 9, 11 } },   // below the table reads Major
        { 0,  { 0, 2, 4, 5, 7, 9, 11 } },
        { 1,  { 0, 2, 3, 5, 7, 8, 10 } },
        { 2,  { 0, 2, 3, 5, 7, 8, 11 } },
        { 3,  { 0, 2, 4, 5, 7, 8, 11 } },
        { 4,  { 0, 2, 3, 5, 7, 9, 11 } },
        { 5,  { 0, 2, 4, 6, 8, 10 } },
        { 6,  { 0, 2, 4, 6, 8, 10 } },      // above the table reads Whole Tone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaleIndex);

        // Interval -1 is never a member, so an interval below the octave must read as absent.
        for (int interval = -1; interval < 12; ++interval)
        {
            const bool expected = std::find (c.members.begin(), c.members.end(), interval) != c.members.end();
            EXPECT_EQ (ScaleTable::containsInterval (c.scaleIndex, interval), expected) << "interval " << interval;
        }

        // The count must match the member list at the clamped row: 7 for the seven-note rows and 6
        // for Whole Tone.
        EXPECT_EQ (ScaleTable::scaleNoteCounts[(size_t) ScaleTable::clampRow (c.scaleIndex)], (int) c.members.size());
    }
}

TEST (ScaleTable, PitchClassOfAnyNote)
{
    // Negative notes wrap into 0..11, so -1 gives 11 and -13 gives 11. That differs from C++'s %
    // operator, which gives -1 for both.
    const struct { int note, pitchClass; } cases[] {
        { 0, 0 }, { 11, 11 }, { 12, 0 }, { 69, 9 }, { 127, 7 }, { -1, 11 }, { -12, 0 }, { -13, 11 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScaleTable::pitchClassOf (c.note), c.pitchClass) << "note " << c.note;
}

TEST (ScaleTable, RelativeTonicSharesTheKeySignature)
{
    // Major tonics move up 9 semitones (7 to 16, wrapping to 4), and minor tonics move up 3 (11 to
    // 14, wrapping to 2).
    const struct { int tonic, scale, relativeTonic; } cases[] {
        { 0, 0, 9 },    // C major - A minor
        { 9, 1, 0 },    // A minor - C major
        { 7, 0, 4 },    // G major - E minor
        { 11, 1, 2 },   // B minor - D major
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScaleTable::relativeTonic (c.tonic, c.scale), c.relativeTonic) << "tonic " << c.tonic;
}
