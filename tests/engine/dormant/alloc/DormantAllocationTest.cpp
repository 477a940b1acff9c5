/*
 * Checks that four dormant effects make no heap allocation while they process audio, even when
 * parameters or the algorithm change between blocks. A helper feeds seeded noise through a module
 * and returns what an AllocationCounter gathered during the run. Each module is prepared and
 * configured before the helper is called, so allocations made there stay outside the count. A
 * separate test shows that the counter does register heap use, without which a zero would prove
 * little.
 */
#include "engine/dormant/FftConvolver.h"
#include "engine/dormant/ReverbChannel.h"
#include "engine/dormant/SmallReverb.h"
#include "engine/dormant/SpringReverb.h"
#include "engine/dormant/SpringReverbChannel.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

//==============================================================================
namespace
{
    /** Runs numBlocks blocks of seeded noise; before block b, atBlock (b) may act. */
    long allocationsWhileProcessing (DspModule& module, int numBlocks, const std::function<void (int)>& atBlock = {})
    {
        std::mt19937 generator (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<AudioBlock> input ((size_t) numBlocks * 2);

        for (auto& block : input)
            for (auto& s : block.samples)
                s = noise (generator);

        AudioBlock outputs[2];
        // Created only after the noise and output blocks exist, so their own storage is not
        // counted. The atBlock calls do fall inside the count.
        AllocationCounter counter;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (atBlock)
                atBlock (b);

            // Each step takes two neighbouring input blocks: b = 3 starts at input[6] and also
            // covers input[7].
            module.process (outputs, input.data() + 2 * b, 0);
        }

        return counter.count();
    }
}

TEST (DormantAllocation, TheCounterSeesBothHeaps)
{
    AllocationCounter counter;
    auto vector = std::make_unique<std::vector<int>> (100);
    AlignedFloatArray aligned = allocateZeroedFloats (64);
    // At least three: the vector object, its storage for 100 ints, and the aligned float array.
    EXPECT_GE (counter.count(), 3);
}

TEST (DormantAllocation, ProcessingAllocatesNothing)
{
    for (float rate : { 44100.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (rate);

        ReverbChannel channel;
        channel.prepare (rate, 2, 2);
        channel.setParameter (ReverbChannel::gateSwitch, 1.0f, 0);
        channel.setParameter (ReverbChannel::levelOpt, 50.0f, 0);
        channel.setParameter (ReverbChannel::decayOpt, 50.0f, 0);
        // Over 2000 blocks the algorithm goes 0, 1, 2, 3 at blocks 0, 400, 800 and 1200, then back
        // to 0 at 1600.
        EXPECT_EQ (allocationsWhileProcessing (channel, 2000, [&] (int b)
        {
            // algorithm switches and EQ changes while audio runs
            if (b % 400 == 0)  channel.selectAlgorithm ((b / 400) % 4);
            if (b % 100 == 50) channel.setParameter (ReverbChannel::eqBand1Gain, (float) (b % 18), 0);
        }), 0);

        SpringReverb spring;
        spring.prepare (rate, 2, 2);
        EXPECT_EQ (allocationsWhileProcessing (spring, 1500, [&] (int b)
        {
            // reloads (resampling and transforming the responses) allocate nothing either
            if (b == 100)  spring.setParameter (SpringReverb::modelRow, 2.0f, 0);
            if (b == 700)  spring.setParameter (SpringReverb::tensionRow, 1.2f, 0);
            if (b == 900)  spring.setParameter (SpringReverb::boingyRow, 90.0f, 0);
        }), 0);

        SpringReverbChannel springChannel;
        springChannel.prepare (rate, 2, 2);
        springChannel.setParameter (SpringReverbChannel::eqSwitch, 1.0f, 0);
        EXPECT_EQ (allocationsWhileProcessing (springChannel, 600), 0);

        SmallReverb small;
        small.prepare (rate, 2, 2);
        EXPECT_EQ (allocationsWhileProcessing (small, 600, [&] (int b)
        {
            if (b == 300)  small.setParameter (SmallReverb::sizeRow, 90.0f, 0);
        }), 0);
    }
}
