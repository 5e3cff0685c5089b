#include "HostileBlobs.h"

namespace
{
    constexpr uint8_t arrayMarker = 7, stringMarker = 5, binaryMarker = 8;

    // The largest count a compressed int holds, and its bytes.
    const std::vector<uint8_t> maxCount { 0x04, 0xff, 0xff, 0xff, 0x7f };

    struct Writer
    {
        Writer& name (const char* text)                     { out.writeString (text); return *this; }
        Writer& count (int value)                           { out.writeCompressedInt (value); return *this; }
        Writer& bytes (const std::vector<uint8_t>& raw)     { out.write (raw.data(), raw.size()); return *this; }
        Writer& byte (uint8_t value)                        { out.writeByte ((char) value); return *this; }
        Writer& block (const juce::MemoryBlock& raw)        { out.write (raw.getData(), raw.getSize()); return *this; }

        juce::MemoryBlock take() const                      { return out.getMemoryBlock(); }

        juce::MemoryOutputStream out;
    };

    int compressedSize (int value)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (value);
        return (int) out.getDataSize();
    }

    juce::MemoryBlock propertiesWithDistinctNames (int count)
    {
        Writer w;
        w.name ("PARAMETERS").count (count);

        for (int i = 0; i < count; ++i)
            w.name (("p" + juce::String (i)).toRawUTF8()).count (0);

        return w.count (0).take();
    }

    juce::MemoryBlock childrenWithDistinctTypes (int count)
    {
        Writer w;
        w.name ("PARAMETERS").count (0).count (count);

        for (int i = 0; i < count; ++i)
            w.name (("c" + juce::String (i)).toRawUTF8()).count (0).count (0);

        return w.take();
    }
}

juce::MemoryBlock HostileBlobs::nestedArrays (int depth)
{
    // Each level is its length, the marker, a count of 1 and the level inside it; the innermost
    // value is void (a zero length). Lengths are summed from the inside out, then written.
    std::vector<int> sizes { 1 };
    for (int level = 1; level <= depth; ++level)
    {
        const auto payload = 1 + compressedSize (1) + sizes.back();
        sizes.push_back (compressedSize (payload) + payload);
    }

    Writer w;
    for (int level = depth; level >= 1; --level)
        w.count (1 + compressedSize (1) + sizes[(size_t) level - 1]).byte (arrayMarker).count (1);

    return w.count (0).take();
}

juce::MemoryBlock HostileBlobs::nestedTrees (int depth)
{
    Writer w;
    for (int level = 1; level < depth; ++level)
        w.name ("A").count (0).count (1);

    return w.name ("A").count (0).count (0).take();
}

std::vector<HostileBlobs::Blob> HostileBlobs::all()
{
    return
    {
        { "children nested 50,000 deep",     nestedTrees (50000) },
        { "arrays nested 50,000 deep",       Writer().name ("PARAMETERS").count (1).name ("a").block (nestedArrays (50000)).count (0).take() },
        { "2^31 properties in 16 bytes",     Writer().name ("PARAMETERS").bytes (maxCount).take() },
        { "2^31 array entries in 23 bytes",  Writer().name ("PARAMETERS").count (1).name ("a").count (6).byte (arrayMarker).bytes (maxCount).take() },
        { "1e9 children in 17 bytes",        Writer().name ("PARAMETERS").count (0).count (1000000000).take() },
        { "binary property of 2 GB",         Writer().name ("PARAMETERS").count (1).name ("b").bytes (maxCount).byte (binaryMarker).take() },
        { "text property of 2 GB",           Writer().name ("PARAMETERS").count (1).name ("s").bytes (maxCount).byte (stringMarker).take() },
        { "count of -2^31",                  Writer().name ("PARAMETERS").bytes ({ 0x84, 0x00, 0x00, 0x00, 0x80 }).take() },
        { "100,000 distinct properties",     propertiesWithDistinctNames (100000) },
        { "100,000 distinct children",       childrenWithDistinctTypes (100000) },
        { "cut inside its type name",        Writer().bytes ({ 'P', 'A', 'R', 'A', 'M' }).take() },
    };
}

int HostileBlobs::fuzzRounds (int defaultRounds)
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRONDEL_FUZZ_BLOBS", {});
    return text.isEmpty() ? defaultRounds : juce::jmax (1, text.getIntValue());
}
