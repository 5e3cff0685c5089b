#pragma once

#include <juce_core/juce_core.h>

/** A walk over the chunks of a WAV or AIFF file, to run before JUCE's reader parses them.

    JUCE's AIFF reader believes a comment or marker chunk's count of entries and reads that many,
    far past the chunk's end if need be, filing three texts for each: a 2-byte chunk that says
    65535 holds the thread for seconds. Its WAV reader gives each channel that an extensible
    format's mask leaves out a discrete channel type of its own, and has only 128 of them.
*/
class AudioFileChunkCheck
{
public:
    /** False for a file that JUCE's reader must not parse: an AIFF whose comment or marker chunk
        counts more entries, at 8 bytes each at the least, than the bytes it holds, or a WAV whose
        format leaves more than 128 channels out of its mask. True for anything else, which is the
        readers' to judge. Reads from the stream's start. */
    static bool isSafeToRead (juce::InputStream& stream);

private:
    struct Chunk
    {
        char id[4] {};
        juce::uint32 size = 0;
        juce::int64 start = 0;       // of the body
        juce::int64 heldBytes = 0;   // of the body, within the file and its container
    };

    template <typename Check>
    static bool everyChunkPasses (juce::InputStream& stream, juce::int64 end, bool bigEndian, Check&& check);

    static bool entriesFit (juce::InputStream& stream, const Chunk& chunk);
    static bool channelsCanBeNamed (juce::InputStream& stream, const Chunk& chunk);
};
