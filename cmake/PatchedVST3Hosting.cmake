# JUCE 7.0.5's VST3 hosting reads a module's factory and class texts (vendor, class name, version,
# categories) as UTF-8 without looking at them (see source/shared/Utf8.h), and a module of another
# maker may write them in a legacy code page. Such a text now reads as none, as a null text does
# (a message's ID, which the SDK's own message class lets a module leave null). The hosting code
# includes the header from beside itself, so the module is built from a copy that does so.

brondel_mend_juce_file (juce_audio_processors/format_types/juce_VST3Common.h
    INCLUDE shared/Utf8.h
    REPLACE [=[
inline juce::String toString (const Steinberg::char8* string) noexcept       { return juce::String (juce::CharPointer_UTF8  ((juce::CharPointer_UTF8::CharType*)  string)); }
]=] [=[
inline juce::String toString (const Steinberg::char8* string) noexcept
{
    if (string == nullptr || ! ::Utf8::isWellFormed (string, strlen (string)))
        return {};

    return juce::String (juce::CharPointer_UTF8 ((juce::CharPointer_UTF8::CharType*) string));
}
]=])

brondel_mend_juce_file (juce_audio_processors/format_types/juce_VST3PluginFormat.cpp)
brondel_compile_mended_juce_unit (juce_audio_processors juce_audio_processors/juce_audio_processors.cpp)
