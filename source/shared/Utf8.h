#pragma once

#include <cstddef>
#include <cstdint>

/** The one rule for bytes from outside (a saved state, a datagram, a file or folder name) that
    are to become a juce::String: they must be UTF-8 as RFC 3629 defines it.

    JUCE 7.0.5 counts a string's characters by decoding it but copies its raw bytes, and it decodes
    a stray continuation byte or a cut-short sequence as a zero, so text that is not well formed
    makes it write past the end of its buffer. Its own check lets overlong forms and surrogates
    through, which its reader then decodes into characters that a byte scan never sees.

    Inline only, so that the mended copies of JUCE's sources can use it in every target that
    compiles them.
*/
struct Utf8
{
    /** True when every sequence is well formed: no overlong form, no surrogate, nothing above
        U+10FFFF, no stray continuation byte and no sequence cut short by the end. */
    static bool isWellFormed (const void* data, size_t numBytes) noexcept
    {
        const auto* bytes = static_cast<const uint8_t*> (data);

        for (size_t i = 0; i < numBytes;)
        {
            const auto length = sequenceLength (bytes + i, numBytes - i);

            if (length == 0)
                return false;

            i += length;
        }

        return true;
    }

    /** The number of bytes of the well-formed sequence that the bytes begin with: 1 for an
        ASCII byte, 0 when they begin none within numBytes. A zero byte is never a trailing byte,
        so a sequence is judged without reading past a terminator. */
    static size_t sequenceLength (const uint8_t* bytes, size_t numBytes) noexcept
    {
        if (numBytes == 0)
            return 0;

        if (bytes[0] < 0x80)
            return 1;

        const auto* sequence = findSequence (bytes[0]);

        if (sequence == nullptr
            || numBytes - 1 < sequence->numTrailing
            || bytes[1] < sequence->secondMin || bytes[1] > sequence->secondMax)
            return 0;

        for (size_t k = 2; k <= sequence->numTrailing; ++k)
            if (bytes[k] < 0x80 || bytes[k] > 0xbf)
                return 0;

        return 1 + sequence->numTrailing;
    }

private:
    struct Sequence
    {
        uint8_t firstLead, lastLead, secondMin, secondMax;
        size_t numTrailing;
    };

    /** The well-formed sequence that the lead byte begins, or none: C0, C1 and F5..FF lead
        nothing. Every byte after the second is 80..BF. */
    static const Sequence* findSequence (uint8_t lead) noexcept
    {
        static constexpr Sequence sequences[]
        {
            { 0xc2, 0xdf, 0x80, 0xbf, 1 },      // U+0080..U+07FF
            { 0xe0, 0xe0, 0xa0, 0xbf, 2 },      // U+0800..U+0FFF
            { 0xe1, 0xec, 0x80, 0xbf, 2 },      // U+1000..U+CFFF
            { 0xed, 0xed, 0x80, 0x9f, 2 },      // U+D000..U+D7FF, short of the surrogates
            { 0xee, 0xef, 0x80, 0xbf, 2 },      // U+E000..U+FFFF
            { 0xf0, 0xf0, 0x90, 0xbf, 3 },      // U+10000..U+3FFFF
            { 0xf1, 0xf3, 0x80, 0xbf, 3 },      // U+40000..U+FFFFF
            { 0xf4, 0xf4, 0x80, 0x8f, 3 },      // U+100000..U+10FFFF
        };

        for (const auto& sequence : sequences)
            if (lead >= sequence.firstLead && lead <= sequence.lastLead)
                return &sequence;

        return nullptr;
    }
};
