# JUCE 7.0.5's XML parser reads documents from outside: a WAV's iXML and axml chunks, the
# standalone program's settings file and a hosted tuner's saved block. Each now ends, and ends
# quickly, whatever its bytes:
# - it parses as UTF-8 only bytes that are UTF-8 (see source/shared/Utf8.h); the first look at a
#   document, which reads only its first 8 KB, stops before a character that the cut split;
# - nesting is bounded (libxml2's default of 256 levels): each level is two frames of JUCE's
#   recursive descent, and 200,000 of them overflowed the stack;
# - an entity that names itself, directly or through others, is refused, and what entities make
#   (text, and DTD tokens searched and added) is bounded, so that neither recursion nor ten
#   entities of ten references each can run away; a document never reads a file it names;
# - a processing instruction before an element's text is skipped, where the text reader rolled
#   back to it and stopped there for ever; a reference cut by the end of the text stops there;
# - a numeric reference to 0, a surrogate or a value past U+10FFFF reads as U+FFFD, and a
#   decimal one stops at a character that is not a digit, as a hexadecimal one does;
# - an error that refuses the document stays: a later one that JUCE lets pass cleared it;
# - an entity name ends at the first character that cannot be in a name, so that an '&' without
#   its ';' no longer reads the rest of the text again.
# A refused document is what a document that does not parse is: none.

brondel_mend_juce_file (juce_core/xml/juce_XmlDocument.cpp
    INCLUDE shared/Utf8.h
    REPLACE [=[
                    if (CharPointer_UTF8::isByteOrderMark (text))
                        text += 3;
]=] [=[
                    if (CharPointer_UTF8::isByteOrderMark (text))
                        text += 3;

                    const auto length = strlen (text);
                    const size_t maxCut = onlyReadOuterDocumentElement ? 3 : 0;
                    size_t cut = 0;

                    while (cut < maxCut && cut < length && ! ::Utf8::isWellFormed (text, length - cut))
                        ++cut;

                    if (! ::Utf8::isWellFormed (text, length - cut))
                    {
                        setLastError ("the document is not UTF-8", false);
                        return {};
                    }

                    const_cast<char*> (text)[length - cut] = 0;
]=]
    REPLACE [=[
XmlDocument::XmlDocument (const String& text)  : originalText (text) {}
]=] [=[
/* What one parse on this thread has used of its bounds. XmlDocument's layout is the header's,
   which the rest of the program shares, so the count lives beside it. */
namespace XmlParseBounds
{
    constexpr int maxElementDepth = 256;
    constexpr int maxEntityDepth = 16;
    constexpr int64 maxEntityWork = 1 << 24;    // characters made and DTD tokens searched or added

    struct State
    {
        int elementDepth = 0;
        int entityDepth = 0;
        int64 entityWork = 0;
        const String* expanding[maxEntityDepth] {};
    };

    static thread_local State state;

    /** Each document starts afresh, and one parsed inside another leaves the outer's count as it was. */
    struct ScopedDocument
    {
        ScopedDocument() noexcept : saved (state)   { state = {}; }
        ~ScopedDocument() noexcept                  { state = saved; }

        const State saved;
    };

    struct ScopedElement
    {
        ScopedElement() noexcept                    { ++state.elementDepth; }
        ~ScopedElement() noexcept                   { --state.elementDepth; }

        bool isTooDeep() const noexcept             { return state.elementDepth > maxElementDepth; }
    };

    /** An entity is expanded only when it is not already being expanded further out. */
    struct ScopedExpansion
    {
        explicit ScopedExpansion (const String& name) noexcept
        {
            for (int i = 0; i < state.entityDepth; ++i)
                if (*state.expanding[i] == name)
                    return;

            if (state.entityDepth < maxEntityDepth)
            {
                state.expanding[state.entityDepth++] = &name;
                allowed = true;
            }
        }

        ~ScopedExpansion() noexcept
        {
            if (allowed)
                --state.entityDepth;
        }

        bool allowed = false;
    };

    /** False once the document's entities have made or searched more than it may. */
    static bool spend (int64 work) noexcept
    {
        state.entityWork += work;
        return state.entityWork <= maxEntityWork;
    }

    static juce_wchar characterFor (int64 code) noexcept
    {
        const auto valid = code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        return valid ? (juce_wchar) code : (juce_wchar) 0xfffd;
    }

    /** The character that the digits of a reference in an entity's value name, up to the first
        that is not one; String's own parsers would overflow on a long run of them. */
    static juce_wchar characterFor (String::CharPointerType digits, int base) noexcept
    {
        int64 code = 0;

        for (; code <= 0x10ffff; ++digits)
        {
            const auto value = CharacterFunctions::getHexDigitValue (*digits);

            if (value < 0 || value >= base)
                break;

            code = code * base + value;
        }

        return characterFor (code);
    }
}

XmlDocument::XmlDocument (const String& text)  : originalText (text) {}
]=]
    REPLACE [=[
void XmlDocument::setLastError (const String& desc, const bool carryOn)
{
    lastError = desc;
    errorOccurred = ! carryOn;
}

String XmlDocument::getFileContents (const String& filename) const
{
    if (inputSource != nullptr)
    {
        std::unique_ptr<InputStream> in (inputSource->createInputStreamFor (filename.trim().unquoted()));

        if (in != nullptr)
            return in->readEntireStreamAsString();
    }

    return {};
}
]=] [=[
void XmlDocument::setLastError (const String& desc, const bool carryOn)
{
    if (errorOccurred)
        return;

    lastError = desc;
    errorOccurred = ! carryOn;
}

// Which files a parse reads is the caller's choice, never the document's.
String XmlDocument::getFileContents (const String&) const
{
    return {};
}
]=]
    REPLACE [=[
    input = textToParse;
    errorOccurred = false;
]=] [=[
    const XmlParseBounds::ScopedDocument bounds;
    input = textToParse;
    errorOccurred = false;
]=]
    REPLACE [=[
XmlElement* XmlDocument::readNextElement (const bool alsoParseSubElements)
{
    XmlElement* node = nullptr;
]=] [=[
XmlElement* XmlDocument::readNextElement (const bool alsoParseSubElements)
{
    const XmlParseBounds::ScopedElement level;

    if (level.isTooDeep())
    {
        setLastError ("elements nested too deeply", false);
        outOfData = true;
        return nullptr;
    }

    XmlElement* node = nullptr;
]=]
    REPLACE [=[
    for (;;)
    {
        auto preWhitespaceInput = input;
        skipNextWhiteSpace();
]=] [=[
    while (! errorOccurred)
    {
        auto preWhitespaceInput = input;
        skipNextWhiteSpace();
]=]
    REPLACE [=[
                        input += closeComment + 3;
                        continue;
                    }

                    break;
                }
]=] [=[
                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        auto closeBracket = input.indexOf (CharPointer_ASCII ("?>"));

                        if (closeBracket < 0)
                        {
                            setLastError ("unterminated processing instruction", false);
                            outOfData = true;
                            return;
                        }

                        input += closeBracket + 2;
                        continue;
                    }

                    break;
                }
]=]
    REPLACE [=[
            if (contentShouldBeUsed)
                childAppender.append (XmlElement::createTextElement (textElementContent.toUTF8()));
]=] [=[
            // Text that reads nothing would be read again at the same place for ever.
            if (input == preWhitespaceInput)
            {
                setLastError ("unreadable content", false);
                break;
            }

            if (contentShouldBeUsed)
                childAppender.append (XmlElement::createTextElement (textElementContent.toUTF8()));
]=]
    REPLACE [=[
                charCode = (charCode << 4) | hexValue;
                ++input;
            }

            ++input;
        }
]=] [=[
                charCode = (charCode << 4) | hexValue;
                ++input;
            }

            if (! input.isEmpty())
                ++input;
        }
]=]
    REPLACE [=[
                charCode = charCode * 10 + ((int) firstChar - '0');
]=] [=[
                if (firstChar < '0' || firstChar > '9')
                {
                    setLastError ("illegal escape sequence", true);
                    break;
                }

                charCode = charCode * 10 + ((int) firstChar - '0');
]=]
    REPLACE [=[
        result << (juce_wchar) charCode;
]=] [=[
        result << XmlParseBounds::characterFor (charCode);
]=]
    REPLACE [=[
        auto entityNameStart = input;
        auto closingSemiColon = input.indexOf ((juce_wchar) ';');
]=] [=[
        auto entityNameStart = input;
        const auto endOfName = XmlIdentifierChars::findEndOfToken (input);
        const auto closingSemiColon = *endOfName == ';' ? (int) input.lengthUpTo (endOfName) : -1;
]=]
    REPLACE [=[
            return String::charToString (static_cast<juce_wchar> (ent.substring (2).getHexValue32()));

        if (char1 >= '0' && char1 <= '9')
            return String::charToString (static_cast<juce_wchar> (ent.substring (1).getIntValue()));
]=] [=[
            return String::charToString (XmlParseBounds::characterFor (ent.getCharPointer() + 2, 16));

        if (char1 >= '0' && char1 <= '9')
            return String::charToString (XmlParseBounds::characterFor (ent.getCharPointer() + 1, 10));
]=]
    REPLACE [=[
String XmlDocument::expandExternalEntity (const String& entity)
{
    if (needToLoadDTD)
]=] [=[
String XmlDocument::expandExternalEntity (const String& entity)
{
    if (errorOccurred)
        return {};

    if (needToLoadDTD)
]=]
    REPLACE [=[
                    StringArray newToks;
                    newToks.addTokens (parsed, true);
]=] [=[
                    StringArray newToks;
                    newToks.addTokens (parsed, true);

                    if (! XmlParseBounds::spend (tokenisedDTD.size() + newToks.size()))
                    {
                        setLastError ("entities expand too far", false);
                        return {};
                    }
]=]
    REPLACE [=[
        needToLoadDTD = false;
    }

    for (int i = 0; i < tokenisedDTD.size(); ++i)
]=] [=[
        needToLoadDTD = false;
    }

    if (! XmlParseBounds::spend (tokenisedDTD.size()))
    {
        setLastError ("entities expand too far", false);
        return {};
    }

    for (int i = 0; i < tokenisedDTD.size(); ++i)
]=]
    REPLACE [=[
                auto ent = tokenisedDTD [i + 1].trimCharactersAtEnd (">").trim().unquoted();

                // check for sub-entities..
                auto ampersand = ent.indexOfChar ('&');

                while (ampersand >= 0)
                {
                    auto semiColon = ent.indexOf (i + 1, ";");

                    if (semiColon < 0)
                    {
                        setLastError ("entity without terminating semi-colon", false);
                        break;
                    }

                    auto resolved = expandEntity (ent.substring (i + 1, semiColon));

                    ent = ent.substring (0, ampersand)
                           + resolved
                           + ent.substring (semiColon + 1);

                    ampersand = ent.indexOfChar (semiColon + 1, '&');
                }

                return ent;
]=] [=[
                auto ent = tokenisedDTD [i + 1].trimCharactersAtEnd (">").trim().unquoted();
                const XmlParseBounds::ScopedExpansion expansion (entity);

                if (! expansion.allowed)
                {
                    setLastError ("entity refers to itself or nests too deeply", false);
                    return {};
                }

                // check for sub-entities: each reference once, never the text it expanded to
                auto ampersand = ent.indexOfChar ('&');

                while (ampersand >= 0)
                {
                    auto semiColon = ent.indexOf (ampersand + 1, ";");

                    if (semiColon < 0)
                    {
                        setLastError ("entity without terminating semi-colon", false);
                        break;
                    }

                    auto resolved = expandEntity (ent.substring (ampersand + 1, semiColon));

                    if (errorOccurred)
                        return {};

                    if (! XmlParseBounds::spend (ent.length() + resolved.length()))
                    {
                        setLastError ("entities expand too far", false);
                        return {};
                    }

                    ent = ent.substring (0, ampersand)
                           + resolved
                           + ent.substring (semiColon + 1);

                    ampersand = ent.indexOfChar (ampersand + resolved.length(), '&');
                }

                if (! XmlParseBounds::spend (ent.length()))
                {
                    setLastError ("entities expand too far", false);
                    return {};
                }

                return ent;
]=]
    REPLACE [=[
String XmlDocument::getParameterEntity (const String& entity)
{
    for (int i = 0; i < tokenisedDTD.size(); ++i)
]=] [=[
String XmlDocument::getParameterEntity (const String& entity)
{
    if (! XmlParseBounds::spend (tokenisedDTD.size()))
        return {};

    for (int i = 0; i < tokenisedDTD.size(); ++i)
]=])

brondel_compile_mended_juce_unit (juce_core juce_core/juce_core.cpp)
