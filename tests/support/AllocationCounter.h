#pragma once

// A sanitizer owns the heap's entry points (gcc says which one runs with __SANITIZE_*__,
// clang through __has_feature).
#if defined (__SANITIZE_THREAD__)
 #define SORVANE_COUNTER_UNDER_TSAN 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define SORVANE_COUNTER_UNDER_TSAN 1
 #endif
#endif

#if SORVANE_COUNTER_UNDER_TSAN || defined (__SANITIZE_ADDRESS__)
 #define SORVANE_SANITIZER_OWNS_THE_HEAP 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (memory_sanitizer)
  #define SORVANE_SANITIZER_OWNS_THE_HEAP 1
 #endif
#endif

/** Counts the heap allocations the thread that makes it makes while it lives, whatever
    allocator they go through: operator new in all its forms (plain, array, aligned,
    nothrow), malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign, valloc
    and pvalloc. A test binary gets it by linking AllocationCounter.cpp (CMake:
    sorvane_allocation_counter), which replaces those entry points, or, under a sanitizer
    (which owns them), counts through the sanitizer's allocation hook.

    Counters on one thread nest (the innermost counts); making one allocates nothing, so
    it may sit around a single call on an audio thread. Plain C++ (the engine's tests use
    it too). */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** The allocations counted so far. */
    long count() const noexcept     { return allocations; }

    /** False under ThreadSanitizer, whose allocation hook misses the aligned allocators
        (aligned_alloc, posix_memalign, memalign): there a count of zero proves nothing. */
   #if SORVANE_COUNTER_UNDER_TSAN
    static constexpr bool seesEveryAllocator = false;
   #else
    static constexpr bool seesEveryAllocator = true;
   #endif

private:
    long allocations = 0;
    AllocationCounter* previous;

    friend void countAllocation() noexcept;
};

/** Counts one allocation for the calling thread's counter, if it has one. */
void countAllocation() noexcept;
