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
        sumTaps<true> (sum, count, tapAt);
    }

    /** sum = the taps' sum from silence: clearing the block, then addTaps. */
    template <typename TapAt>
    void writeTaps (float* sum, int32_t count, TapAt&& tapAt) const noexcept
    {
        sumTaps<false> (sum, count, tapAt);
    }

private:
    template <bool addToSum, typename TapAt>
    void sumTaps (float* sum, int32_t count, TapAt& tapAt) const noexcept
    {
        Float4 s0 {}, s1 {}, s2 {}, s3 {}, s4 {}, s5 {}, s6 {}, s7 {};

        if (addToSum)
        {
            s0 = FloatLanes::load (sum);
            s1 = FloatLanes::load (sum + 4);
            s2 = FloatLanes::load (sum + 8);
            s3 = FloatLanes::load (sum + 12);
            s4 = FloatLanes::load (sum + 16);
            s5 = FloatLanes::load (sum + 20);
            s6 = FloatLanes::load (sum + 24);
            s7 = FloatLanes::load (sum + 28);
        }

        const int32_t lastWholeRun = size - kBlockSize;               // the last start of a run that does not wrap
        const int32_t longest = lastWholeRun > 0 ? lastWholeRun : 0;   // delays are limited to this
        const int32_t newest = writeIndex + lastWholeRun;              // the start of readBlock (0)
        const int32_t m = mask;
        const float* const samples = buffer;
        float wrapped[kBlockSize];

        for (int32_t k = 0; k < count; ++k)
        {
            const Tap tap = tapAt (k);
            int32_t d = tap.delaySamples;

            if ((uint32_t) d > (uint32_t) longest)
                d = d < 0 ? 0 : longest;

            // the run in place, or copied where it wraps
            const int32_t r = (newest - d) & m;
            const float* p = r <= lastWholeRun ? samples + r : copyWrapped (wrapped, r);
            const float g = tap.gain;

            s0 = s0 + FloatLanes::load (p) * g;
            s1 = s1 + FloatLanes::load (p + 4) * g;
            s2 = s2 + FloatLanes::load (p + 8) * g;
            s3 = s3 + FloatLanes::load (p + 12) * g;
            s4 = s4 + FloatLanes::load (p + 16) * g;
            s5 = s5 + FloatLanes::load (p + 20) * g;
            s6 = s6 + FloatLanes::load (p + 24) * g;
            s7 = s7 + FloatLanes::load (p + 28) * g;
        }

        FloatLanes::store (sum, s0);
        FloatLanes::store (sum + 4, s1);
        FloatLanes::store (sum + 8, s2);
        FloatLanes::store (sum + 12, s3);
        FloatLanes::store (sum + 16, s4);
        FloatLanes::store (sum + 20, s5);
        FloatLanes::store (sum + 24, s6);
        FloatLanes::store (sum + 28, s7);
    }

    /** The 32 samples from circular index start on, copied into scratch. */
    __attribute__ ((noinline)) const float* copyWrapped (float* scratch, int32_t start) const noexcept
    {
        copyFromBuffer (scratch, start);
        return scratch;
    }
};
