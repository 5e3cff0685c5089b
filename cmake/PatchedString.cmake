# JUCE 7.0.5 builds a String from UTF-8 bytes without looking at them (see source/shared/Utf8.h):
# from a terminated pointer it counts by decoding and copies raw bytes, so the copy can outgrow its
# block; from a pointer range (String::fromUTF8 with a length, MemoryBlock::toString, every
# reader of a stream or a file's chunks) it copies raw bytes that later walks decode past the
# terminator. Every UTF-8 door now takes one walk for counting and copying, which keeps each
# well-formed sequence as it is and turns each byte that belongs to none into U+FFFD. The checks
# at the product's own doors stay: there, text that is not UTF-8 is refused or passed over.

brondel_mend_juce_file (juce_core/text/juce_String.cpp
    INCLUDE shared/Utf8.h
    REPLACE [=[
    static CharPointerType createFromCharPointer (const CharPointerType start, const CharPointerType end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return CharPointerType (emptyString.text);

        auto numBytes = (size_t) (reinterpret_cast<const char*> (end.getAddress())
                                   - reinterpret_cast<const char*> (start.getAddress()));
        auto dest = createUninitialisedBytes (numBytes + sizeof (CharType));
        memcpy (dest.getAddress(), start, numBytes);
        dest.getAddress()[numBytes / sizeof (CharType)] = 0;
        return dest;
    }

    static CharPointerType createFromFixedLength (const char* const src, const size_t numChars)
    {
        auto dest = createUninitialisedBytes (numChars * sizeof (CharType) + sizeof (CharType));
        CharPointerType (dest).writeWithCharLimit (CharPointer_UTF8 (src), (int) (numChars + 1));
        return dest;
    }
]=] [=[
    static_assert (std::is_same<CharPointerType, CharPointer_UTF8>::value, "the UTF-8 doors below assume UTF-8 strings");

    static constexpr auto noLimit = std::numeric_limits<size_t>::max();

    static CharPointerType createFromCharPointer (const CharPointer_UTF8 text)
    {
        return createFromUTF8 (text, noLimit, noLimit);
    }

    static CharPointerType createFromCharPointer (const CharPointer_UTF8 text, size_t maxChars)
    {
        return createFromUTF8 (text, noLimit, maxChars);
    }

    static CharPointerType createFromCharPointer (const CharPointer_UTF8 start, const CharPointer_UTF8 end)
    {
        if (end <= start)
            return CharPointerType (emptyString.text);

        return createFromUTF8 (start, (size_t) (end.getAddress() - start.getAddress()), noLimit);
    }

    static CharPointerType createFromFixedLength (const char* const src, const size_t numBytes)
    {
        return createFromUTF8 (src, numBytes, noLimit);
    }

    /*  Hands each well-formed sequence to take as it stands, and U+FFFD for each byte that belongs
        to none; ends at a zero byte, after maxBytes bytes or after maxChars characters, and
        returns the number of bytes read.
    */
    template <typename Take>
    static size_t walkUTF8 (const CharType* text, size_t maxBytes, size_t maxChars, Take&& take)
    {
        static constexpr CharType replacement[] = { (CharType) 0xef, (CharType) 0xbf, (CharType) 0xbd };
        const auto* bytes = reinterpret_cast<const uint8*> (text);
        size_t numRead = 0;

        const auto lengthIsKnown = maxBytes != noLimit;

        for (size_t numChars = 0; numRead < maxBytes && numChars < maxChars;)
        {
            // Where the length is known, plain ASCII goes eight bytes at a time; a terminated
            // text may end in the middle of them.
            if (lengthIsKnown && maxBytes - numRead >= 8 && maxChars - numChars >= 8 && isEightAsciiCharacters (bytes + numRead))
            {
                take (text + numRead, 8);
                numRead += 8;
                numChars += 8;
                continue;
            }

            if (bytes[numRead] == 0)
                break;

            if (const auto length = ::Utf8::sequenceLength (bytes + numRead, maxBytes - numRead))
            {
                take (text + numRead, length);
                numRead += length;
            }
            else
            {
                take (replacement, sizeof (replacement));
                ++numRead;
            }

            ++numChars;
        }

        return numRead;
    }

    static bool isEightAsciiCharacters (const uint8* bytes) noexcept
    {
        constexpr uint64 ones = 0x0101010101010101, highBits = 0x8080808080808080;
        uint64 word;
        memcpy (&word, bytes, sizeof (word));
        const auto hasZero = ((word - ones) & ~word & highBits) != 0;
        return (word & highBits) == 0 && ! hasZero;
    }

    // Counting and copying take the same walk, so the copy never outgrows what was counted.
    static CharPointerType createFromUTF8 (const CharType* text, size_t maxBytes, size_t maxChars)
    {
        if (text == nullptr)
            return CharPointerType (emptyString.text);

        size_t numBytes = 0;
        const auto numRead = walkUTF8 (text, maxBytes, maxChars, [&numBytes] (const CharType*, size_t length) { numBytes += length; });

        if (numBytes == 0)
            return CharPointerType (emptyString.text);

        auto dest = createUninitialisedBytes (numBytes + sizeof (CharType));
        auto* out = dest.getAddress();

        // Each replacement writes three bytes for one: equal counts mean nothing was replaced.
        if (numBytes == numRead)
            memcpy (out, text, numBytes);
        else
            walkUTF8 (text, maxBytes, maxChars, [&out] (const CharType* sequence, size_t length) { memcpy (out, sequence, length); out += length; });

        dest.getAddress()[numBytes] = 0;
        return dest;
    }
]=]
    REPLACE [=[
String& String::operator+= (const char* t)
{
    appendCharPointer (CharPointer_UTF8 (t)); // (using UTF8 here triggers a faster code-path than ascii)
    return *this;
}
]=] [=[
String& String::operator+= (const char* t)
{
    // Raw bytes join the text as well-formed UTF-8 only.
    if (t != nullptr && ! ::Utf8::isWellFormed (t, strlen (t)))
        return operator+= (String (CharPointer_UTF8 (t)));

    appendCharPointer (CharPointer_UTF8 (t)); // (using UTF8 here triggers a faster code-path than ascii)
    return *this;
}
]=])

brondel_compile_mended_juce_unit (juce_core juce_core/juce_core.cpp)
