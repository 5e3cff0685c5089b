#pragma once

/** The small arithmetic that several stages of the analysis share. */
struct AnalysisMath
{
    /** index mod size, for negative indices too. */
    static int wrap (int index, int size) noexcept { return ((index % size) + size) % size; }

    /** The slot of entry `entry` (0 = the oldest kept) of a history ring of `size` slots that
        holds its newest `available` entries and is written next at writeIndex. */
    static int historySlot (int entry, int writeIndex, int available, int size) noexcept
    {
        return wrap (writeIndex - available + entry, size);
    }
};
