#pragma once

#include <mutex>

/** JUCE's VST3 hosting keeps process-wide module caches without locks of their own, and every
    Brondel instance in a host shares them with every other. The bridge holds this one
    process-wide lock for each call into JUCE's VST3 format, for each deletion of a hosted
    instance (which lets go of its cached module), and while it calls a module's entry points.

    Never wait for the message thread while holding it: the message thread may be waiting here. */
class ScopedVST3HostingLock
{
public:
    ScopedVST3HostingLock();

private:
    std::lock_guard<std::mutex> guard;
};
