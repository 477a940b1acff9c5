/*
 * Splits a long impulse response into consecutive segments and gives each to a stage with its own
 * partition size, small ones first. configure() plans sizes and starts, builds the stages and
 * records the plan in layout. setImpulse() uses the recorded starts to hand each stage its part of
 * the response, and process() runs every stage on the same input block and sums their outputs.
 */
#include "engine/dormant/FftConvolver.h"

#include "engine/BlockOps.h"

#include <cstring>
#include <new>

// blockSize is left alone, so process() still knows how many samples to silence while no stage
// exists.
void FftConvolver::clear() noexcept
{
    for (auto& stage : stages)
        stage.reset();

    numStages = 0;
    length = 0;
    std::memset (layout, 0, sizeof (layout));
}

bool FftConvolver::configure (int32_t firstPartitionSize, int32_t stageCount, const int32_t* growthFactors,
                              int32_t totalLength, int32_t newBlockSize) noexcept
{
    clear();

    if (stageCount < 1 || stageCount > maxStages || totalLength <= 0 || firstPartitionSize <= 0
         || newBlockSize <= 0 || newBlockSize > FftConvolverStage::maxBlockSize)
        return false;

    if (stageCount > 1 && growthFactors == nullptr)
        return false;

    for (int32_t i = 0; i < stageCount - 1; ++i)
        if (growthFactors[i] < 2)
            return false;

    // partition sizes and segment starts; 64-bit, so a wild factor is refused, not wrapped
    int64_t sizes[maxStages] = {}, starts[maxStages + 1] = {};
    int32_t used = stageCount;
    sizes[0] = firstPartitionSize;

    if (stageCount == 1)
    {
        starts[1] = totalLength;
    }
    else
    {
        // With block and first partition 32 and a factor of 4, stage 0 covers 2 * 4 * 32 = 256
        // samples; stage 1 then has partitions of 128 and starts at 256, twice its size.
        const int64_t firstCount = firstPartitionSize == newBlockSize ? growthFactors[0] : growthFactors[0] - 1;
        starts[1] = 2 * firstCount * firstPartitionSize;

        for (int32_t i = 1; i < stageCount && starts[i] < totalLength; ++i)
        {
            sizes[i] = sizes[i - 1] * growthFactors[i - 1];

            // Bounding each size here also keeps the next product with a 32-bit factor within 64
            // bits.
            if (sizes[i] > (int64_t) FftConvolverStage::maxSubBlocks * newBlockSize)
                return false;

            starts[i + 1] = i == stageCount - 1 ? totalLength
                                                : starts[i] + (2 * (int64_t) growthFactors[i] - 2) * sizes[i];
        }
    }

    // a stage whose segment the length does not reach is left out
    for (int32_t i = 0; i < stageCount; ++i)
    {
        // With starts[1] at 256, a length of 256 uses one stage, while 257 adds a second holding
        // one sample.
        if (totalLength <= starts[i + 1] || i == stageCount - 1)
        {
            used = i + 1;
            break;
        }
    }

    for (int32_t i = 0; i < used; ++i)
    {
        const int64_t end = totalLength < starts[i + 1] || i == used - 1 ? totalLength : starts[i + 1];
        stages[i].reset (new (std::nothrow) FftConvolverStage());

        if (stages[i] == nullptr
             || ! stages[i]->configure ((int32_t) sizes[i], (int32_t) (end - starts[i]), newBlockSize))
        {
            // Frees the stages already built, so a failure never leaves a partial set.
            clear();
            return false;
        }

        layout[i] = (int32_t) sizes[i];
        layout[maxStages + i] = (int32_t) starts[i];
    }

    numStages = used;
    blockSize = newBlockSize;
    length = totalLength;
    return true;
}

// response must hold length samples; without stages nothing is read.
void FftConvolver::setImpulse (const float* response) noexcept
{
    for (int32_t i = 0; i < numStages; ++i)
        stages[i]->setImpulse (response + layout[maxStages + i]);
}

void FftConvolver::reset() noexcept
{
    for (int32_t i = 0; i < numStages; ++i)
        stages[i]->reset();
}

void FftConvolver::process (float* out, const float* in) noexcept
{
    const auto bytes = sizeof (float) * (size_t) blockSize;

    if (numStages == 0)
    {
        std::memset (out, 0, bytes);
        return;
    }

    // the stages after the first read the input after the first has written out
    std::memcpy (input, in, bytes);
    stages[0]->process (out, input);

    for (int32_t i = 1; i < numStages; ++i)
    {
        stages[i]->process (scratch, input);

        for (int32_t j = 0; j < blockSize; ++j)
            out[j] += scratch[j];
    }
}
