#pragma once

#include <cstddef>
#include <cstdint>

/** A bounded walk over a blob in JUCE's binary value-tree format, to run before JUCE's reader.

    JUCE's reader recurses without limit and trusts every count and length in the data, so a
    damaged or hostile blob can overflow the stack, freeze the thread or ask for gigabytes. This
    walk builds nothing: it follows the structure as the reader would and refuses the blob at the
    first thing that does not fit.
*/
class ValueTreeBlobCheck
{
public:
    /** Trees and arrays inside one another; a saved state nests two deep. */
    static constexpr int maxDepth = 32;

    /** JUCE adds each property with a search through those already there. */
    static constexpr uint32_t maxPropertiesPerTree = 4096;

    /** Trees, properties and array elements in the whole blob. */
    static constexpr uint32_t maxEntries = 65536;

    /** True when the blob starts with a whole tree that JUCE's reader can take safely: names end
        within the blob, every count and length fits in the bytes that remain, each value's length
        matches what its type holds, names and texts are well-formed UTF-8 and each text ends at
        its terminator, and the limits above hold. Bytes after the tree are not
        looked at, as the reader ignores them too. */
    static bool isSafeToRead (const void* data, size_t numBytes) noexcept;

private:
    ValueTreeBlobCheck (const uint8_t* data, size_t numBytes) noexcept;

    bool readTree (int depth) noexcept;
    bool readValue (int depth) noexcept;
    bool readName() noexcept;
    bool readText (size_t payloadSize) noexcept;
    bool readCount (uint32_t& count) noexcept;
    bool skip (size_t numBytes) noexcept;
    bool addEntry() noexcept;
    size_t remaining() const noexcept    { return (size_t) (end - position); }

    const uint8_t* position;
    const uint8_t* const end;
    uint32_t entries = 0;
};
