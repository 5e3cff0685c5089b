/*
 * One process-wide mutex, held for each guard's whole lifetime.
 */
#include "ScopedVST3HostingLock.h"

namespace
{
    std::mutex& hostingMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
}

ScopedVST3HostingLock::ScopedVST3HostingLock()
    : guard (hostingMutex())
{
}
