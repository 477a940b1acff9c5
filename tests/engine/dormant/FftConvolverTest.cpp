/*
 * Holds a partitioned FFT convolver against plain convolution in double precision, and pins the
 * layout it builds: partition sizes, counts, start offsets and the products made in each
 * sub-block. The audio tests share one path: configure from a layout and a block size, load a
 * response with setImpulse, then let run feed the input block by block and compare the output with
 * directConvolution, a shifted input or a second convolver. Seeds are fixed. The remaining checks
 * cover reset, a response changed in mid-run, and refused configurations, after which process must
 * write silence.
 */
#include "engine/dormant/FftConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
    // The number of factors is also the number of stages asked for. Each later stage's partition
    // is the one before it times a factor: { 4, 4, 2 } at block 32 gives partitions of 32, 128 and
    // 512.
    struct Layout
    {
        int32_t length;
        std::vector<int32_t> factors;
    };

    // the four layouts the impulse-response convolver uses
    const Layout responseLayouts[] = {
        { 1024, { 4, 2 } }, { 2048, { 4, 4 } }, { 4096, { 4, 4, 2 } }, { 8192, { 4, 4, 4 } }
    };

    // The first partition is set equal to the block, so stage 0 adds no delay and the output lines
    // up with the input sample for sample. A length of 0 takes the layout's own; a shorter one
    // ends the response early, possibly inside a partition.
    bool configure (FftConvolver& convolver, const Layout& layout, int32_t blockSize, int32_t length = 0)
    {
        return convolver.configure (blockSize, (int32_t) layout.factors.size(), layout.factors.data(),
                                    length > 0 ? length : layout.length, blockSize);
    }

    std::vector<float> seededNoise (size_t n, unsigned seed, float amplitude = 1.0f)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> x (n);

        for (auto& s : x)
            s = dist (generator);

        return x;
    }

    /** Runs the input through block by block; before block b, atBlock (b) may act. */
    std::vector<float> run (FftConvolver& convolver, const std::vector<float>& input,
                            const std::function<void (int)>& atBlock = {})
    {
        // Only whole blocks are processed. Samples after the last whole block stay 0 in the
        // output, so inputs to be compared over their full length must be a multiple of the block
        // size.
        const auto b = (size_t) convolver.getBlockSize();
        std::vector<float> out (input.size(), 0.0f);

        for (size_t start = 0; start + b <= input.size(); start += b)
        {
            // An empty std::function throws when called, hence the test. The call comes before
            // process, so a response set at block b is there for block b itself.
            if (atBlock)
                atBlock ((int) (start / b));

            convolver.process (out.data() + start, input.data() + start);
        }

        return out;
    }

    /** y[n] = sum over m of x[m] h(m)[n - m], in double: the response may depend on the input sample. */
    std::vector<double> directConvolution (const std::vector<float>& x, size_t responseLength,
                                           const std::function<const std::vector<float>& (size_t m, size_t k)>& h)
    {
        // The result is cut to the input's length, so the tail after the last input sample is not
        // computed. Zero input samples skip their whole inner loop, which is what makes sparse
        // input cheap. h is asked again for each pair of m and k, so one input sample may meet two
        // responses.
        std::vector<double> y (x.size(), 0.0);

        for (size_t m = 0; m < x.size(); ++m)
            if (x[m] != 0.0f)
                for (size_t k = 0; k < responseLength && m + k < x.size(); ++k)
                    y[m + k] += (double) x[m] * (double) h (m, k)[k];

        return y;
    }

    // The length of actual sets the range, so expected must be at least as long.
    double worstError (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double worst = 0.0;

        for (size_t i = 0; i < actual.size(); ++i)
            worst = std::max (worst, std::fabs ((double) actual[i] - expected[i]));

        return worst;
    }
}

TEST (FftConvolver, LayoutsAndSchedulesAtBlocks32And16)
{
    struct Expected
    {
        int32_t blockSize, length;
        std::vector<int32_t> partitionSizes, partitionCounts, starts;
    };

    // The counts times the sizes must add up to the length: for 8192 at block 32, 8 * 32 + 6 * 128
    // + 14 * 512 = 256 + 768 + 7168 = 8192. Each stage after the first starts at twice its
    // partition size (256 = 2 * 128, 1024 = 2 * 512), as its output comes two partitions late.
    const Expected table[] = {
        { 32, 1024, { 32, 128 },      { 8, 6 },     { 0, 256 } },
        { 32, 2048, { 32, 128 },      { 8, 14 },    { 0, 256 } },
        { 32, 4096, { 32, 128, 512 }, { 8, 6, 6 },  { 0, 256, 1024 } },
        { 32, 8192, { 32, 128, 512 }, { 8, 6, 14 }, { 0, 256, 1024 } },
        // at block 16 every size and offset halves and the length stays
        { 16, 1024, { 16, 64 },       { 8, 14 },    { 0, 128 } },
        { 16, 2048, { 16, 64 },       { 8, 30 },    { 0, 128 } },
        { 16, 4096, { 16, 64, 256 },  { 8, 6, 14 }, { 0, 128, 512 } },
        { 16, 8192, { 16, 64, 256 },  { 8, 6, 30 }, { 0, 128, 512 } },
    };

    for (const auto& e : table)
    {
        SCOPED_TRACE ("block " + std::to_string (e.blockSize) + ", length " + std::to_string (e.length));
        // The iterator is dereferenced directly, so a row added to the table needs a length that
        // responseLayouts has.
        const auto& layout = *std::find_if (std::begin (responseLayouts), std::end (responseLayouts),
                                            [&] (const Layout& l) { return l.length == e.length; });
        FftConvolver convolver;
        ASSERT_TRUE (configure (convolver, layout, e.blockSize));
        ASSERT_EQ (convolver.getNumStages(), (int32_t) e.partitionSizes.size());

        for (int32_t s = 0; s < convolver.getNumStages(); ++s)
        {
            EXPECT_EQ (convolver.getPartitionSize (s), e.partitionSizes[(size_t) s]);
            const auto* stage = convolver.getStage (s);
            ASSERT_NE (stage, nullptr);
            EXPECT_EQ (stage->getPartitionCount(), e.partitionCounts[(size_t) s]);
            EXPECT_EQ (convolver.getStartOffset (s), e.starts[(size_t) s]);

            // every period computes each partition's product exactly once
            int32_t sum = 0;

            for (int32_t i = 0; i < stage->getSubBlocksPerPartition(); ++i)
                sum += stage->getScheduledProducts (i);

            EXPECT_EQ (sum, stage->getPartitionCount());
        }
    }

    // A first partition longer than the block has a latency of its own (two partitions),
    // so stage 0 holds 2 (f[0] - 1) partitions: stage 1 then starts where its latency,
    // less stage 0's, places it.
    struct LongerFirst
    {
        int32_t firstPartition, blockSize, length;
        std::vector<int32_t> factors, partitionSizes, partitionCounts, starts;
    };

    // First row: stage 0 is 2 * 64 = 128 samples late and stage 1 is 2 * 256 = 512 late, so stage
    // 1 starts at 512 - 128 = 384, which is 6 partitions of 64. The remaining 2048 - 384 = 1664
    // samples fill 6.5 partitions of 256, rounded up to 7.
    const LongerFirst longerFirst[] = {
        { 64, 32, 2048,  { 4, 4 },    { 64, 256 },       { 6, 7 },    { 0, 384 } },
        { 64, 16, 4096,  { 4, 4, 2 }, { 64, 256, 1024 }, { 6, 6, 3 }, { 0, 384, 1920 } },
        { 128, 32, 8192, { 2, 4, 4 }, { 128, 256, 1024 }, { 2, 6, 7 }, { 0, 256, 1792 } },
    };

    for (const auto& e : longerFirst)
    {
        SCOPED_TRACE ("first " + std::to_string (e.firstPartition) + ", block " + std::to_string (e.blockSize)
                      + ", length " + std::to_string (e.length));
        FftConvolver convolver;
        ASSERT_TRUE (convolver.configure (e.firstPartition, (int32_t) e.factors.size(), e.factors.data(),
                                          e.length, e.blockSize));
        ASSERT_EQ (convolver.getNumStages(), (int32_t) e.partitionSizes.size());

        for (int32_t s = 0; s < convolver.getNumStages(); ++s)
        {
            EXPECT_EQ (convolver.getPartitionSize (s), e.partitionSizes[(size_t) s]);
            EXPECT_EQ (convolver.getStage (s)->getPartitionCount(), e.partitionCounts[(size_t) s]);
            EXPECT_EQ (convolver.getStartOffset (s), e.starts[(size_t) s]);
        }
    }

    // The exact spread of the work for the longest layout. Stage 1 shares 6 products among 4
    // sub-blocks as 1, 2, 1, 2. Stage 2 has 14 products for 16 sub-blocks, so its first and last
    // sub-block make none.
    FftConvolver convolver;
    ASSERT_TRUE (configure (convolver, responseLayouts[3], 32));
    const auto* stage1 = convolver.getStage (1);
    const auto* stage2 = convolver.getStage (2);
    ASSERT_EQ (stage1->getSubBlocksPerPartition(), 4);
    EXPECT_EQ (stage1->getScheduledProducts (0), 1);
    EXPECT_EQ (stage1->getScheduledProducts (1), 2);
    EXPECT_EQ (stage1->getScheduledProducts (2), 1);
    EXPECT_EQ (stage1->getScheduledProducts (3), 2);
    ASSERT_EQ (stage2->getSubBlocksPerPartition(), 16);

    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ (stage2->getScheduledProducts (i), i == 0 || i == 15 ? 0 : 1) << i;
}

TEST (FftConvolver, EqualsDirectConvolutionWithNoDelay)
{
    struct Case
    {
        int layoutIndex;
        int32_t length;     // 0: the layout's own; others end inside a partition
    };

    // The shortened lengths leave the last partition partly filled. At block 32, 1000 leaves 744
    // samples for stage 1, which is 5 full partitions of 128 and 104 samples in a sixth; 7000
    // leaves 5976 for stage 2, which is 11 full partitions of 512 and 344 samples in a twelfth.
    const Case cases[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 0, 1000 }, { 3, 7000 }, { 3, 8100 } };

    for (int32_t blockSize : { 32, 16 })
    {
        for (const auto& c : cases)
        {
            const auto& layout = responseLayouts[c.layoutIndex];
            const int32_t length = c.length > 0 ? c.length : layout.length;
            // Length and block size enter the seed, so the cases do not share one noise; the trace
            // prints it to make a failure repeatable.
            const unsigned seed = 11u + (unsigned) (length + blockSize);
            SCOPED_TRACE ("block " + std::to_string (blockSize) + ", length " + std::to_string (length)
                          + ", seed " + std::to_string (seed));

            FftConvolver convolver;
            ASSERT_TRUE (configure (convolver, layout, blockSize, length));

            // a decaying response, so the error scale is that of real responses
            auto response = seededNoise ((size_t) length, seed);

            // The envelope falls from 1 to about 0.05 (e to the -3) at the end of the response,
            // whatever its length.
            for (size_t k = 0; k < response.size(); ++k)
                response[k] *= std::exp (-3.0f * (float) k / (float) length);

            convolver.setImpulse (response.data());

            // Rounded down to a multiple of 32, which both block sizes divide, because run leaves
            // a partial block at 0: 1000 + 4096 = 5096 becomes 5088. The input outlasts the
            // response by about 4096 samples, so the last partition is heard too.
            auto input = seededNoise ((size_t) (length + 4096) / 32 * 32, seed + 1, 0.5f);
            const auto out = run (convolver, input);
            // The lambda must name its reference return type. Without it each call would return a
            // copy, and the reference std::function hands on would point to a destroyed temporary.
            const auto expected = directConvolution (input, response.size(),
                                                     [&] (size_t, size_t) -> const std::vector<float>& { return response; });
            EXPECT_LT (worstError (out, expected), 2.0e-4);
        }
    }
}

TEST (FftConvolver, AUnitImpulseResponsePassesTheInputUnchanged)
{
    for (int32_t blockSize : { 32, 16 })
    {
        for (const auto& layout : responseLayouts)
        {
            FftConvolver convolver;
            ASSERT_TRUE (configure (convolver, layout, blockSize));
            // Only the first partition of stage 0 holds anything but zeros. The later stages still
            // run on the input and may add no more than rounding error.
            std::vector<float> response ((size_t) layout.length, 0.0f);
            response[0] = 1.0f;
            convolver.setImpulse (response.data());

            const auto input = seededNoise (4096, 3);
            const auto out = run (convolver, input);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (out[i], input[i], 1.0e-5f) << "length " << layout.length << ", sample " << i;
        }
    }
}

TEST (FftConvolver, AnImpulseAt256IsDelayedExactlyThroughTheSecondStage)
{
    FftConvolver convolver;
    ASSERT_TRUE (configure (convolver, responseLayouts[0], 32));
    ASSERT_EQ (convolver.getStartOffset (1), 256);

    // Stage 0 covers response samples 0 to 255, so 256 is the first sample of stage 1. A wrong
    // start offset or latency in that stage would shift the output against the input.
    std::vector<float> response (1024, 0.0f);
    response[256] = 1.0f;
    convolver.setImpulse (response.data());

    const auto input = seededNoise (2048, 4);
    const auto out = run (convolver, input);

    // The test on i also keeps i - 256 from wrapping round, as i is unsigned.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < 256 ? 0.0f : input[i - 256], 1.0e-5f) << i;
}

TEST (FftConvolver, ResetStopsTheTailAndKeepsTheResponse)
{
    FftConvolver convolver, fresh;
    ASSERT_TRUE (configure (convolver, responseLayouts[3], 32));
    ASSERT_TRUE (configure (fresh, responseLayouts[3], 32));
    const auto response = seededNoise (8192, 5);
    convolver.setImpulse (response.data());
    fresh.setImpulse (response.data());

    // noise into one of them, then reset in the middle of its tail (and mid-period of every stage)
    const auto noise = seededNoise (32 * 37, 6);
    // 37 blocks end one block into a four-block period of stage 1 and five blocks into a
    // sixteen-block period of stage 2.
    run (convolver, noise);
    convolver.reset();

    // Long enough for the whole response to play out after the click at sample 3. The comparison
    // below is exact, not within a tolerance: the reset convolver must give the very values of one
    // that has never run.
    std::vector<float> click (8192 + 512, 0.0f);
    click[3] = 1.0f;
    const auto afterReset = run (convolver, click);
    const auto reference = run (fresh, click);

    for (size_t i = 0; i < click.size(); ++i)
        ASSERT_EQ (afterReset[i], reference[i]) << i;

    // Equality alone would also hold if both convolvers were silent. Response sample 5000 lies in
    // stage 2, which starts at 1024, so this shows that the long partitions kept their response.
    EXPECT_NEAR (afterReset[3 + 5000], response[5000], 1.0e-5f);
}

TEST (FftConvolver, ANewResponseReachesEveryStageAtItsNextBlock)
{
    // 8192 layout at block 32: stage 0 (partition 32) has a one-block period, stage 1
    // (partition 128) a four-block one, stage 2 (partition 512) a sixteen-block one.
    // From the block after the change on, every product a stage computes uses the new
    // response, also inside a period; products made before keep the old one. Product
    // d of a period is made at the sub-block the schedule gives it, and the output of
    // partition d heard in a period was made d + 1 periods before (stage 0: d blocks).
    FftConvolver convolver;
    ASSERT_TRUE (configure (convolver, responseLayouts[3], 32));
    const auto first = seededNoise (8192, 7);
    const auto second = seededNoise (8192, 8);
    convolver.setImpulse (first.data());

    // sub-block of its period at which each stage's product d is made
    std::vector<std::vector<int>> madeAtSubBlock ((size_t) convolver.getNumStages());

    // Lists, for each product in turn, the sub-block that makes it. The counts 1, 2, 1, 2 of stage
    // 1 become 0, 1, 1, 2, 3, 3. Stage 0 makes all its products in its one-block period, so its
    // list stays empty and is not read below.
    for (int32_t stage = 1; stage < convolver.getNumStages(); ++stage)
    {
        const auto* s = convolver.getStage (stage);

        for (int32_t sub = 0; sub < s->getSubBlocksPerPartition(); ++sub)
            for (int32_t n = 0; n < s->getScheduledProducts (sub); ++n)
                madeAtSubBlock[(size_t) stage].push_back (sub);
    }

    // Block 41 is one block into a period of stage 1 and nine into one of stage 2; 64 starts a
    // period of both; 70 is two and six blocks in; 92 starts a period of stage 1 and is twelve
    // blocks into one of stage 2.
    for (const int switchBlock : { 41, 64, 70, 92 })     // inside a period of stage 1, at and inside periods of stage 2
    {
        SCOPED_TRACE ("new response before block " + std::to_string (switchBlock));
        // The pass before left the second response loaded and its tail sounding, so the first is
        // put back and the tail dropped. The block arithmetic below counts from a start at which
        // every stage begins a period.
        convolver.setImpulse (first.data());
        convolver.reset();
        // sparse noise (one sample in eight) keeps the direct convolution short
        auto input = seededNoise (32 * 400, 9, 0.5f);

        // Leaves 1600 of 12800 samples. Eight divides every partition size, so each block still
        // holds input.
        for (size_t n = 0; n < input.size(); ++n)
            if (n % 8 != 3)
                input[n] = 0.0f;

        const auto out = run (convolver, input, [&] (int block)
        {
            if (block == switchBlock)
                convolver.setImpulse (second.data());
        });

        // The expected output picks a response for each product of input sample m and response
        // sample k, by the block in which the convolver made that product.
        const auto expected = directConvolution (input, 8192, [&] (size_t m, size_t k) -> const std::vector<float>&
        {
            const auto n = (int) (m + k);
            int madeAtBlock = n / 32 - (int) k / 32;                // stage 0, partition k / 32

            // Goes from the last stage down, so the first start at or below k belongs to the stage
            // that holds k. If none matches, k is below 256 and the stage 0 value above stands.
            for (int32_t stage = convolver.getNumStages(); --stage >= 1;)
            {
                const int start = convolver.getStartOffset (stage), size = convolver.getPartitionSize (stage);

                if ((int) k >= start)
                {
                    // With the change at block 41, stage 1's partition 0 heard in period 11 was
                    // made in period 10 at sub-block 0, so block 40: old response. Partition 1
                    // heard in period 12 was made in period 10 at sub-block 1, so block 41: new
                    // response. The period cannot be negative, since a stage starts two partitions
                    // into the response and n is at least k.
                    const int blocksPerPeriod = size / 32, partition = ((int) k - start) / size;
                    const int period = n / size - 1 - partition;
                    madeAtBlock = blocksPerPeriod * period + madeAtSubBlock[(size_t) stage][(size_t) partition];
                    break;
                }
            }

            return madeAtBlock < switchBlock ? first : second;
        });

        EXPECT_LT (worstError (out, expected), 5.0e-4);
    }
}

TEST (FftConvolver, RefusesBrokenConfigurationsAndIsSilentUnconfigured)
{
    const int32_t fours[] = { 4, 4, 4, 4, 4, 4, 4, 4 };
    const int32_t withOne[] = { 4, 1, 4 };

    struct Case
    {
        const char* what;
        int32_t first, stages;
        const int32_t* factors;
        int32_t length, blockSize;
    };

    // Each row is meant to break one rule. For the sub-block limit, six stages of factor 4 from a
    // partition of 1 reach 1024 samples, which is 1024 sub-blocks at block 1; the length of 100000
    // is there so that the response really needs that stage. A partition of 48 is a whole number
    // of 16-sample blocks but no power of two.
    const Case refused[] = {
        { "no stage",              32, 0, fours, 1024, 32 },
        { "nine stages",           32, 9, fours, 1024, 32 },
        { "a factor below 2",      32, 3, withOne, 8192, 32 },
        { "no factors",            32, 2, nullptr, 1024, 32 },
        { "empty response",        32, 2, fours, 0, 32 },
        { "negative length",       32, 2, fours, -5, 32 },
        { "block above 32",        64, 2, fours, 1024, 64 },
        { "block not dividing",    32, 2, fours, 1024, 24 },
        { "partition not 2^k",     48, 2, fours, 1024, 16 },
        { "over 512 sub-blocks",   1, 6, fours, 100000, 1 },
        { "zero block",            32, 2, fours, 1024, 0 },
    };

    for (const auto& c : refused)
    {
        FftConvolver convolver;
        EXPECT_FALSE (convolver.configure (c.first, c.stages, c.factors, c.length, c.blockSize)) << c.what;
        EXPECT_FALSE (convolver.isConfigured()) << c.what;

        float in[32], out[32];
        std::fill (std::begin (in), std::end (in), 1.0f);
        // Filled with 7 so that a process that writes nothing fails as well; the input of ones
        // shows one that passes its input through. All 32 samples must be zeroed, whatever block
        // size was refused.
        std::fill (std::begin (out), std::end (out), 7.0f);
        convolver.process (out, in);

        for (float s : out)
            ASSERT_EQ (s, 0.0f) << c.what;
    }

    // a refused configure also drops the former layout
    FftConvolver convolver;
    // Has to succeed first, or the convolver being unconfigured afterwards would prove nothing.
    ASSERT_TRUE (convolver.configure (32, 2, fours, 1024, 32));
    EXPECT_FALSE (convolver.configure (32, 0, fours, 1024, 32));
    EXPECT_FALSE (convolver.isConfigured());

    // a length that ends on a stage's start makes no empty stage
    ASSERT_TRUE (convolver.configure (32, 2, fours, 256, 32));
    // Stage 0 holds 8 partitions of 32, which is all 256 samples, so nothing is left for stage 1.
    EXPECT_EQ (convolver.getNumStages(), 1);
    const int32_t layout4096[] = { 4, 4, 2 };
    ASSERT_TRUE (convolver.configure (32, 3, layout4096, 1024, 32));
    // 8 * 32 + 6 * 128 = 1024 uses up the response, so the third stage, which would start there,
    // is dropped.
    EXPECT_EQ (convolver.getNumStages(), 2);
    EXPECT_EQ (convolver.getStage (1)->getPartitionCount(), 6);

    // one stage holds the whole response in uniform partitions
    ASSERT_TRUE (convolver.configure (32, 1, nullptr, 100, 32));
    // A single stage needs no factors, so null is accepted here, though it is refused for two
    // stages.
    EXPECT_EQ (convolver.getNumStages(), 1);
    EXPECT_EQ (convolver.getStage (0)->getPartitionCount(), 4);
    // 100 samples need 4 partitions of 32, which hold 128, so the last one ends in 28 zeros.
    EXPECT_EQ (convolver.getStage (0)->getZeroTail(), 28);
}
