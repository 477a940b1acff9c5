#include "engine/AlgorithmMemory.h"

#include "engine/DelayLine.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <algorithm>

namespace
{
    constexpr int32_t kFloatsPerCacheLine = 16;
    constexpr int32_t kBytesPerCacheLine = 64;
    // A line's first blocks after a reset read up to its length behind the write index
    // (interpolated and modulated reads a little beyond) and write just ahead of it.
    constexpr int32_t kWarmMarginSamples = 2 * kBlockSize;
    constexpr int32_t kWarmAheadSamples = 4 * kBlockSize;
    // The windows go in rounds, a quarter of every line each, so that no line is
    // left wholly cold when the midpoint comes earlier than counted.
    constexpr int32_t kWarmRounds = 4;
    // Cache lines prefetched again at a line's read and write positions.
    constexpr int32_t kWarmPositionLines = 6;

    inline void prefetch (const void* address) noexcept
    {
       #if defined (__GNUC__) || defined (__clang__)
        __builtin_prefetch (address, 0, 3);
       #else
        (void) address;
       #endif
    }

    /** The circular stretch of a line that its first blocks after the midpoint can
        reach, and where it writes then: start (masked) and count (at most the size)
        in samples. */
    struct LineWindow
    {
        int32_t start, count, write;
    };

    LineWindow windowOf (const DelayLine& line) noexcept
    {
        // (a reset keeps the write index where it stands)
        const int64_t size = line.getSize();
        const int64_t length = line.getLength();
        const int64_t write = line.getWriteIndex();
        const int64_t count = std::min (size, length + kWarmMarginSamples + kWarmAheadSamples);
        return { (int32_t) ((write - length - kWarmMarginSamples) & (size - 1)), (int32_t) count, (int32_t) write };
    }

    int32_t cacheLinesOf (int64_t samples) noexcept
    {
        return (int32_t) ((samples + kFloatsPerCacheLine - 1) / kFloatsPerCacheLine);
    }

    int32_t objectCacheLines (const AlgorithmMemory& memory) noexcept
    {
        return (int32_t) ((memory.objectBytes + kBytesPerCacheLine - 1) / kBytesPerCacheLine);
    }

    /** Cache lines [first, end) of part `round` of a run of `count` cache lines. */
    void roundPart (int32_t count, int32_t round, int32_t& first, int32_t& end) noexcept
    {
        first = (int32_t) ((int64_t) count * round / kWarmRounds);
        end = (int32_t) ((int64_t) count * (round + 1) / kWarmRounds);
    }
}

//==============================================================================
void AlgorithmMemory::clearAheadStep (int32_t budgetSamples) noexcept
{
    while (budgetSamples > 0 && nextLine < lines.size())
    {
        DelayLine& line = *lines[nextLine];
        budgetSamples -= line.clearAhead (budgetSamples);

        if (line.isClearedAhead())
            ++nextLine;
    }

    stale = nextLine < lines.size();
}

bool AlgorithmMemory::isClearedAhead() const noexcept
{
    return std::all_of (lines.begin(), lines.end(), [] (const DelayLine* line) { return line->isClearedAhead(); });
}

void AlgorithmMemory::prefetchObject() const noexcept
{
    for (size_t offset = 0; offset < objectBytes; offset += kBytesPerCacheLine)
        prefetch (static_cast<const char*> (object) + offset);
}

//==============================================================================
void CacheWarming::begin (const AlgorithmMemory& newMemory) noexcept
{
    *this = CacheWarming();
    memory = &newMemory;
    phase = windows;

    for (const DelayLine* l : newMemory.lines)
        remaining += cacheLinesOf (windowOf (*l).count) + kWarmPositionLines;

    remaining += objectCacheLines (newMemory);
}

void CacheWarming::step (const ResizeFade& crossfade, const AlgorithmMemory* selected) noexcept
{
    // A switch given up for another (or back to the algorithm heard), or a midpoint
    // come earlier than counted, ends the pass.
    if (crossfade.getState() != ResizeFade::fadingOut || selected != memory)
    {
        phase = done;
        return;
    }

    // As late as the fade allows, so that little is evicted again before the midpoint:
    // nothing until the blocks left (this one and those before the midpoint) at the
    // full rate just hold what remains.
    const float fadeStep = crossfade.getStep();
    const float stepsLeft = fadeStep > 0.0f ? std::min (crossfade.getGain() / fadeStep, 1.0e6f) : 0.0f;
    const auto blocksLeft = 1 + (int64_t) stepsLeft;
    auto budget = (int32_t) std::clamp ((int64_t) remaining - (blocksLeft - 1) * cacheLinesPerBlock,
                                        (int64_t) 0, (int64_t) cacheLinesPerBlock);

    while (budget > 0 && prefetchNext (budget))
    {
    }
}

bool CacheWarming::prefetchNext (int32_t& budget) noexcept
{
    // Prefetches what it can of the present part within the budget; false once done.
    const auto& lines = memory->lines;

    if (phase == object)
    {
        const auto* base = static_cast<const char*> (memory->object);
        const int32_t count = objectCacheLines (*memory);

        for (; budget > 0 && offset < count; --budget, --remaining)
            prefetch (base + (size_t) offset++ * kBytesPerCacheLine);

        if (offset >= count)
            phase = done;

        return phase != done;
    }

    if (line >= lines.size())
    {
        line = 0;
        offset = 0;

        if (phase == windows && ++round < kWarmRounds)
            return true;

        ++phase;
        return true;
    }

    const DelayLine& l = *lines[line];
    const float* buffer = l.getBuffer();
    const int32_t mask = l.getSize() - 1;
    const LineWindow window = windowOf (l);
    int32_t first = 0, end = kWarmPositionLines;

    if (phase == windows)
    {
        roundPart (cacheLinesOf (window.count), round, first, end);

        for (; budget > 0 && first + offset < end; --budget, --remaining)
            prefetch (buffer + ((window.start + (first + offset++) * kFloatsPerCacheLine) & mask));
    }
    else
    {
        // the block read at the length behind the write index, and the writes ahead of it
        const int32_t read = window.write - l.getLength() - kBlockSize;

        for (; budget > 0 && offset < end; --budget, --remaining)
        {
            const int32_t k = offset++;
            const int32_t at = k < end / 2 ? read + k * kFloatsPerCacheLine : window.write + (k - end / 2) * kFloatsPerCacheLine;
            prefetch (buffer + (at & mask));
        }
    }

    if (first + offset >= end)
    {
        ++line;
        offset = 0;
    }

    return true;
}
