#pragma once

#include <juce_core/juce_core.h>

/** A walk over the chunks of a WAV or AIFF file, to run before JUCE's reader parses them.

    It steps as JUCE's readers step: on while a chunk's header starts before the container's
    stated end, wherever that header ends. JUCE allocates the size that a bext, smpl, inst, cue or
    INST chunk claims, and believes the count of entries in a smpl, cue, COMT or MARK chunk, filing
    texts for every entry: a 2-byte comment chunk that says 65535 holds the thread for seconds, a
    smpl chunk that claims 2 GB for minutes. Its WAV reader reads a label's text to the end of the
    file when the label's size is too small to hold it, and gives each channel that an extensible
    format's mask leaves out a discrete channel type of its own, of which it has only 128.
*/
class AudioFileChunkCheck
{
public:
    /** False for a file that JUCE's reader must not parse: a chunk it reads, the sound data aside,
        that claims more bytes than the file holds after it; a count of entries that cannot fit in
        the bytes its chunk claims; a label that cannot hold its fields or lies outside its list;
        or a WAV format that leaves more than 128 channels out of its mask. True for anything
        else, which is the readers' to judge. Reads from the stream's start. */
    static bool isSafeToRead (juce::InputStream& stream);

private:
    struct Chunk
    {
        char id[4] {};
        juce::int64 size = 0;    // of the body, as the reader takes it
        juce::int64 start = 0;   // of the body

        bool is (const char* name) const;
        bool isAnyOf (std::initializer_list<const char*> names) const;

        /** Bodies are padded to an even size. */
        juce::int64 paddedSize() const;
    };

    /** Where the walk ends and how it reads a chunk's size. */
    struct Container
    {
        juce::uint64 end = 0;
        bool bigEndian = false;
        juce::int64 rf64DataSize = 0;   // an RF64 file's data size, from its ds64 chunk
    };

    static bool aiffIsSafe (juce::InputStream& stream);
    static bool wavIsSafe (juce::InputStream& stream, bool isRF64);

    static Chunk readHeader (juce::InputStream& stream, bool bigEndian);

    template <typename Check>
    static bool everyChunkPasses (juce::InputStream& stream, const Container& container, Check&& check);

    static bool aiffChunkPasses (juce::InputStream& stream, const Chunk& chunk);
    static bool wavChunkPasses (juce::InputStream& stream, const Chunk& chunk);

    static bool labelsAreSafe (juce::InputStream& stream, const Chunk& list);
    static bool fitsInFile (juce::InputStream& stream, const Chunk& chunk);
    static bool entriesFit (const Chunk& chunk, juce::int64 count, int headerBytes, int entryBytes);
    static bool channelsCanBeNamed (juce::InputStream& stream, const Chunk& chunk);
};
