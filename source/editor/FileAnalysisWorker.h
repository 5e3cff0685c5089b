#pragma once

#include "analysis/FileAnalysisResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/** The thread that analyses one imported file; the editor owns at most one.

    Created on the message thread with the file's reader, then started with startThread. The
    thread runs analyseFile and publishes the result through isDone. Destroying the worker
    stops the analysis at the next block and waits for the thread to end. */
class FileAnalysisWorker : public juce::Thread
{
public:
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
    const juce::String fileName;
    std::atomic<float> progress { 0.0f };
    const std::unique_ptr<juce::AudioFormatReader> reader;   // used only by the thread once it runs
    std::atomic<bool> done { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAnalysisWorker)
};
