#pragma once

#include "analysis/FileAnalysisResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** The thread that imports one file; the editor owns at most one.

    Created on the message thread, then started with startThread. The thread opens the file
    (FileImport::createReader), runs analyseFile on it and publishes the result through isDone; a
    file that cannot be opened leaves the result not completed. Destroying the worker stops the
    opening or the analysis where it is and waits for the thread to end. */
class FileAnalysisWorker : public juce::Thread
{
public:
    explicit FileAnalysisWorker (const juce::File& fileToImport);

    /** A worker for a reader that is open already. */
    FileAnalysisWorker (std::unique_ptr<juce::AudioFormatReader> readerToUse, const juce::String& nameOfFile);

    ~FileAnalysisWorker() override;

    /** True once the result is complete; read it only from then on. */
    bool isDone() const noexcept                        { return done.load (std::memory_order_acquire); }
    const FileAnalysisResult& getResult() const noexcept { jassert (isDone()); return result; }

    /** The file's name with its extension, without its folder. */
    const juce::String& getFileName() const noexcept    { return fileName; }

    /** Fraction of the file read, 0..1. */
    float getProgress() const noexcept                  { return progress.load(); }

    void run() override;

private:
    FileAnalysisResult result;
    const juce::File file;
    const juce::String fileName;
    std::atomic<float> progress { 0.0f };
    juce::AudioFormatManager formats;                  // used only by the thread
    std::unique_ptr<juce::AudioFormatReader> reader;   // used only by the thread once it runs
    std::atomic<bool> done { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAnalysisWorker)
};
