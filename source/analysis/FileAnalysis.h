#pragma once

#include "FileAnalysisResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Analyses a whole audio file for key, scale, note and tempo.

    Decodes the reader in blocks, feeds one analysed mono signal (the mid signal, or the left
    channel where left and right largely cancel) to a private listener in whole-file mode,
    asks it for the final evaluation at the end of the file and waits for its cycle to end.
    Runs on the calling thread and returns the finished result.

    The result is not completed when a block cannot be read, when the listener's thread does
    not start, or when shouldExit returns true; shouldExit is asked before every block and in
    every wait, so a stop request takes effect within one block. reportProgress, when set,
    receives the fraction of the file read after every block, ending at exactly 1. */
FileAnalysisResult analyseFile (juce::AudioFormatReader& reader,
                                const std::function<bool()>& shouldExit,
                                const std::function<void (float)>& reportProgress);
