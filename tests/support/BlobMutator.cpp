/*
 * Produces damaged versions of one valid saved-state blob, for testing how a reader copes with bad
 * input. The constructor parses the blob into a ValueTree, writes it again honestly to count its
 * fields and find where the tree's bytes end, and keeps the bytes after that point as the trailer.
 * Each call to next chooses at random: a byte-level change to the whole blob (four times in
 * eight), a damaged trailer size field (once in eight), or a structural rewrite in which
 * LyingWriter lies at one to three chosen fields before the trailer is appended. All choices come
 * from one juce::Random built from the seed, so the same seed and blob give the same sequence.
 */
#include "BlobMutator.h"
#include "HostileBlobs.h"

#include <limits>
#include <set>
#include <string>

/** Writes a tree as JUCE does, but lies at the chosen fields (each count, name, value and
    nesting level is one field, numbered in the order written). */
class BlobMutator::LyingWriter
{
public:
    // Written as the type byte before the bad text in writeValue's case 5.
    static constexpr char stringMarker = 5;

    LyingWriter (juce::Random& r, std::set<int> fieldsToLieAt) : random (r), lies (std::move (fieldsToLieAt)) {}

    // Fields are numbered in this order: the optional nesting lie, the type name, the property
    // count, each property's name and then its value, the child count, and then each child
    // recursively. Every lieHere call uses up one number, so the numbering depends only on the
    // tree and not on which lies are told. Each extra level is a tree named "Nest" with no
    // properties and one child, which pushes the real tree that many levels deeper.
    void writeTree (const juce::ValueTree& tree)
    {
        if (lieHere())
        {
            // Nest the tree inside extra levels: around the reader's limit or far past it.
            static constexpr int extraLevels[] { 29, 30, 31, 32, 33, 200, 20000 };
            const auto levels = extraLevels[random.nextInt ((int) std::size (extraLevels))];
            for (int i = 0; i < levels; ++i)
            {
                out.writeString ("Nest");
                out.writeCompressedInt (0);
                out.writeCompressedInt (1);
            }
        }

        writeName (tree.getType().toString());
        writeCount (tree.getNumProperties());

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            writeName (name.toString());
            writeValue (tree[name]);
        }

        writeCount (tree.getNumChildren());

        for (const auto& child : tree)
            writeTree (child);
    }

    // Valid after writeTree. For the honest writer it is the range from which mutateStructure
    // draws lie positions.
    int numFields() const noexcept                 { return field; }
    juce::MemoryBlock take() const                 { return out.getMemoryBlock(); }

private:
    // The field counter advances whether or not this field is a lie.
    bool lieHere()                                 { return lies.count (field++) > 0; }

    // For a true count of 3, case 0 writes 4 to 6 and case 1 writes 2 down to 0, clamped at zero.
    // Cases 3 and 4 announce far more entries than the blob can hold. Case 5 and the default write
    // raw bytes in place of an encoded count.
    void writeCount (int count)
    {
        if (! lieHere())
        {
            out.writeCompressedInt (count);
            return;
        }

        switch (random.nextInt (7))
        {
            case 0:  out.writeCompressedInt (count + 1 + random.nextInt (3)); break;
            case 1:  out.writeCompressedInt (juce::jmax (0, count - 1 - random.nextInt (3))); break;
            case 2:  out.writeCompressedInt (random.nextInt()); break;
            case 3:  out.writeCompressedInt (std::numeric_limits<int>::max()); break;
            case 4:  out.writeCompressedInt (1000000000); break;
            case 5:  writeRaw ({ 0x84, 0x00, 0x00, 0x00, 0x80 }); break;   // -2^31
            default: writeRaw ({ (uint8_t) (5 + random.nextInt (123)), (uint8_t) random.nextInt (256) }); break;
        }
    }

    // Case 0 writes an empty name. Case 1 leaves out the closing zero byte, so the name runs on
    // into the following bytes. The default writes a different but well-formed name, with a number
    // from 0 to 99 appended.
    void writeName (const juce::String& name)
    {
        if (! lieHere())
        {
            out.writeString (name);
            return;
        }

        switch (random.nextInt (4))
        {
            case 0:  out.writeByte (0); break;                                     // empty
            case 1:  out.write (name.toRawUTF8(), name.getNumBytesAsUTF8()); break; // runs on
            case 2:  writeRawText (withStrayByte (name)); break;
            default: out.writeString (name + juce::String (random.nextInt (100))); break;
        }
    }

    // The value is first written honestly so that its length prefix can be measured. A first byte
    // of 0 means a one-byte prefix; otherwise the prefix is that byte's low seven bits plus one,
    // so a first byte of 0x01 gives lengthSize 2.
    void writeValue (const juce::var& value)
    {
        if (! lieHere())
        {
            value.writeToStream (out);
            return;
        }

        juce::MemoryOutputStream honest;
        value.writeToStream (honest);
        const auto* bytes = static_cast<const uint8_t*> (honest.getData());
        const auto lengthSize = bytes[0] == 0 ? (size_t) 1 : (size_t) 1 + (bytes[0] & 0x7f);

        // The non-UTF-8 case is only drawn for string values.
        switch (random.nextInt (value.isString() ? 6 : 5))
        {
            case 5:     // a text that is not UTF-8
            {
                const auto bytes = withStrayByte (value.toString());
                // The length adds 2 for the type byte and the closing zero that writeRawText
                // writes.
                out.writeCompressedInt ((int) bytes.size() + 2);
                out.writeByte (stringMarker);
                writeRawText (bytes);
                break;
            }

            case 0:     // a wrong length before the honest content
                out.writeCompressedInt (random.nextInt (64));
                out.write (bytes + lengthSize, honest.getDataSize() - lengthSize);
                break;

            case 1:     // another type marker before the same content
                // The honest prefix is kept, the byte after it is replaced by a random type byte
                // from 0 to 11, and the rest follows unchanged.
                out.write (bytes, juce::jmin (lengthSize, honest.getDataSize()));
                out.writeByte ((char) random.nextInt (12));
                if (honest.getDataSize() > lengthSize + 1)
                    out.write (bytes + lengthSize + 1, honest.getDataSize() - lengthSize - 1);
                break;

            case 2:     // a well-formed value of another kind
                otherValue().writeToStream (out);
                break;

            case 3:
            {
                static constexpr int depths[] { 30, 31, 32, 33, 2000 };
                // The bytes come from HostileBlobs::nestedArrays at one of these depths, and they
                // are written where the value would go.
                const auto arrays = HostileBlobs::nestedArrays (depths[random.nextInt ((int) std::size (depths))]);
                out.write (arrays.getData(), arrays.getSize());
                break;
            }

            default:    // a value cut short: the rest of the blob runs on from inside it
                // nextInt gives 0 up to size minus 1, so at least the last byte is always dropped,
                // and the value may be left with no bytes at all.
                out.write (bytes, (size_t) random.nextInt ((int) honest.getDataSize()));
                break;
        }
    }

    // The pool holds non-finite and extreme numbers, strings that look like numbers, a bool, a
    // void var, an array and a seven-byte zeroed block. Most are a different kind from the value
    // they replace.
    juce::var otherValue()
    {
        static const juce::var values[]
        {
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 1.0e-310,
            (juce::int64) std::numeric_limits<juce::int64>::min(), std::numeric_limits<int>::max(),
            "nan", "-inf", "1e999", true, juce::var(), juce::var (juce::Array<juce::var> { 1, 2.5, "x" }),
            juce::var (juce::MemoryBlock (7, true)),
        };

        return values[random.nextInt ((int) std::size (values))];
    }

    /** The text with one byte turned into one that begins nothing well formed there. */
    std::string withStrayByte (const juce::String& text)
    {
        static constexpr char strays[] { '\x80', '\xc0', '\xe0', '\xf0' };
        const auto stray = strays[random.nextInt ((int) std::size (strays))];
        std::string bytes (text.toRawUTF8());

        // An empty text becomes the stray byte on its own, so even an empty name or string gets
        // damaged.
        if (bytes.empty())
            return std::string (1, stray);

        bytes[(size_t) random.nextInt ((int) bytes.size())] = stray;
        return bytes;
    }

    /** A name or a text's content as JUCE writes it, but byte for byte. */
    void writeRawText (const std::string& bytes)
    {
        // std::string keeps a zero after its data, so size + 1 bytes includes the closing zero, as
        // JUCE's own string writing does.
        out.write (bytes.data(), bytes.size() + 1);
    }

    void writeRaw (std::initializer_list<uint8_t> raw)
    {
        for (auto b : raw)
            out.writeByte ((char) b);
    }

    // Shared with the BlobMutator, so every draw here also moves the mutator's sequence forward.
    juce::Random& random;
    const std::set<int> lies;
    // The number of the next field, counted from 0 for each writer.
    int field = 0;
    juce::MemoryOutputStream out;
};

//==============================================================================
BlobMutator::BlobMutator (const juce::MemoryBlock& validBlob, juce::int64 seed)
    : valid (validBlob),
      tree (juce::ValueTree::readFromData (validBlob.getData(), validBlob.getSize())),
      random (seed)
{
    // The valid blob must parse. Otherwise there is no tree to count fields in or to rewrite.
    jassert (tree.isValid());

    // With no lies, lieHere never holds, so this pass draws nothing from random and leaves the
    // seeded sequence untouched.
    LyingWriter honest (random, {});
    honest.writeTree (tree);
    numFields = honest.numFields();

    // The honest rewrite is taken as the same length as the tree at the start of the valid blob,
    // and whatever follows it becomes the trailer.
    const auto treeSize = honest.take().getSize();
    trailer.append (static_cast<const char*> (valid.getData()) + treeSize, valid.getSize() - treeSize);
}

juce::MemoryBlock BlobMutator::next()
{
    // Eight equal draws: cases 0 to 3 change bytes, case 4 damages the trailer size, and cases 5
    // to 7 rewrite the structure.
    switch (random.nextInt (8))
    {
        case 0: case 1: case 2: case 3:     return mutateBytes();
        case 4:                             return damageTrailerSize();
        default:                            return mutateStructure();
    }
}

juce::MemoryBlock BlobMutator::mutateBytes()
{
    juce::MemoryBlock blob (valid);
    auto* bytes = static_cast<uint8_t*> (blob.getData());
    const auto size = (int) blob.getSize();

    // The four cases are: overwrite 1 to 8 random bytes, truncate to fewer bytes than before,
    // append 1 to 64 random bytes, or flip one bit and drop 0 to 15 bytes from the end.
    switch (random.nextInt (4))
    {
        case 0:
            for (int n = 1 + random.nextInt (8); --n >= 0;)
                bytes[random.nextInt (size)] = (uint8_t) random.nextInt (256);
            break;

        case 1:
            blob.setSize ((size_t) random.nextInt (size));
            break;

        case 2:
            for (int n = 1 + random.nextInt (64); --n >= 0;)
            {
                const auto b = (uint8_t) random.nextInt (256);
                blob.append (&b, 1);
            }
            break;

        default:
            bytes[random.nextInt (size)] ^= (uint8_t) (1 << random.nextInt (8));
            blob.setSize (blob.getSize() - (size_t) random.nextInt (16));
            break;
    }

    return blob;
}

juce::MemoryBlock BlobMutator::mutateStructure()
{
    std::set<int> lies;
    // The set merges repeated draws, so a blob may carry fewer lies than were drawn.
    for (int n = 1 + random.nextInt (3); --n >= 0;)
        lies.insert (random.nextInt (numFields));

    LyingWriter writer (random, lies);
    writer.writeTree (tree);

    auto blob = writer.take();
    // The untouched trailer follows the lying tree, so the reader meets the damage before the
    // trailer.
    blob.append (trailer.getData(), trailer.getSize());
    return blob;
}

// The VST3 client's trailer ends with the private data's size (8 bytes) and "JUCEPrivateData".
juce::MemoryBlock BlobMutator::damageTrailerSize()
{
    static constexpr size_t identifierSize = 15, sizeFieldSize = 8;

    // The trailer must hold the identifier, the size field and at least 8 more bytes. Shorter
    // trailers fall back to byte-level changes.
    if (trailer.getSize() < identifierSize + 2 * sizeFieldSize)
        return mutateBytes();

    juce::MemoryBlock blob (valid);
    // The size field sits just before the identifier at the very end of the blob.
    const auto offset = blob.getSize() - identifierSize - sizeFieldSize;

    juce::uint64 size = 0;
    // The 8 bytes are read and written back in host byte order, so the value changed is the one
    // stored there.
    blob.copyTo (&size, (int) offset, sizeFieldSize);

    switch (random.nextInt (4))
    {
        // Case 0 claims 0 to 63 bytes more than everything before the size field; for a 100-byte
        // blob that is 77 to 140. Case 1 gives values near the top of the range, case 2 a fully
        // random value, and the default moves the stored size by -8 to +8.
        case 0:  size = (juce::uint64) blob.getSize() - identifierSize - sizeFieldSize + (juce::uint64) random.nextInt (64); break;
        case 1:  size = ~(juce::uint64) random.nextInt (64); break;
        case 2:  size = (juce::uint64) random.nextInt64(); break;
        default: size = (juce::uint64) ((juce::int64) size + random.nextInt (17) - 8); break;
    }

    blob.copyFrom (&size, (int) offset, sizeFieldSize);
    return blob;
}
