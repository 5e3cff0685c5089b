#include "ListeningAnalyzer.h"

ListeningAnalyzer::ListeningAnalyzer()
    : juce::Thread ("Brondel key and tempo verification")
{
    startListening();
}

ListeningAnalyzer::~ListeningAnalyzer()
{
    stopThread (-1);
}

void ListeningAnalyzer::prepare (double)
{
    stopThread (-1);
    startThread();
}

void ListeningAnalyzer::startListening()
{
    auto cycle = listenCycle.load();
    while (! listenCycle.compare_exchange_weak (cycle, (cycle + 2) | 1)) {}

    relativeUnresolved.exchange (false);
    finishRequested.exchange (false);
    finishedEvent.exchange (false);
    analysedSeconds.exchange (0.0f);
    listeningState.exchange (0);
    verifiedEvent.exchange (false);
    detectedBpm.exchange (0.0f);
    hostAssisted.exchange (false);
    currentNote.exchange (-1);
    candidateKey.exchange (-1);
    candidateScale.exchange (-1);
    keyScore.exchange (0.0f);
}

void ListeningAnalyzer::stopListening()
{
    auto cycle = listenCycle.load();

    while ((cycle & 1) != 0)
    {
        if (listenCycle.compare_exchange_weak (cycle, (cycle & ~int64_t { 1 }) + 2))
        {
            listeningState.exchange (0);
            finishedEvent.exchange (false);
            verifiedEvent.exchange (false);
            return;
        }
    }
}

void ListeningAnalyzer::pushSample (float) noexcept {}

int ListeningAnalyzer::getQueuedBlockCount() const noexcept { return 0; }

void ListeningAnalyzer::run()
{
    while (! threadShouldExit())
    {
        finishRequested.exchange (false);
        wait (10);
    }
}
