// The allocation counter's positive controls, built into every binary that counts
// allocations: each way of taking heap memory is counted exactly once, so a count of
// zero around processing means that nothing was taken, by any allocator.
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>

namespace
{
    // What an allocation returns is stored here, so the compiler cannot leave it out.
    void* volatile kept = nullptr;

    // Returns what it reads back from the volatile, not p itself, so the compiler cannot tell that
    // the pointer released is the one just allocated and drop the pair. kept has no lock: the
    // tests never run keep on two threads at once.
    void* keep (void* p) noexcept
    {
        kept = p;
        return kept;
    }

    // An alignment of 64 is above what plain operator new promises, so new Aligned picks the
    // std::align_val_t overloads. The 16 floats fill the 64 bytes exactly.
    struct alignas (64) Aligned
    {
        float values[16];
    };

    // One way of allocating, run through a plain function pointer, so the lambdas in the table may
    // capture nothing.
    struct Case
    {
        const char* kind;
        void (*allocateAndRelease)();
        long expected;
    };

    // Each row releases what it takes, and a release adds nothing to the count. In "malloc, then
    // realloc", the 16 bytes count once and the growth to 100000 once more, hence 2.
    const Case cases[] = {
        { "new",                     [] { delete static_cast<int*> (keep (new int (1))); }, 1 },
        { "new[]",                   [] { delete[] static_cast<int*> (keep (new int[7])); }, 1 },
        { "nothrow new",             [] { delete static_cast<int*> (keep (new (std::nothrow) int (1))); }, 1 },
        { "nothrow new[]",           [] { delete[] static_cast<int*> (keep (new (std::nothrow) int[7])); }, 1 },
        { "aligned new",             [] { delete static_cast<Aligned*> (keep (new Aligned())); }, 1 },
        { "aligned new[]",           [] { delete[] static_cast<Aligned*> (keep (new Aligned[3])); }, 1 },
        { "aligned nothrow new",     [] { ::operator delete (keep (::operator new (64, std::align_val_t (64), std::nothrow)),
                                                             std::align_val_t (64), std::nothrow); }, 1 },
        { "aligned nothrow new[]",   [] { ::operator delete[] (keep (::operator new[] (64, std::align_val_t (64), std::nothrow)),
                                                               std::align_val_t (64), std::nothrow); }, 1 },
        { "operator new called",     [] { ::operator delete (keep (::operator new (24))); }, 1 },
        { "malloc",                  [] { std::free (keep (std::malloc (100))); }, 1 },
        { "calloc",                  [] { std::free (keep (std::calloc (10, 10))); }, 1 },
        { "realloc of null",         [] { std::free (keep (std::realloc (nullptr, 100))); }, 1 },
        { "malloc, then realloc",    [] { std::free (keep (std::realloc (keep (std::malloc (16)), 100000))); }, 2 },
        { "aligned_alloc",           [] { std::free (keep (std::aligned_alloc (64, 256))); }, 1 },
        { "posix_memalign",          [] { void* p = nullptr; if (posix_memalign (&p, 64, 256) == 0) std::free (keep (p)); }, 1 },
        { "memalign",                [] { std::free (keep (memalign (64, 256))); }, 1 },
    };
}

TEST (AllocationCounter, CountsEachKindOfAllocationOnce)
{
    if (! AllocationCounter::seesEveryAllocator)
        GTEST_SKIP() << "ThreadSanitizer's allocation hook misses the aligned allocators";

    for (const auto& c : cases)
    {
        long counted = -1;
        {
            // The counter's scope holds the call alone: the count is copied out before it ends, so
            // whatever the check below allocates stays out.
            AllocationCounter counter;
            c.allocateAndRelease();
            counted = counter.count();
        }
        EXPECT_EQ (counted, c.expected) << c.kind;
    }
}

TEST (AllocationCounter, CountsOnlyItsOwnThreadAndOnlyWhileItLives)
{
    long counted = -1, whileAnotherThreadAllocated = -1;
    std::thread other;
    {
        AllocationCounter counter;
        std::free (keep (std::malloc (8)));
        counted = counter.count();

        // (starting the thread allocates here, on this one)
        other = std::thread ([] { for (int i = 0; i < 100; ++i) std::free (keep (std::malloc (8))); });
        // Taken after the thread has started, so the cost of starting it cancels out. If that took
        // one allocation, the count is 2 here and still 2 after the join, which leaves 0.
        const long beforeJoin = counter.count();
        other.join();
        whileAnotherThreadAllocated = counter.count() - beforeJoin;
    }

    // No counter lives on this thread now, so this allocation must leave no trace in the copied
    // results.
    std::free (keep (std::malloc (8)));
    EXPECT_EQ (counted, 1);
    EXPECT_EQ (whileAnotherThreadAllocated, 0);

    // nested: the inner one counts, the outer one again after it
    AllocationCounter outer;
    long inner = -1;
    {
        AllocationCounter nested;
        std::free (keep (std::malloc (8)));
        inner = nested.count();
    }
    std::free (keep (std::malloc (8)));
    // Read before the checks, because outer is still counting. The allocation inside the nested
    // scope went to nested alone, so this is 1, not 2.
    const long outerCounted = outer.count();
    EXPECT_EQ (inner, 1);
    EXPECT_EQ (outerCounted, 1);
}
