#include "tests/support/LockCounter.h"

namespace
{
    // Top of this thread's stack, null when nothing is counting. It does not own the counter, and
    // being per thread it needs no lock or atomic.
    thread_local LockCounter* activeLockCounter = nullptr;
}

LockCounter::LockCounter() noexcept
    : previous (activeLockCounter)
{
    activeLockCounter = this;
}

LockCounter::~LockCounter()
{
    // Hands counting back to the enclosing counter, or to none if previous is null. Ending an
    // outer counter before its inner one would leave this pointing at a dead object.
    activeLockCounter = previous;
}

void countLock() noexcept
{
    if (LockCounter* counter = activeLockCounter)
        ++counter->waits;
}

//==============================================================================
#if ! SORVANE_SANITIZER_OWNS_THE_HEAP

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// Each replacement counts, then calls the C library's own function, looked up at the
// first call (the lookup takes the loader's lock through the library's internal names,
// not these).
namespace
{
    // RTLD_NEXT searches the libraries loaded after this one, so it finds the C library's
    // function; finding the replacement instead would make it call itself without end. A name that
    // is not found gives null.
    template <typename Function>
    Function next (const char* name, const char* version = nullptr) noexcept
    {
        return reinterpret_cast<Function> (version != nullptr ? dlvsym (RTLD_NEXT, name, version)
                                                              : dlsym (RTLD_NEXT, name));
    }

    using Lock = int (*) (pthread_mutex_t*);
    using TimedLock = int (*) (pthread_mutex_t*, const timespec*);
    using RwLock = int (*) (pthread_rwlock_t*);
    using SemWait = int (*) (sem_t*);
    using SemTimedWait = int (*) (sem_t*, const timespec*);
    using CondWait = int (*) (pthread_cond_t*, pthread_mutex_t*);
    using CondTimedWait = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
    using ClockLock = int (*) (pthread_mutex_t*, clockid_t, const timespec*);
    using RwTimedLock = int (*) (pthread_rwlock_t*, const timespec*);
    using RwClockLock = int (*) (pthread_rwlock_t*, clockid_t, const timespec*);
    using SemClockWait = int (*) (sem_t*, clockid_t, const timespec*);
    using CondClockWait = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);

    // The initialisers look up the whole table when the object is built. The cast in next() checks
    // nothing, so each alias must match its function's real signature.
    struct Library
    {
        Lock mutexLock = next<Lock> ("pthread_mutex_lock");
        TimedLock mutexTimedLock = next<TimedLock> ("pthread_mutex_timedlock");
        ClockLock mutexClockLock = next<ClockLock> ("pthread_mutex_clocklock");
        RwLock rdLock = next<RwLock> ("pthread_rwlock_rdlock");
        RwLock wrLock = next<RwLock> ("pthread_rwlock_wrlock");
        RwTimedLock timedRdLock = next<RwTimedLock> ("pthread_rwlock_timedrdlock");
        RwTimedLock timedWrLock = next<RwTimedLock> ("pthread_rwlock_timedwrlock");
        RwClockLock clockRdLock = next<RwClockLock> ("pthread_rwlock_clockrdlock");
        RwClockLock clockWrLock = next<RwClockLock> ("pthread_rwlock_clockwrlock");
        SemWait semWait = next<SemWait> ("sem_wait");
        SemTimedWait semTimedWait = next<SemTimedWait> ("sem_timedwait");
        SemClockWait semClockWait = next<SemClockWait> ("sem_clockwait");
        // the condition functions exist in two versions: the one programs link today
        CondWait condWait = next<CondWait> ("pthread_cond_wait", "GLIBC_2.3.2");
        // Without the version, the lookup could give the older function, which uses the
        // pthread_cond_t memory differently from programs built for the newer one.
        CondTimedWait condTimedWait = next<CondTimedWait> ("pthread_cond_timedwait", "GLIBC_2.3.2");
        CondClockWait condClockWait = next<CondClockWait> ("pthread_cond_clockwait");
    };

    const Library& library() noexcept
    {
        // Built on first use, once even if several threads arrive together, so a lock taken while
        // other globals are still being constructed already finds its function.
        static const Library functions;
        return functions;
    }
}

// C linkage gives these definitions the exact names that callers, the C++ library included, are
// linked against.
extern "C"
{
    // Counts before the call, so a free mutex counts just like a contended one: the number is of
    // calls that may wait, not of waits that happened.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        countLock();
        return library().mutexLock (m);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
    {
        countLock();
        return library().mutexTimedLock (m, t);
    }

    // A timeout on the steady clock, as in std::timed_mutex::try_lock_for, may arrive here instead
    // of at the timed form, so both count.
    int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t clock, const timespec* t)
    {
        countLock();
        return library().mutexClockLock (m, clock, t);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        countLock();
        return library().rdLock (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        countLock();
        return library().wrLock (l);
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t)
    {
        countLock();
        return library().timedRdLock (l, t);
    }

    int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t)
    {
        countLock();
        return library().timedWrLock (l, t);
    }

    int pthread_rwlock_clockrdlock (pthread_rwlock_t* l, clockid_t clock, const timespec* t)
    {
        countLock();
        return library().clockRdLock (l, clock, t);
    }

    int pthread_rwlock_clockwrlock (pthread_rwlock_t* l, clockid_t clock, const timespec* t)
    {
        countLock();
        return library().clockWrLock (l, clock, t);
    }

    // Taking a semaphore whose value is 1 returns at once and still counts as 1.
    int sem_wait (sem_t* s)
    {
        countLock();
        return library().semWait (s);
    }

    int sem_timedwait (sem_t* s, const timespec* t)
    {
        countLock();
        return library().semTimedWait (s, t);
    }

    int sem_clockwait (sem_t* s, clockid_t clock, const timespec* t)
    {
        countLock();
        return library().semClockWait (s, clock, t);
    }

    // The mutex is taken again inside the C library, not through pthread_mutex_lock above, so one
    // wait adds one. A caller that loops on a predicate adds one for each round.
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        countLock();
        return library().condWait (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
    {
        countLock();
        return library().condTimedWait (c, m, t);
    }

    // A wait that times out has been counted already, and its error code goes back to the caller
    // untouched.
    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t)
    {
        countLock();
        return library().condClockWait (c, m, clock, t);
    }
}

#endif
