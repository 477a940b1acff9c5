#pragma once

#include "engine/DelayLine.h"
#include "engine/algorithms/FloatLanes.h"

#include <cstdint>

/** A delay line read by many taps at once: the sums of a block stay in registers
    across the taps instead of being loaded and stored for each one. Audio thread
    (or the owner while audio does not run); only construction allocates.
*/
class MultiTapLine : public DelayLine
{
public:
    using DelayLine::DelayLine;

    struct Tap
    {
        int32_t delaySamples;
        float gain;
    };

    /** sum[i] += gain x sample i of readBlock (delaySamples) for the taps
        tapAt (0) .. tapAt (count - 1), added in that order: the result of
        readAddScaled tap by tap. Call after writeBlock. */
    template <typename TapAt>
    void addTaps (float* sum, int32_t count, TapAt&& tapAt) const noexcept
    {
        constexpr int32_t numVectors = kBlockSize / 4;
        Float4 sums[numVectors];

        for (int32_t v = 0; v < numVectors; ++v)
            sums[v] = FloatLanes::load (sum + 4 * v);

        for (int32_t k = 0; k < count; ++k)
        {
            const Tap tap = tapAt (k);
            int32_t d = tap.delaySamples < size - kBlockSize ? tap.delaySamples : size - kBlockSize;

            if (d < 0)
                d = 0;

            // the run in place, or copied where it wraps
            const int32_t r = (writeIndex + size - (d + kBlockSize)) & mask;
            const float* source = buffer + r;
            float wrapped[kBlockSize];

            if (size - r < kBlockSize)
            {
                copyFromBuffer (wrapped, r);
                source = wrapped;
            }

            for (int32_t v = 0; v < numVectors; ++v)
                sums[v] = sums[v] + FloatLanes::load (source + 4 * v) * tap.gain;
        }

        for (int32_t v = 0; v < numVectors; ++v)
            FloatLanes::store (sum + 4 * v, sums[v]);
    }
};
