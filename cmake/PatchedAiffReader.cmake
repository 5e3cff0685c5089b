# JUCE 7.0.5's AIFF reader learns where the sound data starts only from an SSND chunk, and keeps
# the frame count that COMM gives when there is none: a file without sound data then reads, and is
# mapped, from a position never set. Such a file now holds no frames.

brondel_mend_juce_file (juce_audio_formats/codecs/juce_AiffAudioFormat.cpp
    REPLACE [=[
                    input->setPosition (chunkEnd + (chunkEnd & 1)); // (chunks should be aligned to an even byte address)
                }
]=] [=[
                    input->setPosition (chunkEnd + (chunkEnd & 1)); // (chunks should be aligned to an even byte address)
                }

                if (! hasGotData)
                    lengthInSamples = 0;
]=]
    REPLACE [=[
    int64 dataChunkStart;
]=] [=[
    int64 dataChunkStart = 0;
]=])

brondel_compile_mended_juce_unit (juce_audio_formats juce_audio_formats/juce_audio_formats.cpp)
