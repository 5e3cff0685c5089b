#pragma once

#include <cstdint>

/** Counts heap allocations and blocking mutex locks made by the calling thread while a
    Scope is alive. The test binaries replace the global operator new and pthread_mutex_lock
    to feed it, so code under test needs no hooks of its own. */
struct RealtimeMonitor
{
    class Scope
    {
    public:
        Scope();
        ~Scope();

        int64_t allocations() const noexcept;
        int64_t locks() const noexcept;

    private:
        int64_t allocationsAtStart, locksAtStart;
    };
};
