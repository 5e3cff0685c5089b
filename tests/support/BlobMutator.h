#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Damaged copies of a valid state blob (a value tree in JUCE's binary format, with whatever
    follows it, such as the VST3 client's trailer), for fuzz tests.

    Half of the copies change bytes: overwritten, flipped, cut off or added. The other half keep
    the bytes well formed and lie about the structure instead: a count, a length or a name that is
    wrong, a name or a text that is not UTF-8, a value of another type or a non-finite one, trees or arrays nested around the limit or
    far past it, or a trailer that claims the wrong size.
*/
class BlobMutator
{
public:
    BlobMutator (const juce::MemoryBlock& valid, juce::int64 seed);

    juce::MemoryBlock next();

private:
    juce::MemoryBlock mutateBytes();
    juce::MemoryBlock mutateStructure();
    juce::MemoryBlock damageTrailerSize();

    class LyingWriter;

    juce::MemoryBlock valid;
    juce::ValueTree tree;
    juce::MemoryBlock trailer;
    int numFields = 0;
    juce::Random random;
};
