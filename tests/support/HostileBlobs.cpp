/*
 * Builds byte sequences in JUCE's binary value-tree layout by hand with a small chained writer, so
 * that a count, length, name or text can say what no real tree would. A tree goes out as its type
 * name, a property count with name and value pairs, then a child count and the children. A value
 * goes out as its length, a type marker and its bytes. all() appends the text cases from notUtf8()
 * to the structural ones, while nestedArrays and nestedTrees take any depth.
 */
#include "HostileBlobs.h"

namespace
{
    // A value's length counts its marker byte too.
    constexpr uint8_t arrayMarker = 7, stringMarker = 5, binaryMarker = 8;

    // The largest count a compressed int holds, and its bytes.
    const std::vector<uint8_t> maxCount { 0x04, 0xff, 0xff, 0xff, 0x7f };

    struct Writer
    {
        // Each method appends to out and returns the writer, so a blob is one chained expression
        // ending in take().
        Writer& name (const char* text)                     { out.writeString (text); return *this; }
        Writer& count (int value)                           { out.writeCompressedInt (value); return *this; }
        Writer& bytes (const std::vector<uint8_t>& raw)     { out.write (raw.data(), raw.size()); return *this; }
        Writer& byte (uint8_t value)                        { out.writeByte ((char) value); return *this; }
        Writer& block (const juce::MemoryBlock& raw)        { out.write (raw.getData(), raw.getSize()); return *this; }

        // Names and texts byte for byte, whatever they hold: JUCE's String would change them.
        Writer& rawName (const std::string& bytes)          { out.write (bytes.data(), bytes.size() + 1); return *this; }
        // The length is the string's bytes plus 2, one for the marker and one for the terminator
        // that rawName copies: "v" gets a length of 3.
        Writer& text (const std::string& bytes)             { return count ((int) bytes.size() + 2).byte (stringMarker).rawName (bytes); }

        juce::MemoryBlock take() const                      { return out.getMemoryBlock(); }

        juce::MemoryOutputStream out;
    };

    // The number of bytes writeCompressedInt spends on value, found by writing it; a longer
    // payload can need a longer length field.
    int compressedSize (int value)
    {
        juce::MemoryOutputStream out;
        out.writeCompressedInt (value);
        return (int) out.getDataSize();
    }

    // A tree with count properties p0, p1 and on, each holding a bare zero length, then no
    // children.
    juce::MemoryBlock propertiesWithDistinctNames (int count)
    {
        Writer w;
        w.name ("PARAMETERS").count (count);

        for (int i = 0; i < count; ++i)
            w.name (("p" + juce::String (i)).toRawUTF8()).count (0);

        return w.count (0).take();
    }

    // A tree with no properties and count children typed c0, c1 and on, each with neither
    // properties nor children.
    juce::MemoryBlock childrenWithDistinctTypes (int count)
    {
        Writer w;
        w.name ("PARAMETERS").count (0).count (count);

        for (int i = 0; i < count; ++i)
            w.name (("c" + juce::String (i)).toRawUTF8()).count (0).count (0);

        return w.take();
    }

    /** A tree "P" whose one child "HostedTarget" holds "target" 0 and "data" of these bytes. */
    juce::MemoryBlock hostedTargetData (const std::string& data)
    {
        // The "target" length of 5 covers its marker byte and the four zero bytes.
        return Writer().name ("P").count (0).count (1)
                       .name ("HostedTarget").count (2)
                       .name ("target").count (5).byte (1).bytes ({ 0, 0, 0, 0 })
                       .name ("data").text (data)
                       .count (0)
                       .take();
    }

    std::vector<HostileBlobs::Blob> notUtf8()
    {
        const auto as = [] (size_t count) { return std::string (count, 'A'); };

        // The last two lengths are true: 5 covers the marker with a, 0, b, 0, and 3 covers the
        // marker with a, b and no zero.
        std::vector<HostileBlobs::Blob> blobs
        {
            { "hosted-target data 1. 80 and 16 A's",        hostedTargetData ("1.\x80" + as (16)) },
            { "hosted-target data 1. 80 and 200 A's",       hostedTargetData ("1.\x80" + as (200)) },
            { "hosted-target data 1. 80 and 100,000 A's",   hostedTargetData ("1.\x80" + as (100000)) },
            { "type 80",                                    Writer().bytes ({ 0x80, 0, 0, 0 }).take() },
            { "text with a lone surrogate ED A0 80",        Writer().name ("P").count (1).name ("s").text ("a\xed\xa0\x80" + as (40)).count (0).take() },
            { "text ending in E2 82, cut short",            Writer().name ("P").count (1).name ("s").text (as (40) + "\xe2\x82").count (0).take() },
            { "text going on past its terminator",          Writer().name ("P").count (1).name ("s").count (5).byte (stringMarker).bytes ({ 'a', 0, 'b', 0 }).count (0).take() },
            { "text without a terminator",                  Writer().name ("P").count (1).name ("s").count (3).byte (stringMarker).bytes ({ 'a', 'b' }).count (0).take() },
        };

        // Each lead byte goes between an a and 40 A's and is tried in five places: the root's
        // type, a child's type, a property name, a text, and a text inside an array.
        for (const auto lead : { "\x80", "\xc0", "\xe0", "\xf0" })
        {
            const auto damaged = std::string ("a") + lead + as (40);
            const auto hex = juce::String::toHexString ((uint8_t) lead[0]).toUpperCase().toStdString();
            const auto element = Writer().text (damaged).take();

            blobs.push_back ({ "type name with " + hex, Writer().rawName (damaged).count (0).count (0).take() });
            blobs.push_back ({ "child type with " + hex, Writer().name ("P").count (0).count (1).rawName (damaged).count (0).count (0).take() });
            blobs.push_back ({ "property name with " + hex, Writer().name ("P").count (1).rawName (damaged).text ("v").count (0).take() });
            blobs.push_back ({ "text with " + hex, Writer().name ("P").count (1).name ("s").text (damaged).count (0).take() });
            // The array's length is 3 plus the whole element, the 3 covering the marker and the
            // count of 1.
            blobs.push_back ({ "text in an array with " + hex,
                               Writer().name ("P").count (1).name ("a")
                                       .count (3 + (int) element.getSize()).byte (arrayMarker).count (1).block (element)
                                       .count (0).take() });
        }

        return blobs;
    }
}

juce::MemoryBlock HostileBlobs::nestedArrays (int depth)
{
    // Each level is its length, the marker, a count of 1 and the level inside it; the innermost
    // value is void (a zero length). Lengths are summed from the inside out, then written.
    std::vector<int> sizes { 1 };
    for (int level = 1; level <= depth; ++level)
    {
        // sizes[k] is the full size of k levels: sizes[0] = 1 is the closing zero length alone,
        // and each level adds the marker, the count of 1 and its own length field.
        const auto payload = 1 + compressedSize (1) + sizes.back();
        sizes.push_back (compressedSize (payload) + payload);
    }

    Writer w;
    // Outermost first: level depth spans sizes[depth - 1], and level 1 spans only the marker, its
    // count and the closing zero length.
    for (int level = depth; level >= 1; --level)
        w.count (1 + compressedSize (1) + sizes[(size_t) level - 1]).byte (arrayMarker).count (1);

    return w.count (0).take();
}

// Every level but the last is an A with no property and one child, so depth 1 is a single empty A.
juce::MemoryBlock HostileBlobs::nestedTrees (int depth)
{
    Writer w;
    for (int level = 1; level < depth; ++level)
        w.name ("A").count (0).count (1);

    return w.name ("A").count (0).count (0).take();
}

std::vector<HostileBlobs::Blob> HostileBlobs::all()
{
    // Where a count or length is maxCount, nothing or only a marker follows it; in the array case
    // the length 6 is true, covering the marker and the five count bytes.
    std::vector<Blob> blobs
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

    for (auto& blob : notUtf8())
        blobs.push_back (std::move (blob));

    return blobs;
}

int HostileBlobs::fuzzRounds (int defaultRounds)
{
    // An unset or empty variable gives the default; anything else is read as an integer and kept
    // at least 1, so 0, a negative number or a non-number gives one round.
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRONDEL_FUZZ_BLOBS", {});
    return text.isEmpty() ? defaultRounds : juce::jmax (1, text.getIntValue());
}
