# JUCE 7.0.5 parses an XML file's bytes as UTF-8 without looking at them, and its parser steps
# past the end of text that is not well formed (see source/shared/Utf8.h). The standalone program
# reads its settings file so at every start: a damaged one would crash it at every start. Such a
# document is now refused like any other that does not parse, and the first look at a document,
# which reads only its first 8 KB, stops before a character that the cut split.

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
]=])

brondel_compile_mended_juce_unit (juce_core juce_core/juce_core.cpp)
