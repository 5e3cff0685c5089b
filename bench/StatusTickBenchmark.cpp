// CPU microseconds per status tick of the editor, which runs 24 times a second on the host's
// message thread: one pass of updateStatus with its display refresh, in the situations that
// build the most text. The window is not on screen, so repaints only mark areas; painting has
// its own benchmark. The editor needs a display; run it on a private one:
//     bash tests/support/run-on-private-display.sh build/bench/StatusTickBenchmark

#include "ParameterValues.h"
#include "PrivateLinkProcessor.h"
#include "TovarinAudioProcessorEditorTestAccess.h"
#include "processor/ParameterLayout.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace
{
    double threadCpuMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec / 1.0e3;
    }

    double microsecondsPerTick (TovarinAudioProcessorEditor& editor, const std::function<void()>& beforeTick)
    {
        constexpr int ticks = 5000;
        double total = 0.0;
        auto access = ui (editor);

        for (int i = 0; i < ticks; ++i)
        {
            beforeTick();
            const auto start = threadCpuMicroseconds();
            access.updateStatus();
            total += threadCpuMicroseconds() - start;
        }

        return total / ticks;
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // The editor's live link talks to a private port, never to the script's.
    PrivateLinkProcessor processor;
    std::unique_ptr<TovarinAudioProcessorEditor> editor (dynamic_cast<TovarinAudioProcessorEditor*> (processor.createEditor()));
    auto& analyser = processor.listeningAnalyzer;
    auto setRaw = [&] (const char* id, float value) { setRawParameter (processor.parameters, id, value); };

    struct Situation { const char* name; std::function<void()> setUp, beforeTick; };
    const Situation situations[]
    {
        { "listening, candidate shown",
          [&] { analyser.listeningState = 1; analyser.analysedSeconds = 7.3f; analyser.candidateKey = 7; analyser.candidateScale = 0;
                analyser.keyScore = 0.8f; analyser.currentNote = 4; analyser.detectedBpm = 120.0f; processor.inputPeakLevel = 0.125f; },
          [] {} },
        { "verified, event each tick",
          [&] { analyser.listenCycle = 2; analyser.verifiedCycle = 2; analyser.verifiedKey = 9; analyser.verifiedScale = 1;
                analyser.listeningState = 3; },
          [&] { analyser.verifiedEvent = true; analyser.finishedEvent = true; } },
        { "pitch active, locked",
          [&] { setRaw (ParameterIDs::tuneOn, 1.0f); setRaw (ParameterIDs::scaleLock, 1.0f); processor.detectedPitchHz = 221.5f; },
          [] {} },
    };

    std::printf ("%-30s %16s\n", "situation", "us per tick");

    for (const auto& situation : situations)
    {
        situation.setUp();
        std::printf ("%-30s %16.2f\n", situation.name, microsecondsPerTick (*editor, situation.beforeTick));
    }

    editor.reset();
    return 0;
}
