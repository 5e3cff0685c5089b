#include "ValueTreeBlobCheck.h"

#include "shared/Utf8.h"

#include <cstring>
#include <limits>

namespace
{
    // The type markers of juce::var's stream format.
    enum Marker : uint8_t
    {
        intMarker = 1, boolTrueMarker = 2, boolFalseMarker = 3, doubleMarker = 4,
        stringMarker = 5, int64Marker = 6, arrayMarker = 7, binaryMarker = 8
    };
}

bool ValueTreeBlobCheck::isSafeToRead (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr)
        return false;

    ValueTreeBlobCheck check (static_cast<const uint8_t*> (data), numBytes);
    return check.readTree (1);
}

ValueTreeBlobCheck::ValueTreeBlobCheck (const uint8_t* data, size_t numBytes) noexcept
    : position (data), end (data + numBytes)
{
}

bool ValueTreeBlobCheck::readTree (int depth) noexcept
{
    // An empty type ends the reader's work on the tree that holds it, mid-way: never written.
    if (depth > maxDepth || ! addEntry() || ! readName())
        return false;

    uint32_t numProperties = 0;
    if (! readCount (numProperties) || numProperties > maxPropertiesPerTree)
        return false;

    for (uint32_t i = 0; i < numProperties; ++i)
        if (! addEntry() || ! readName() || ! readValue (depth))
            return false;

    uint32_t numChildren = 0;
    if (! readCount (numChildren))
        return false;

    for (uint32_t i = 0; i < numChildren; ++i)
        if (! readTree (depth + 1))
            return false;

    return true;
}

bool ValueTreeBlobCheck::readValue (int depth) noexcept
{
    uint32_t numBytes = 0;
    if (! readCount (numBytes))
        return false;

    if (numBytes == 0)
        return true;   // a void value

    const auto marker = *position++;
    const auto payloadSize = (size_t) numBytes - 1;
    const auto fixedSize = [&] (size_t size) { return payloadSize == size && skip (size); };

    switch (marker)
    {
        case intMarker:         return fixedSize (4);
        case int64Marker:
        case doubleMarker:      return fixedSize (8);
        case boolTrueMarker:
        case boolFalseMarker:   return fixedSize (0);
        case stringMarker:      return readText (payloadSize);

        case arrayMarker:
        {
            // The reader takes the elements one by one and ignores the length; both must agree.
            const auto* const payloadEnd = position + payloadSize;
            uint32_t numElements = 0;

            if (depth >= maxDepth || ! readCount (numElements))
                return false;

            for (uint32_t i = 0; i < numElements; ++i)
                if (! addEntry() || ! readValue (depth + 1))
                    return false;

            return position == payloadEnd;
        }

        // Binary blocks and markers the reader does not know: it takes or skips the length.
        default:                return skip (payloadSize);
    }
}

bool ValueTreeBlobCheck::readName() noexcept
{
    const auto* const terminator = static_cast<const uint8_t*> (std::memchr (position, 0, remaining()));

    if (terminator == nullptr || terminator == position || ! Utf8::isWellFormed (position, (size_t) (terminator - position)))
        return false;

    position = terminator + 1;
    return true;
}

// JUCE writes a string's bytes and then a terminator, and reads back all that the length holds:
// a payload that ends anywhere else would not come back as it was written.
bool ValueTreeBlobCheck::readText (size_t payloadSize) noexcept
{
    if (payloadSize == 0 || payloadSize > remaining())
        return false;

    const auto textSize = payloadSize - 1;

    if (position[textSize] != 0
        || std::memchr (position, 0, textSize) != nullptr
        || ! Utf8::isWellFormed (position, textSize))
        return false;

    position += payloadSize;
    return true;
}

// JUCE's compressed int: a byte holding the sign and the number of bytes that follow, then the
// magnitude, least significant byte first. Counts and lengths are never negative.
bool ValueTreeBlobCheck::readCount (uint32_t& count) noexcept
{
    if (remaining() == 0)
        return false;

    const auto sizeByte = *position++;
    const auto numBytes = (size_t) (sizeByte & 0x7f);

    if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
        return false;

    count = 0;
    for (size_t i = 0; i < numBytes; ++i)
        count |= (uint32_t) position[i] << (8 * i);

    position += numBytes;
    return count <= remaining() && count <= (uint32_t) std::numeric_limits<int32_t>::max();
}

bool ValueTreeBlobCheck::skip (size_t numBytes) noexcept
{
    if (numBytes > remaining())
        return false;

    position += numBytes;
    return true;
}

bool ValueTreeBlobCheck::addEntry() noexcept
{
    return ++entries <= maxEntries;
}
