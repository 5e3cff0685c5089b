#include "RealtimeMonitor.h"

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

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
}

RealtimeMonitor::Scope::Scope()
    : allocationsAtStart (allocationCount), locksAtStart (lockCount)
{
    ++monitoring;
}

RealtimeMonitor::Scope::~Scope() { --monitoring; }

int64_t RealtimeMonitor::Scope::allocations() const noexcept { return allocationCount - allocationsAtStart; }
int64_t RealtimeMonitor::Scope::locks() const noexcept       { return lockCount - locksAtStart; }

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)

// The sanitizer owns the allocator; it reports every allocation, new included, to this hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
        [] (const volatile void*, std::size_t) { countAllocation(); },
        [] (const volatile void*) {});
}

#else

// The C allocator is interposed (JUCE's HeapBlock allocates with malloc, not new) and
// forwards to glibc's own entry points; operator new goes through it.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)                      { countAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size)   { countAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)            { countAllocation(); return __libc_realloc (p, size); }
    void* memalign (std::size_t alignment, std::size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
    void free (void* p)                                  { __libc_free (p); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;   // ENOMEM
    }
}

#endif

// A blocking lock on a monitored thread is counted; try-locks are not, since they never wait.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (monitoring > 0)
        ++lockCount;

    return realLock (mutex);
}
