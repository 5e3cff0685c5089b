#include "AudioFileChunkCheck.h"

namespace
{
    bool isId (const char* id, const char* expected) { return std::memcmp (id, expected, 4) == 0; }

    // The least that JUCE's readers read for one entry of a counted chunk.
    constexpr int commentBytes = 4 + 2 + 2;      // time stamp, marker, text length; then the text
    constexpr int markerBytes = 2 + 4 + 1 + 1;   // id, position, name length; the name, padded with its length to even
    constexpr int sampleLoopBytes = 6 * 4;       // identifier, type, start, end, fraction, play count
    constexpr int cuePointBytes = 6 * 4;         // identifier, order, chunk id, chunk start, block start, offset

    // What comes before the entries: an AIFF's 16-bit count; a WAV's 32-bit count, in smpl the
    // eighth of nine fields.
    constexpr int aiffCountBytes = 2;
    constexpr int samplerBytes = 9 * 4, sampleLoopCountOffset = 7 * 4;
    constexpr int cuePointCountBytes = 4;

    // What JUCE reads before the text of a label or note (its cue id) and of a region (its fields).
    constexpr int labelFieldBytes = 4;
    constexpr int regionFieldBytes = 5 * 4;
}

bool AudioFileChunkCheck::Chunk::is (const char* name) const
{
    return isId (id, name);
}

bool AudioFileChunkCheck::Chunk::isAnyOf (std::initializer_list<const char*> names) const
{
    return std::any_of (names.begin(), names.end(), [this] (const char* name) { return is (name); });
}

juce::int64 AudioFileChunkCheck::Chunk::paddedSize() const
{
    return size + (size & 1);
}

AudioFileChunkCheck::Chunk AudioFileChunkCheck::readHeader (juce::InputStream& stream, bool bigEndian)
{
    Chunk chunk;
    stream.read (chunk.id, 4);
    chunk.size = (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
    chunk.start = stream.getPosition();
    return chunk;
}

template <typename Check>
bool AudioFileChunkCheck::everyChunkPasses (juce::InputStream& stream, const Container& container, Check&& check)
{
    const auto fileLength = stream.getTotalLength();

    while ((juce::uint64) stream.getPosition() < container.end && ! stream.isExhausted())
    {
        auto chunk = readHeader (stream, container.bigEndian);

        if (container.rf64DataSize > 0 && chunk.is ("data"))
            chunk.size = container.rf64DataSize;

        if (! check (stream, chunk))
            return false;

        // Past the file's end the readers find nothing more.
        if (chunk.size >= fileLength - chunk.start)
            return true;

        stream.setPosition (chunk.start + chunk.paddedSize());
    }

    return true;
}

bool AudioFileChunkCheck::isSafeToRead (juce::InputStream& stream)
{
    char container[4] {};

    if (! stream.setPosition (0))
        return true;

    stream.read (container, 4);

    if (isId (container, "FORM"))
        return aiffIsSafe (stream);

    if (isId (container, "RIFF") || isId (container, "RF64"))
        return wavIsSafe (stream, isId (container, "RF64"));

    return true;
}

bool AudioFileChunkCheck::aiffIsSafe (juce::InputStream& stream)
{
    // JUCE takes the size as signed: a FORM of 2 GB or more holds no chunk it reads.
    const auto size = stream.readIntBigEndian();
    const Container container { (juce::uint64) std::max ((juce::int64) 0, stream.getPosition() + size), true };
    char form[4] {};
    stream.read (form, 4);

    if (! isId (form, "AIFF") && ! isId (form, "AIFC"))
        return true;

    return everyChunkPasses (stream, container, aiffChunkPasses);
}

bool AudioFileChunkCheck::wavIsSafe (juce::InputStream& stream, bool isRF64)
{
    Container container;
    const auto size = (juce::uint32) stream.readInt();
    container.end = size + (juce::uint64) stream.getPosition();
    char form[4] {};
    stream.read (form, 4);

    if (! isId (form, "WAVE"))
        return true;

    if (isRF64)
    {
        // JUCE walks an RF64 file only after its ds64 chunk, which holds the sizes.
        char ds64[4] {};
        stream.read (ds64, 4);
        const auto length = (juce::uint32) stream.readInt();

        if (! isId (ds64, "ds64") || length < 28)
            return true;

        const auto next = stream.getPosition() + length + (length & 1);
        container.end = (juce::uint64) stream.readInt64() + 8;
        container.rf64DataSize = stream.readInt64();
        stream.setPosition (next);
    }

    return everyChunkPasses (stream, container, wavChunkPasses);
}

bool AudioFileChunkCheck::aiffChunkPasses (juce::InputStream& stream, const Chunk& chunk)
{
    if (chunk.isAnyOf ({ "COMT", "MARK" }))
        return fitsInFile (stream, chunk)
               && entriesFit (chunk, (juce::uint16) stream.readShortBigEndian(), aiffCountBytes,
                              chunk.is ("COMT") ? commentBytes : markerBytes);

    // The other chunks the reader parses; not the sound data, of which a file cut short still holds the start.
    return ! chunk.isAnyOf ({ "FVER", "COMM", "INST", "basc", "cate" }) || fitsInFile (stream, chunk);
}

bool AudioFileChunkCheck::wavChunkPasses (juce::InputStream& stream, const Chunk& chunk)
{
    if (chunk.is ("fmt "))
        return fitsInFile (stream, chunk) && channelsCanBeNamed (stream, chunk);

    if (chunk.is ("smpl"))
    {
        stream.setPosition (chunk.start + sampleLoopCountOffset);
        return fitsInFile (stream, chunk) && entriesFit (chunk, (juce::uint32) stream.readInt(), samplerBytes, sampleLoopBytes);
    }

    if (chunk.is ("cue "))
        return fitsInFile (stream, chunk) && entriesFit (chunk, (juce::uint32) stream.readInt(), cuePointCountBytes, cuePointBytes);

    if (chunk.is ("LIST"))
        return fitsInFile (stream, chunk) && labelsAreSafe (stream, chunk);

    return ! chunk.isAnyOf ({ "bext", "inst", "INST", "axml", "iXML", "acid", "Trkn" }) || fitsInFile (stream, chunk);
}

// JUCE walks a list of labels up to its padded end, and for ever once the file ends first. It takes
// a label's text as the entry's size less the fields before it: a smaller size, read as negative,
// reads on to the end of the file, again for every such entry.
bool AudioFileChunkCheck::labelsAreSafe (juce::InputStream& stream, const Chunk& list)
{
    char type[4] {};
    stream.read (type, 4);

    if (! isId (type, "adtl"))
        return true;

    const auto end = list.start + list.paddedSize();

    if (end > stream.getTotalLength())
        return false;

    while (stream.getPosition() < end)
    {
        const auto entry = readHeader (stream, false);
        const auto tooSmall = (entry.isAnyOf ({ "labl", "note" }) && entry.size < labelFieldBytes)
                              || (entry.is ("ltxt") && entry.size < regionFieldBytes);

        if (tooSmall || entry.size > end - entry.start)
            return false;

        stream.setPosition (entry.start + entry.paddedSize());
    }

    return true;
}

bool AudioFileChunkCheck::fitsInFile (juce::InputStream& stream, const Chunk& chunk)
{
    return chunk.size <= stream.getTotalLength() - chunk.start;
}

bool AudioFileChunkCheck::entriesFit (const Chunk& chunk, juce::int64 count, int headerBytes, int entryBytes)
{
    return headerBytes + count * entryBytes <= chunk.size;
}

bool AudioFileChunkCheck::channelsCanBeNamed (juce::InputStream& stream, const Chunk& chunk)
{
    // JUCE looks at the mask only in a format chunk of 40 bytes or more.
    if (chunk.size < 40)
        return true;

    const auto format = (juce::uint16) stream.readShort();
    const auto numChannels = (juce::uint16) stream.readShort();

    if (format != 0xfffe)
        return true;

    stream.setPosition (chunk.start + 20);
    const auto namedChannels = juce::countNumberOfBits ((juce::uint32) stream.readInt());
    return numChannels <= 128 + namedChannels;
}
