#pragma once

#include "analysis/FileAnalysisResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** What the editor needs to take in an audio file for whole-file analysis: which drops it
    accepts, a reader that reads only what the file holds, and the listener status texts of
    an import. */
namespace FileImport
{
    inline constexpr auto fileExtensions = "wav;aif;aiff;flac;mp3";
    inline constexpr auto chooserTitle = "Import audio for key analysis";
    inline constexpr auto chooserPatterns = "*.wav;*.aiff;*.aif;*.flac;*.mp3";

    inline constexpr auto startedText = "ANALYZING FILE";
    inline constexpr auto unreadableText = "IMPORT FAILED | AUDIO FILE COULD NOT BE READ";
    inline constexpr auto retryText = "IMPORT FAILED | PLEASE RETRY";

    /** True for exactly one dropped path naming an existing file of a supported type, while
        no file is being analysed. */
    bool isImportableDrop (const juce::StringArray& paths, bool fileAnalysisRunning);

    /** The formats an import reads: WAV, AIFF, FLAC, and MP3 at every rate it is made at
        (Mp3AudioFormat, in place of JUCE's). An MP3 reader counts the file's frames when it is
        made; shouldExit, when set, is asked along the way. */
    void registerFormats (juce::AudioFormatManager& formats, const std::function<bool()>& shouldExit = nullptr);

    /** A reader for the file from the first of the manager's formats that reads it, or none;
        none too for a file whose chunks JUCE's reader must not parse (AudioFileChunkCheck) or
        whose channels, sample size or rate cannot describe audio. Its length never exceeds the
        sample frames the file actually holds, whatever its header claims.

        Opening may read the whole file, so it belongs on a worker thread. shouldExit, when set,
        is asked along the way; once it answers true the opening stops and gives none. */
    std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                           const std::function<bool()>& shouldExit = nullptr);

    /** "IMPORT nn% | FULL FILE ANALYSIS" for a progress of 0..1, rounded to the nearest percent. */
    juce::String progressText (float progress);

    /** The listener status line for an applied result: the kind of result, then the file's name. */
    juce::String resultText (const FileAnalysisResult& result, const juce::String& fileName);
}
