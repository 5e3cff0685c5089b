# JUCE 7.0.5's VST3 client appends a trailer of its own to every state and, when a host hands a
# state back, trusts what it finds there: the size stored in the trailer (a damaged one sends it
# reading outside the blob) and the private tree inside it (read with JUCE's unguarded tree
# reader). The VST3 module is therefore built from a copy of the wrapper in which a trailer whose
# size does not fit is no trailer (the whole blob goes to the processor, as for a blob without
# one) and the private tree passes the same check as the processor's own state.

brondel_mend_juce_file (juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    INCLUDE processor/ValueTreeBlobCheck.h
    REPLACE [=[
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
]=]

    REPLACE [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=] [=[
                if (! ::ValueTreeBlobCheck::isSafeToRead (data, static_cast<size_t> (sizeInBytes)))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
]=])

brondel_compile_mended_juce_unit (juce_audio_plugin_client_VST3 juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)
