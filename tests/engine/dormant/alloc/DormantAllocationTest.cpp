#include "engine/dormant/FftConvolver.h"
#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SmallReverb.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/SpringReverbChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <vector>

//==============================================================================
// The dormant modules allocate through the C heap (aligned buffers) as well as
// through operator new, so both are counted: operator new always, the C heap by
// replacing glibc's entry points (not under AddressSanitizer, which owns them: gcc
// says so with __SANITIZE_ADDRESS__, clang through __has_feature).
#if defined (__SANITIZE_ADDRESS__)
 #define SORVANE_UNDER_ASAN 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define SORVANE_UNDER_ASAN 1
 #endif
#endif

namespace
{
    std::atomic<bool> counting { false };
    std::atomic<long> allocationCount { 0 };

    void countOne() noexcept
    {
        if (counting.load (std::memory_order_relaxed))
            allocationCount.fetch_add (1, std::memory_order_relaxed);
    }
}

#if ! SORVANE_UNDER_ASAN
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)                  { countOne(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size)        { countOne(); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size)        { countOne(); return __libc_realloc (p, size); }
    void* memalign (size_t a, size_t size)      { countOne(); return __libc_memalign (a, size); }
    void* aligned_alloc (size_t a, size_t size) { countOne(); return __libc_memalign (a, size); }
    void free (void* p)                         { __libc_free (p); }

    int posix_memalign (void** out, size_t a, size_t size)
    {
        countOne();
        *out = __libc_memalign (a, size);
        return *out != nullptr ? 0 : 12;
    }
}
 #define SORVANE_COUNTS_C_HEAP 1
#endif

// These replacements take their memory from malloc and give it back with free, which
// is how they pair; once inlined, gcc cannot see that and warns about the pairing.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new (std::size_t size)
{
    countOne();

    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                                  { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept    { countOne(); return std::malloc (size > 0 ? size : 1); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept  { countOne(); return std::malloc (size > 0 ? size : 1); }
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }

#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif

namespace
{
    /** Counts the heap allocations made while it lives. */
    struct AllocationCounter
    {
        AllocationCounter()     { allocationCount.store (0); counting.store (true); }
        ~AllocationCounter()    { counting.store (false); }
        long count() const      { return allocationCount.load(); }
    };

    /** Runs numBlocks blocks of seeded noise; before block b, atBlock (b) may act. */
    long allocationsWhileProcessing (DspModule& module, int numBlocks, const std::function<void (int)>& atBlock = {})
    {
        std::mt19937 generator (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<AudioBlock> input ((size_t) numBlocks * 2);

        for (auto& block : input)
            for (auto& s : block.samples)
                s = noise (generator);

        AudioBlock outputs[2];
        AllocationCounter counter;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (atBlock)
                atBlock (b);

            module.process (outputs, input.data() + 2 * b, 0);
        }

        return counter.count();
    }
}

TEST (DormantAllocation, TheCounterSeesBothHeaps)
{
    AllocationCounter counter;
    auto vector = std::make_unique<std::vector<int>> (100);
    AlignedFloatArray aligned = allocateZeroedFloats (64);
   #if SORVANE_COUNTS_C_HEAP
    EXPECT_GE (counter.count(), 3);
   #else
    EXPECT_GE (counter.count(), 2);
   #endif
}

TEST (DormantAllocation, ProcessingAllocatesNothing)
{
    for (float rate : { 44100.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);

        ReverbChannel channel;
        channel.prepare (rate, 2, 2);
        channel.setParameter (ReverbChannel::gateSwitch, 1.0f, 0);
        channel.setParameter (ReverbChannel::levelOpt, 50.0f, 0);
        channel.setParameter (ReverbChannel::decayOpt, 50.0f, 0);
        EXPECT_EQ (allocationsWhileProcessing (channel, 2000, [&] (int b)
        {
            // algorithm switches and EQ changes while audio runs
            if (b % 400 == 0)  channel.selectAlgorithm ((b / 400) % 4);
            if (b % 100 == 50) channel.setParameter (ReverbChannel::eqBand1Gain, (float) (b % 18), 0);
        }), 0);

        SpringReverb spring;
        spring.prepare (rate, 2, 2);
        EXPECT_EQ (allocationsWhileProcessing (spring, 1500, [&] (int b)
        {
            // reloads (resampling and transforming the responses) allocate nothing either
            if (b == 100)  spring.setParameter (SpringReverb::modelRow, 2.0f, 0);
            if (b == 700)  spring.setParameter (SpringReverb::tensionRow, 1.2f, 0);
            if (b == 900)  spring.setParameter (SpringReverb::boingyRow, 90.0f, 0);
        }), 0);

        SpringReverbChannel springChannel;
        springChannel.prepare (rate, 2, 2);
        springChannel.setParameter (SpringReverbChannel::eqSwitch, 1.0f, 0);
        EXPECT_EQ (allocationsWhileProcessing (springChannel, 600), 0);

        SmallReverb small;
        small.prepare (rate, 2, 2);
        EXPECT_EQ (allocationsWhileProcessing (small, 600, [&] (int b)
        {
            if (b == 300)  small.setParameter (SmallReverb::sizeRow, 90.0f, 0);
        }), 0);
    }
}
