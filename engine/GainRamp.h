#pragma once

#include "engine/AudioBlock.h"

/** A per-sample gain ramp over one block: each rampTo fills the block with a
    straight line from the previous call's end value towards the target. Audio thread. */
struct GainRamp
{
    float currentGain = 0.0f;
    AudioBlock block;

    /** Fills the block with the ramp to target and returns it. */
    const AudioBlock& rampTo (float target) noexcept
    {
        const float step = (target - currentGain) / (float) kBlockSize;

        // each value is the previous one plus the step (in groups of four, so the
        // loop's own bookkeeping runs once per group)
        for (int i = 0; i < kBlockSize; i += 4)
            for (int j = 0; j < 4; ++j)
            {
                block.samples[i + j] = currentGain;
                currentGain = currentGain + step;
            }

        return block;
    }

    /** Starts the next ramp from silence. */
    void reset() noexcept   { currentGain = 0.0f; }
};
