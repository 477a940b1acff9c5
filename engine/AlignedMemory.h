#pragma once

#include <cstddef>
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
