#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/** Allocates byteCount bytes at an address that is a multiple of alignment (a power
    of two) from the C heap, or returns null when the request fails or alignment is
    not a power of two. Construction time only; release with alignedFree. */
void* alignedMalloc (size_t byteCount, size_t alignment) noexcept;

/** Releases memory from alignedMalloc; null is ignored. */
void alignedFree (void* address) noexcept;

/** Deleter that hands memory back to alignedFree. */
struct AlignedFreeDeleter
{
    void operator() (void* address) const noexcept  { alignedFree (address); }
};

/** An owning pointer to an aligned float array. */
using AlignedFloatArray = std::unique_ptr<float[], AlignedFreeDeleter>;

/** Allocates count floats, 16-byte aligned and zeroed; null when the heap refuses.
    Construction time only. */
AlignedFloatArray allocateZeroedFloats (size_t count) noexcept;

/** A heap that refuses, for tests: while one lives, the alignedMalloc requests made on
    its thread are numbered from 0 and the one numbered `refusedRequest` fails, as a heap
    out of memory fails it (a negative number refuses none and only counts). Only tests
    make one; construction time only. */
class ScopedAlignedAllocationRefusal
{
public:
    explicit ScopedAlignedAllocationRefusal (int64_t refusedRequest = -1) noexcept;
    ~ScopedAlignedAllocationRefusal();

    ScopedAlignedAllocationRefusal (const ScopedAlignedAllocationRefusal&) = delete;
    ScopedAlignedAllocationRefusal& operator= (const ScopedAlignedAllocationRefusal&) = delete;

    /** The requests made so far, the refused one included. */
    int64_t getNumRequests() const noexcept     { return requests; }

    /** True when the request is the refused one; counts it. */
    bool refuses() noexcept                     { return requests++ == refused; }

private:
    const int64_t refused;
    int64_t requests = 0;
    ScopedAlignedAllocationRefusal* previous;
};
