// The lock counter's positive controls, built into every binary that counts locks:
// each way of waiting for another thread is counted exactly once, so a count of zero
// around processing means that the call never waited on a lock.
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <semaphore.h>
#include <shared_mutex>
#include <thread>

namespace
{
    struct Case
    {
        const char* kind;
        void (*wait)();
    };

    std::mutex aMutex;
    std::timed_mutex aTimedMutex;
    std::shared_mutex aSharedMutex;
    std::condition_variable aCondition;

    const Case cases[] = {
        { "std::mutex",                 [] { const std::lock_guard<std::mutex> l (aMutex); } },
        { "std::timed_mutex for",       [] { if (aTimedMutex.try_lock_for (std::chrono::milliseconds (1))) aTimedMutex.unlock(); } },
        { "std::shared_mutex, shared",  [] { const std::shared_lock<std::shared_mutex> l (aSharedMutex); } },
        { "std::shared_mutex, unique",  [] { const std::unique_lock<std::shared_mutex> l (aSharedMutex); } },
        { "semaphore",                  [] { sem_t s; sem_init (&s, 0, 1); sem_wait (&s); sem_destroy (&s); } },
        { "condition, timed out",       [] { std::unique_lock<std::mutex> l (aMutex, std::defer_lock);
                                             // the lock itself is not what this case counts
                                             while (! l.try_lock()) {}
                                             aCondition.wait_for (l, std::chrono::microseconds (1)); } },
    };
}

TEST (LockCounter, CountsEachKindOfWaitOnce)
{
    if (! LockCounter::seesEveryLock)
        GTEST_SKIP() << "the sanitizer replaces the lock functions itself";

    for (const auto& c : cases)
    {
        long waits = 0;

        {
            LockCounter counter;
            c.wait();
            waits = counter.count();
        }

        EXPECT_EQ (waits, 1) << c.kind;
    }
}

TEST (LockCounter, CountsOnlyItsOwnThreadAndNests)
{
    if (! LockCounter::seesEveryLock)
        GTEST_SKIP() << "the sanitizer replaces the lock functions itself";

    long outer = 0, inner = 0;

    {
        LockCounter counter;
        std::thread other ([] { const std::lock_guard<std::mutex> l (aMutex); });
        other.join();   // (the join waits through the kernel, not a lock)
        const long afterOtherThread = counter.count();

        {
            LockCounter nested;
            const std::lock_guard<std::mutex> l (aMutex);
            inner = nested.count();
        }

        outer = counter.count() - afterOtherThread;
    }

    EXPECT_EQ (inner, 1);
    EXPECT_EQ (outer, 0);
}
