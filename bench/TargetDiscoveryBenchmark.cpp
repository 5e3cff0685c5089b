// The candidate walk of target discovery through a large folder tree (/usr/share unless another
// folder is given): the entries a whole walk looks at and its time, then how long a walk told to
// stop half-way, from another thread as the bridge's destructor does, takes to return.
//     build/bench/TargetDiscoveryBenchmark [folder]

#include "bridge/TargetKind.h"
#include "bridge/TargetDiscovery.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main (int argc, char* argv[])
{
    const juce::Array<juce::File> folders { juce::File (argc > 1 ? argv[1] : "/usr/share") };
    constexpr auto kind = TargetKind::wavesTuneRealTimeMono;
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    int entries = 0;
    const auto start = now();
    const auto candidates = TargetDiscovery::findCandidates (folders, kind, [&] { ++entries; return false; });
    const auto wholeWalkMs = now() - start;

    std::printf ("whole walk through %s: %d entries, %d candidates, %.1f ms\n",
                 folders[0].getFullPathName().toRawUTF8(), entries, candidates.size(), wholeWalkMs);

    std::atomic<bool> stop { false };
    std::atomic<int> entriesSeen { 0 };
    double returnedAt = 0.0;
    std::thread walker ([&]
    {
        TargetDiscovery::findCandidates (folders, kind, [&] { ++entriesSeen; return stop.load(); });
        returnedAt = now();
    });

    while (entriesSeen < entries / 2)
        juce::Thread::sleep (1);

    const auto requestedAt = now();
    stop = true;
    const int seenAtRequest = entriesSeen;
    walker.join();

    std::printf ("return after a stop request half-way: %.3f ms, %d entries looked at after it\n",
                 returnedAt - requestedAt, entriesSeen - seenAtRequest);
    return 0;
}
