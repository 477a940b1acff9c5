#pragma once

#include "tests/support/AllocationCounter.h"

/** Counts the blocking waits the thread that makes it makes while it lives: every lock
    of a pthread mutex (std::mutex, juce::CriticalSection), of a read-write lock
    (std::shared_mutex), every wait on a semaphore or a condition (std::condition_variable,
    juce::WaitableEvent), each in its plain, timed and clock forms. A try-lock never
    waits and is not counted. A test binary gets it by linking LockCounter.cpp
    (CMake: sorvane_allocation_counter, beside the allocation counter), which replaces
    those entry points and hands each call on to the C library.

    Counters on one thread nest (the innermost counts); making one takes no lock and
    allocates nothing, so it may sit around a single call on an audio thread. Plain C++. */
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    /** The waits counted so far. */
    long count() const noexcept     { return waits; }

    /** False under a sanitizer, which replaces these entry points itself (ThreadSanitizer
        follows every lock through them): there nothing is counted. */
   #if SORVANE_SANITIZER_OWNS_THE_HEAP
    static constexpr bool seesEveryLock = false;
   #else
    static constexpr bool seesEveryLock = true;
   #endif

private:
    long waits = 0;
    LockCounter* previous;

    friend void countLock() noexcept;
};

/** Counts one wait for the calling thread's counter, if it has one. */
void countLock() noexcept;
