#include "engine/AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    // The heap address is kept in the 8 bytes just below the aligned address.
    constexpr size_t headerBytes = 8;

    // The refusal a test has made on this thread, if any.
    thread_local ScopedAlignedAllocationRefusal* activeRefusal = nullptr;
}

ScopedAlignedAllocationRefusal::ScopedAlignedAllocationRefusal (int64_t refusedRequest) noexcept
    : refused (refusedRequest), previous (activeRefusal)
{
    activeRefusal = this;
}

ScopedAlignedAllocationRefusal::~ScopedAlignedAllocationRefusal()
{
    activeRefusal = previous;
}

void* alignedMalloc (size_t byteCount, size_t alignment) noexcept
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;

    if (byteCount > SIZE_MAX - alignment - headerBytes)
        return nullptr;

    if (activeRefusal != nullptr && activeRefusal->refuses())
        return nullptr;

    void* heap = std::malloc (byteCount + alignment + headerBytes);

    if (heap == nullptr)
        return nullptr;

    // r = p + alignment - (p mod alignment) lies strictly above p = heap + 8 even
    // when p is already aligned, so the header always fits below r.
    const uintptr_t p = (uintptr_t) heap + headerBytes;
    const uintptr_t r = p + alignment - (p & (alignment - 1));

    std::memcpy ((void*) (r - headerBytes), &heap, sizeof (heap));
    return (void*) r;
}

void alignedFree (void* address) noexcept
{
    if (address == nullptr)
        return;

    void* heap = nullptr;
    std::memcpy (&heap, (const char*) address - headerBytes, sizeof (heap));
    std::free (heap);
}

AlignedFloatArray allocateZeroedFloats (size_t count) noexcept
{
    if (count > SIZE_MAX / sizeof (float))
        return AlignedFloatArray();

    auto* memory = static_cast<float*> (alignedMalloc (count * sizeof (float), 16));

    if (memory != nullptr)
        std::memset (memory, 0, count * sizeof (float));

    return AlignedFloatArray (memory);
}
