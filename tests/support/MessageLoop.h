#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // One step of JUCE's own Linux message loop: what MessageManager::runDispatchLoop repeats.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Delivers the messages that wait for the message thread, as the host's message loop would;
    false when there was none. Call it on the message thread only. */
inline bool dispatchPendingMessages()
{
    auto any = false;

    while (juce::dispatchNextMessageOnSystemQueue (true))
        any = true;

    return any;
}
