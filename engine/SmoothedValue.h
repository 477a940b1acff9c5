#pragma once

#include <atomic>
#include <cmath>

/** A gain that glides to its target once per block: each next() moves 8 % of the
    remaining distance, snapping to exactly 0 once the value is within 1e-6 of it.

    The target is written by the control thread and read by the audio thread (a
    relaxed atomic); current belongs to the audio thread.
*/
struct SmoothedValue
{
    float current = 0.0f;
    std::atomic<float> target { 0.0f };

    SmoothedValue() noexcept = default;
    SmoothedValue (float currentValue, float targetValue) noexcept
        : current (currentValue), target (targetValue) {}

    /** Sets the value the glide heads for. Any thread. */
    void setTarget (float newTarget) noexcept       { target.store (newTarget, std::memory_order_relaxed); }

    float getTarget() const noexcept                { return target.load (std::memory_order_relaxed); }

    /** Sets both current and target, so the value jumps. Not while the audio thread runs the owner. */
    void setCurrentAndTarget (float value) noexcept
    {
        current = value;
        setTarget (value);
    }

    /** Advances one block and returns the new current value. Audio thread. */
    float next() noexcept
    {
        current = current + (getTarget() - current) * 0.08f;

        if (std::fabs (current) < 1.0e-6f)
            current = 0.0f;

        return current;
    }
};
