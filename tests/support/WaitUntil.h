#pragma once

#include <chrono>
#include <functional>
#include <thread>

/** Waits for a condition that another thread brings about, giving up after the timeout so that a
    fault fails the test instead of hanging it; true when the condition came. */
inline bool waitUntil (const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds (20))
{
    const auto giveUp = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::yield();
    }

    return true;
}
