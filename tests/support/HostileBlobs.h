#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Blobs in JUCE's binary value-tree format that JUCE's own reader cannot take safely. */
namespace HostileBlobs
{
    struct Blob
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    /** One blob of each shape that crashes, freezes or exhausts JUCE's reader, from a few bytes
        to a few megabytes, and blobs well formed but for their text: names and texts that are not
        UTF-8 (on which JUCE's String writes past its buffer, and which its writer cannot save
        back as they were read) or that do not end at their terminator. */
    std::vector<Blob> all();

    /** A value (as written for a property) holding arrays nested `depth` deep, every length true. */
    juce::MemoryBlock nestedArrays (int depth);

    /** Trees nested `depth` deep, each with one child and no property. */
    juce::MemoryBlock nestedTrees (int depth);

    /** How many blobs a fuzz test feeds: BRONDEL_FUZZ_BLOBS when it is set, else the default. */
    int fuzzRounds (int defaultRounds);
}
