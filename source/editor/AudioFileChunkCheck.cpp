#include "AudioFileChunkCheck.h"

namespace
{
    bool isId (const char* id, const char* expected) { return std::memcmp (id, expected, 4) == 0; }
}

template <typename Check>
bool AudioFileChunkCheck::everyChunkPasses (juce::InputStream& stream, juce::int64 end, bool bigEndian, Check&& check)
{
    while (stream.getPosition() + 8 <= end)
    {
        Chunk chunk;
        stream.read (chunk.id, 4);
        chunk.size = (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
        chunk.start = stream.getPosition();
        chunk.heldBytes = std::min ((juce::int64) chunk.size, end - chunk.start);

        if (! check (stream, chunk))
            return false;

        // Bodies are padded to an even size.
        stream.setPosition (chunk.start + chunk.size + (chunk.size & 1));
    }

    return true;
}

bool AudioFileChunkCheck::isSafeToRead (juce::InputStream& stream)
{
    char container[4] {}, form[4] {};

    if (! stream.setPosition (0))
        return true;

    stream.read (container, 4);
    const auto isAiff = isId (container, "FORM");
    const auto size = (juce::uint32) (isAiff ? stream.readIntBigEndian() : stream.readInt());
    stream.read (form, 4);
    const auto end = std::min ((juce::int64) size + 8, stream.getTotalLength());

    if (isAiff && (isId (form, "AIFF") || isId (form, "AIFC")))
        return everyChunkPasses (stream, end, true, entriesFit);

    if ((isId (container, "RIFF") || isId (container, "RF64")) && isId (form, "WAVE"))
        return everyChunkPasses (stream, end, false, channelsCanBeNamed);

    return true;
}

// A comment is a time stamp, a marker and the length of its text; a marker an id, a position
// and its name, whose length byte is padded to two.
bool AudioFileChunkCheck::entriesFit (juce::InputStream& stream, const Chunk& chunk)
{
    if (! isId (chunk.id, "COMT") && ! isId (chunk.id, "MARK"))
        return true;

    const auto count = (juce::uint16) stream.readShortBigEndian();
    return 2 + 8 * (juce::int64) count <= chunk.heldBytes;
}

bool AudioFileChunkCheck::channelsCanBeNamed (juce::InputStream& stream, const Chunk& chunk)
{
    // JUCE looks at the mask only in a format chunk of 40 bytes or more.
    if (! isId (chunk.id, "fmt ") || chunk.size < 40)
        return true;

    const auto format = (juce::uint16) stream.readShort();
    const auto numChannels = (juce::uint16) stream.readShort();

    if (format != 0xfffe)
        return true;

    stream.setPosition (chunk.start + 20);
    const auto namedChannels = juce::countNumberOfBits ((juce::uint32) stream.readInt());
    return numChannels <= 128 + namedChannels;
}
