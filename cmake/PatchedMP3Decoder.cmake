# JUCE 7.0.5's MP3 decoder applies intensity stereo to the long bands that the right channel leaves
# empty, from the first of them on, and last to band 21 with band 20's factor. A right channel that
# fills every band, as a damaged frame can claim, puts that first band at 22: the last step then
# starts at the end of the left channel's 576 values and writes past them. With no band left for
# intensity stereo there is nothing to do; a frame that leaves one decodes as before.

brondel_mend_juce_file (juce_audio_formats/codecs/juce_MP3AudioFormat.cpp
    REPLACE [=[
                auto p = scaleFactors[20];

                if (p != 7)
]=] [=[
                auto p = scaleFactors[20];

                if (p != 7 && maxBandl <= 21)
]=])

brondel_compile_mended_juce_unit (juce_audio_formats juce_audio_formats/juce_audio_formats.cpp)
