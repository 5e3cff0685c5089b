/*
 * Runs analyseFile over the owned reader on this thread, stopping early once threadShouldExit
 * turns true and storing each progress fraction as it comes.
 */
#include "FileAnalysisWorker.h"
#include "analysis/FileAnalysis.h"

FileAnalysisWorker::FileAnalysisWorker (std::unique_ptr<juce::AudioFormatReader> readerToUse, const juce::String& nameOfFile)
    : juce::Thread ("Brondel file analysis"),
      fileName (nameOfFile),
      reader (std::move (readerToUse))
{
    jassert (reader != nullptr);
}

FileAnalysisWorker::~FileAnalysisWorker()
{
    // analyseFile asks threadShouldExit before every block and in every wait.
    stopThread (-1);
}

void FileAnalysisWorker::run()
{
    result = analyseFile (*reader,
                          [this] { return threadShouldExit(); },
                          [this] (float fraction) { progress.store (fraction); });
    // The release store comes after result is written and pairs with isDone's acquire load, so a
    // caller that sees true also sees the whole result.
    done.store (true, std::memory_order_release);
}
