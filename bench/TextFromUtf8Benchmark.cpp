// Prints what building juce::Strings from UTF-8 bytes costs on valid text: the doors by which
// bytes from outside become text (a length, as a stream's or a state's reader takes them, and a
// terminated pointer), over pieces as short as a property name and as long as a document, in
// plain ASCII and in text with accents, euro signs and symbols beyond the BMP; then a whole
// state's save and load, which reads and writes every property name and text of the plug-in's
// state and carries a hosted tuner's block of 64 KB as text. Thread CPU time, best of a few runs,
// since other load only ever adds. Prints figures; never fails.

#include "processor/TovarinAudioProcessor.h"

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr int runsPerFigure = 5;
    constexpr size_t textBytes = 4 << 20;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    double bestOf (const std::function<void()>& work)
    {
        auto best = 1.0e30;

        for (int run = 0; run < runsPerFigure; ++run)
        {
            const auto start = threadCpuSeconds();
            work();
            best = std::min (best, threadCpuSeconds() - start);
        }

        return best;
    }

    /** Text of about textBytes, repeating the phrase whole. */
    std::string repeated (const std::string& phrase)
    {
        std::string text;

        while (text.size() + phrase.size() <= textBytes)
            text += phrase;

        return text;
    }

    /** Builds a String from each piece of the text in turn, through the door given. */
    void printDoor (const char* textName, const std::string& text, size_t pieceBytes)
    {
        // A piece ends where a character does.
        std::vector<std::string> pieces;

        for (size_t start = 0; start < text.size();)
        {
            auto end = std::min (text.size(), start + pieceBytes);

            while (end < text.size() && ((uint8_t) text[end] & 0xc0) == 0x80)
                ++end;

            pieces.push_back (text.substr (start, end - start));
            start = end;
        }

        size_t kept = 0;
        const auto withLength = bestOf ([&]
        {
            for (const auto& piece : pieces)
                kept += juce::String::fromUTF8 (piece.data(), (int) piece.size()).isNotEmpty() ? 1 : 0;
        });

        const auto terminated = bestOf ([&]
        {
            for (const auto& piece : pieces)
                kept += juce::String (juce::CharPointer_UTF8 (piece.c_str())).isNotEmpty() ? 1 : 0;
        });

        const auto megabytes = (double) text.size() / (1 << 20);
        std::printf ("  %-10s pieces of %6zu bytes: %7.1f MB/s with a length, %7.1f MB/s terminated%s\n", textName, pieceBytes,
                     megabytes / withLength, megabytes / terminated, kept == 0 ? " (nothing kept)" : "");
    }

    void printStateSaveAndLoad()
    {
        TovarinAudioProcessor processor;

        juce::MemoryBlock tunerBlock (64 << 10);
        juce::Random (3).fillBitsRandomly (tunerBlock.getData(), tunerBlock.getSize());
        juce::ValueTree hostedTarget ("HostedTarget");
        hostedTarget.setProperty ("target", 2, nullptr);
        hostedTarget.setProperty ("data", tunerBlock.toBase64Encoding(), nullptr);
        processor.targetBridge.restoreState (hostedTarget);

        FileAnalysisResult result;
        result.key = 3;
        result.verified = true;
        result.completed = true;
        result.waveform.fill (0.5f);
        processor.applyFileAnalysisResult (result);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        constexpr int rounds = 100;

        const auto save = bestOf ([&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }
        });

        const auto load = bestOf ([&]
        {
            for (int i = 0; i < rounds; ++i)
                processor.setStateInformation (state.getData(), (int) state.getSize());
        });

        std::printf ("  a state of %zu bytes: save %.1f us, load %.1f us\n", state.getSize(), save / rounds * 1.0e6,
                     load / rounds * 1.0e6);
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Strings from valid UTF-8, %zu MB of text each, best of %d runs\n", textBytes >> 20, runsPerFigure);
    const auto ascii = repeated ("retune speed 0.42, humanize 0.10; key D minor, tempo 112 bpm. ");
    const auto accented = repeated ("caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac 12, \xf0\x9d\x84\x9e clef; na\xc3\xafve r\xc3\xa9sum\xc3\xa9. ");

    for (const size_t pieceBytes : { (size_t) 16, (size_t) 64, (size_t) 65536 })
    {
        printDoor ("ASCII", ascii, pieceBytes);
        printDoor ("accented", accented, pieceBytes);
    }

    std::printf ("The plug-in's state, best of %d runs of 100\n", runsPerFigure);
    printStateSaveAndLoad();
    return 0;
}
