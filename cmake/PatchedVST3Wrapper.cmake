# JUCE 7.0.5's VST3 client appends a trailer of its own to every state and, when a host hands a
# state back, trusts what it finds there: the size stored in the trailer (a damaged one sends it
# reading outside the blob) and the private tree inside it (read with JUCE's unguarded tree
# reader). The VST3 module is therefore built from a copy of the wrapper in which a trailer whose
# size does not fit is no trailer (the whole blob goes to the processor, as for a blob without
# one) and the private tree passes the same check as the processor's own state.
#
# The copy is made at configure time from the JUCE that is installed. Configuring stops when the
# wrapper no longer holds the text replaced here: a new JUCE, to be looked at again.

get_target_property (juce_modules_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set (client_path "${juce_modules_path}/juce_audio_plugin_client")
set (wrapper_source "${client_path}/VST3/juce_VST3_Wrapper.cpp")
set (client_source "${client_path}/juce_audio_plugin_client_VST3.cpp")
set (patched_wrapper "${CMAKE_BINARY_DIR}/patched/juce_VST3_Wrapper.cpp")

function (brondel_replace_exactly_once text_var old new)
    string (FIND "${${text_var}}" "${old}" first)
    string (FIND "${${text_var}}" "${old}" last REVERSE)

    if (first EQUAL -1 OR NOT first EQUAL last)
        message (FATAL_ERROR "JUCE's VST3 wrapper (${wrapper_source}) no longer holds, exactly once, "
                             "the text that the state fix replaces:\n${old}")
    endif()

    string (REPLACE "${old}" "${new}" text "${${text_var}}")
    set (${text_var} "${text}" PARENT_SCOPE)
endfunction()

file (READ "${client_source}" client)
string (FIND "${client}" "#include \"VST3/juce_VST3_Wrapper.cpp\"" included)
if (included EQUAL -1)
    message (FATAL_ERROR "${client_source} no longer includes VST3/juce_VST3_Wrapper.cpp")
endif()

file (READ "${wrapper_source}" wrapper)
string (REPLACE "\r\n" "\n" wrapper "${wrapper}")

brondel_replace_exactly_once (wrapper [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=] [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The trailer: a zero int64, the private data, its size, the identifier.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerSize && privateDataSize <= size - trailerSize)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])

brondel_replace_exactly_once (wrapper [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=] [=[
                if (! ::ValueTreeBlobCheck::isSafeToRead (data, static_cast<size_t> (sizeInBytes)))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])

file (WRITE "${patched_wrapper}.new" "#include \"processor/ValueTreeBlobCheck.h\"\n\n${wrapper}")
configure_file ("${patched_wrapper}.new" "${patched_wrapper}" COPYONLY)
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper_source}" "${client_source}")

# The copy's relative includes resolve against the wrapper's own folder.
set_source_files_properties ("${patched_wrapper}" PROPERTIES INCLUDE_DIRECTORIES "${client_path}/VST3")

get_target_property (client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (FIND client_sources "${client_source}" client_source_index)
if (client_source_index EQUAL -1)
    message (FATAL_ERROR "JUCE's VST3 client target no longer builds ${client_source}")
endif()
list (REMOVE_ITEM client_sources "${client_source}")
list (APPEND client_sources "${patched_wrapper}")
set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${client_sources}")
