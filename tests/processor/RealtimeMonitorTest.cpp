#include <gtest/gtest.h>

#include "support/RealtimeMonitor.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <thread>

namespace
{
    // Keeps the optimiser from removing an allocation whose result is never read.
    void* volatile sink = nullptr;
}

// The real-time proofs rest on this monitor: it must see every kind of allocation and
// blocking lock, and nothing on other threads. Counts are read before any assertion,
// since a failing assertion allocates.
TEST (RealtimeMonitor, CountsAllocationsAndBlockingLocksOfThisThreadOnly)
{
    std::mutex mutex;
    juce::CriticalSection section;
    std::vector<int64_t> allocations, locks;
    allocations.reserve (8);
    locks.reserve (8);

    {
        RealtimeMonitor::Scope scope;
        const auto mark = [&] { allocations.push_back (scope.allocations()); locks.push_back (scope.locks()); };
        mark();

        auto* number = new int (3);
        sink = number;
        delete number;
        mark();

        juce::HeapBlock<float> block (64);
        sink = block.get();
        mark();

        if (mutex.try_lock())
            mutex.unlock();
        mark();

        { const std::lock_guard<std::mutex> lock (mutex); }
        { const juce::ScopedLock lock (section); }
        mark();
    }

    EXPECT_EQ (allocations, (std::vector<int64_t> { 0, 1, 2, 2, 2 }));
    EXPECT_EQ (locks, (std::vector<int64_t> { 0, 0, 0, 0, 2 }));

    std::thread other;
    int64_t afterOtherThread = 0;
    {
        std::atomic<bool> go { false }, done { false };
        other = std::thread ([&]
        {
            while (! go.load()) {}
            for (int i = 0; i < 100; ++i)
                delete new std::vector<int> (100);
            done = true;
        });

        RealtimeMonitor::Scope scope;
        go = true;
        while (! done.load()) {}
        afterOtherThread = scope.allocations();
    }
    other.join();
    EXPECT_EQ (afterOtherThread, 0);
}
