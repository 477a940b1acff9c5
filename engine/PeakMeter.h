#pragma once

#include <atomic>

/** The largest absolute sample seen since the meter was last read. The audio
    thread raises it (with blockPeak of each block), the message thread reads and
    clears it in one atomic exchange, so no peak is lost between the two. */
struct PeakMeter
{
    std::atomic<float> level { 0.0f };

    /** Raises the level to peak when peak is larger. Audio thread, lock-free. */
    void raise (float peak) noexcept
    {
        float old = level.load (std::memory_order_relaxed);

        while (peak > old && ! level.compare_exchange_weak (old, peak, std::memory_order_relaxed))
        {}
    }

    /** Returns the level and clears it. Any thread. */
    float readAndClear() noexcept   { return level.exchange (0.0f, std::memory_order_relaxed); }

    /** Returns the level without clearing it. */
    float get() const noexcept      { return level.load (std::memory_order_relaxed); }

    void clear() noexcept           { level.store (0.0f, std::memory_order_relaxed); }
};
