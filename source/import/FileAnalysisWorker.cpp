/*
 * Runs one import on its own thread. A worker made from a file opens it with FileImport's formats,
 * while one made from an open reader skips that step. Whatever reader it then has is analysed,
 * with progress stored as it goes, and done is set last.
 */
#include "FileAnalysisWorker.h"
#include "FileImport.h"
#include "analysis/FileAnalysis.h"

FileAnalysisWorker::FileAnalysisWorker (const juce::File& fileToImport)
    : juce::Thread ("Brondel file analysis"),
      file (fileToImport),
      fileName (fileToImport.getFileName())
{
}

FileAnalysisWorker::FileAnalysisWorker (std::unique_ptr<juce::AudioFormatReader> readerToUse, const juce::String& nameOfFile)
    : juce::Thread ("Brondel file analysis"),
      fileName (nameOfFile),
      reader (std::move (readerToUse))
{
    jassert (reader != nullptr);
}

FileAnalysisWorker::~FileAnalysisWorker()
{
    // Opening and analyseFile both ask threadShouldExit as they go.
    stopThread (-1);
}

void FileAnalysisWorker::run()
{
    const auto exitRequested = [this] { return threadShouldExit(); };

    if (reader == nullptr)
    {
        FileImport::registerFormats (formats, exitRequested);
        reader = FileImport::createReader (formats, file, exitRequested);
    }

    if (reader != nullptr)
        result = analyseFile (*reader, exitRequested, [this] (float fraction) { progress.store (fraction); });

    // The release store pairs with isDone's acquire load, so a caller that sees done also sees the
    // finished result.
    done.store (true, std::memory_order_release);
}
