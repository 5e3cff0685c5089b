#include "RealtimeMonitor.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// The test binaries interpose the C allocator (JUCE's HeapBlock allocates with malloc, not
// new) and the blocking mutex lock. Each forwards to the next definition in the lookup order:
// the C library's, or the sanitizer runtime's in the sanitizer build.
namespace
{
    thread_local int monitoring = 0;
    thread_local int64_t allocationCount = 0;
    thread_local int64_t lockCount = 0;

    void countAllocation() noexcept
    {
        if (monitoring > 0)
            ++allocationCount;
    }

    // dlsym may itself allocate while the real functions are being looked up; those few
    // early requests are served from a small static arena that is never freed.
    alignas (std::max_align_t) char bootstrapArena[16384];
    std::size_t bootstrapUsed = 0;
    thread_local bool resolving = false;

    void* bootstrapAllocate (std::size_t size) noexcept
    {
        const auto aligned = (size + alignof (std::max_align_t) - 1) & ~(alignof (std::max_align_t) - 1);

        if (bootstrapUsed + aligned > sizeof (bootstrapArena))
            return nullptr;

        auto* p = bootstrapArena + bootstrapUsed;
        bootstrapUsed += aligned;
        return p;
    }

    bool isBootstrapPointer (const void* p) noexcept
    {
        return p >= bootstrapArena && p < bootstrapArena + sizeof (bootstrapArena);
    }

    template <typename Function>
    Function resolve (const char* name) noexcept
    {
        resolving = true;
        auto* symbol = dlsym (RTLD_NEXT, name);
        resolving = false;
        return reinterpret_cast<Function> (symbol);
    }

    using MallocFunction  = void* (*) (std::size_t);
    using CallocFunction  = void* (*) (std::size_t, std::size_t);
    using ReallocFunction = void* (*) (void*, std::size_t);
    using FreeFunction    = void (*) (void*);
    using AlignFunction   = int (*) (void**, std::size_t, std::size_t);

    MallocFunction realMalloc()   { static const auto f = resolve<MallocFunction> ("malloc");   return f; }
    CallocFunction realCalloc()   { static const auto f = resolve<CallocFunction> ("calloc");   return f; }
    ReallocFunction realRealloc() { static const auto f = resolve<ReallocFunction> ("realloc"); return f; }
    FreeFunction realFree()       { static const auto f = resolve<FreeFunction> ("free");       return f; }
    AlignFunction realPosixMemalign() { static const auto f = resolve<AlignFunction> ("posix_memalign"); return f; }
}

RealtimeMonitor::Scope::Scope()
    : allocationsAtStart (allocationCount), locksAtStart (lockCount)
{
    ++monitoring;
}

RealtimeMonitor::Scope::~Scope() { --monitoring; }

int64_t RealtimeMonitor::Scope::allocations() const noexcept { return allocationCount - allocationsAtStart; }
int64_t RealtimeMonitor::Scope::locks() const noexcept       { return lockCount - locksAtStart; }

extern "C"
{
    void* malloc (std::size_t size)
    {
        if (resolving)
            return bootstrapAllocate (size);

        countAllocation();
        return realMalloc() (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (resolving)
            return bootstrapAllocate (count * size); // the arena is zero-initialised and never reused

        countAllocation();
        return realCalloc() (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        countAllocation();

        if (isBootstrapPointer (p))
        {
            auto* moved = realMalloc() (size);
            std::memcpy (moved, p, std::min (size, (std::size_t) (bootstrapArena + sizeof (bootstrapArena) - (char*) p)));
            return moved;
        }

        return realRealloc() (p, size);
    }

    void free (void* p)
    {
        // dlsym may free while the real free is being looked up: leak that one instead of
        // re-entering the lookup.
        if (resolving)
            return;

        if (p != nullptr && ! isBootstrapPointer (p))
            realFree() (p);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return realPosixMemalign() (result, alignment, size);
    }

    // A blocking lock on a monitored thread is counted; try-locks are not, since they never wait.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using LockFunction = int (*) (pthread_mutex_t*);
        static const auto realLock = resolve<LockFunction> ("pthread_mutex_lock");

        if (monitoring > 0)
            ++lockCount;

        return realLock (mutex);
    }
}

namespace
{
    void* newOrThrow (std::size_t size)
    {
        if (auto* p = malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* newAligned (std::size_t size, std::align_val_t alignment)
    {
        void* p = nullptr;

        if (posix_memalign (&p, std::max (sizeof (void*), (std::size_t) alignment), size == 0 ? 1 : size) == 0)
            return p;

        throw std::bad_alloc();
    }
}

// operator new goes through the interposed malloc, so the sanitizer build counts it too.
void* operator new (std::size_t size)                                     { return newOrThrow (size); }
void* operator new[] (std::size_t size)                                   { return newOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept     { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept   { return malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                 { return newAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)               { return newAligned (size, a); }
void operator delete (void* p) noexcept                                   { free (p); }
void operator delete[] (void* p) noexcept                                 { free (p); }
void operator delete (void* p, std::size_t) noexcept                      { free (p); }
void operator delete[] (void* p, std::size_t) noexcept                    { free (p); }
void operator delete (void* p, std::align_val_t) noexcept                 { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept               { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept    { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept  { free (p); }
