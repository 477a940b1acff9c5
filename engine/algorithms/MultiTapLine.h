#pragma once

#include "engine/DelayLine.h"
#include "engine/algorithms/FloatLanes.h"

#include <cstdint>

/*  The one multi-tap read of the engine: blocks of 32 samples, each times a gain,
    summed in one pass with the 32 sums kept in registers across all the blocks
    (instead of each block being added to a sum in memory). The blocks are tap
    runs of delay lines (DelayLine::RunReader) or any other blocks. Audio thread.
*/
namespace MultiTap
{
    /** What a sum starts from. */
    enum class Start
    {
        sum,        // the block it is written to: sum[i] + run 0 ... (one readAddScaled per run)
        silence,    // zero: 0 + run 0 ... (a cleared block, then one readAddScaled per run)
        firstRun    // run 0 x gain 0 itself: a scaled copy of run 0, then one addScaledBlock per further run
    };

    /** One block of a sum and its gain. */
    struct Run
    {
        const float* samples;
        float gain;
    };

    /** sum = (start) + runAt (0) + ... + runAt (count - 1), added in that order, where
        runAt (k, scratch) returns run k: its samples may be made in scratch (a block,
        read before the next run is asked for) and may be the sum's own block. With
        Start::firstRun, count is at least 1. */
    template <Start start, typename RunAt>
    inline void sumRuns (float* sum, int32_t count, RunAt&& runAt) noexcept
    {
        float scratch[kBlockSize];
        Float4 s0 {}, s1 {}, s2 {}, s3 {}, s4 {}, s5 {}, s6 {}, s7 {};
        int32_t k = 0;

        if (start == Start::sum)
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
        else if (start == Start::firstRun)
        {
            const Run run = runAt (0, scratch);
            const float* p = run.samples;
            const float g = run.gain;

            s0 = FloatLanes::load (p) * g;
            s1 = FloatLanes::load (p + 4) * g;
            s2 = FloatLanes::load (p + 8) * g;
            s3 = FloatLanes::load (p + 12) * g;
            s4 = FloatLanes::load (p + 16) * g;
            s5 = FloatLanes::load (p + 20) * g;
            s6 = FloatLanes::load (p + 24) * g;
            s7 = FloatLanes::load (p + 28) * g;
            k = 1;
        }

        for (; k < count; ++k)
        {
            const Run run = runAt (k, scratch);
            const float* p = run.samples;
            const float g = run.gain;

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
}

/** A delay line read by many taps at once (MultiTap::sumRuns over its runs). Audio
    thread (or the owner while audio does not run); only construction allocates.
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
        sumTaps<MultiTap::Start::sum> (sum, count, tapAt);
    }

    /** sum = the taps' sum from silence: clearing the block, then addTaps. */
    template <typename TapAt>
    void writeTaps (float* sum, int32_t count, TapAt&& tapAt) const noexcept
    {
        sumTaps<MultiTap::Start::silence> (sum, count, tapAt);
    }

private:
    template <MultiTap::Start start, typename TapAt>
    void sumTaps (float* sum, int32_t count, TapAt& tapAt) const noexcept
    {
        const RunReader reader (*this);

        MultiTap::sumRuns<start> (sum, count, [&] (int32_t k, float* scratch)
        {
            const Tap tap = tapAt (k);
            return MultiTap::Run { reader.run (tap.delaySamples, scratch), tap.gain };
        });
    }
};
