/*
 * Trades rate for latency around a stereo module: host blocks are pre-filtered and collected, and
 * on the last block of a gathering they are decimated, run through the module once and upsampled
 * into a buffer. Each call then hands out one block of that buffer, so the module's cost falls on
 * one call in every factor. Two counts steer this, one for blocks kept and one for blocks handed
 * out, and both return to zero when the module runs. A caller may replace a gather-only process
 * call with beginGatherPass, its own filtering and endGatherPass.
 */
#include "engine/DecimationStage.h"

#include "engine/BlockOps.h"
#include "engine/DspModule.h"

#include <cstring>

DecimationStage::DecimationStage() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        // Sized for factor 4 whatever the factor in use, so setFactor never has to allocate.
        gathered[c] = allocateZeroedFloats ((size_t) bufferFrames);
        upsampled[c] = allocateZeroedFloats ((size_t) bufferFrames);
    }
}

int32_t DecimationStage::factorForRate (float hostSampleRate) noexcept
{
    // The higher threshold is tested first: 192000 gives 4, 96000 gives 2 and 48000 gives 1.
    if (hostSampleRate >= quarterRateFrom) return 4;
    if (hostSampleRate >= halfRateFrom)    return 2;
    return 1;
}

void DecimationStage::clearBuffers() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (gathered[c] != nullptr)   std::memset (gathered[c].get(), 0, sizeof (float) * (size_t) bufferFrames);
        if (upsampled[c] != nullptr)  std::memset (upsampled[c].get(), 0, sizeof (float) * (size_t) bufferFrames);
    }

    gatherCount = 0;
    readCount = 0;
}

void DecimationStage::setFactor (int32_t newFactor) noexcept
{
    if (newFactor != 1 && newFactor != 2 && newFactor != 4)
        newFactor = 1;

    if (newFactor == factor)
        return;

    // Blocks gathered for the former factor are dropped unheard: their pass through
    // the pre-filter is undone.
    if (factor > 1 && gatherCount > 0)
        for (int c = 0; c < 2; ++c)
            preFilter (c) = gatherStartFilters[c];

    // The counts of the former factor would index past the new factor's blocks.
    factor = newFactor;
    // This must follow the filter restore above, which needs the old factor and the old
    // gatherCount.
    clearBuffers();
}

void DecimationStage::reset() noexcept
{
    // The saved filter copies can stay stale, because a zero gatherCount makes the next gathering
    // overwrite them before use.
    clearBuffers();

    for (int c = 0; c < 2; ++c)
    {
        decimators[c].reset();
        upsamplers[c].reset();
    }
}

Biquad& DecimationStage::preFilter (int32_t channel) noexcept
{
    return factor == 2 ? decimators[channel].preFilter2x : decimators[channel].preFilter4x;
}

float* DecimationStage::filteredSlot (int32_t channel) noexcept
{
    return gathered[channel].get() + (gatherCount & (maxFactor - 1)) * kBlockSize;
}

float* DecimationStage::newestWork (int32_t channel) noexcept
{
    return decimators[channel].work + (factor == 2 ? Decimator::historyLength2x : Decimator::historyLength4x);
}

void DecimationStage::keepPreFilterStates() noexcept
{
    if (gatherCount == 0)
        for (int c = 0; c < 2; ++c)
            gatherStartFilters[c] = preFilter (c);
}

bool DecimationStage::beginGatherPass (GatherPass& pass) noexcept
{
    // At factor 4 this passes for gatherCount 0, 1 and 2; at 3 the module is due and process must
    // be called.
    if (factor == 1 || gatherCount + 1 >= factor || ! hasBuffers())
        return false;

    keepPreFilterStates();
    const int32_t readSlot = readCount & (maxFactor - 1);

    for (int c = 0; c < 2; ++c)
    {
        pass.preFilters[c] = &preFilter (c);
        pass.filtered[c] = filteredSlot (c);
        pass.wet[c] = upsampled[c].get() + readSlot * kBlockSize;
    }

    return true;
}

void DecimationStage::endGatherPass() noexcept
{
    ++gatherCount;
    ++readCount;
}

bool DecimationStage::hasBuffers() const noexcept
{
    return gathered[0] != nullptr && gathered[1] != nullptr && upsampled[0] != nullptr && upsampled[1] != nullptr;
}

void DecimationStage::process (DspModule& module, AudioBlock* wet, const AudioBlock* input) noexcept
{
    const int32_t f = factor;

    if (f == 1 || ! hasBuffers())
    {
        module.process (wet, input, 0);
        return;
    }

    // gather: each block goes through the pre-filter as it arrives; the last one of a
    // gathering straight into the decimators' work, behind the blocks kept so far
    keepPreFilterStates();
    const int32_t kept = f - 1;

    if (gatherCount + 1 < f)
    {
        Biquad::processPair (preFilter (0), filteredSlot (0), input[0].data(),
                             preFilter (1), filteredSlot (1), input[1].data());
        ++gatherCount;
    }
    else
    {
        Biquad::processPair (preFilter (0), newestWork (0) + kept * kBlockSize, input[0].data(),
                             preFilter (1), newestWork (1) + kept * kBlockSize, input[1].data());
        // Zeroing readCount here makes this same call hand out slot 0 of the fresh output; at
        // factor 4 the next three calls take slots 1 to 3.
        gatherCount = 0;
        readCount = 0;

        // decimate, run at the internal rate, upsample
        for (int c = 0; c < 2; ++c)
        {
            // The kept blocks stay out of work until now, so dropping a gathering leaves the FIR
            // history intact.
            std::memcpy (newestWork (c), gathered[c].get(), sizeof (float) * (size_t) (kept * kBlockSize));

            if (f == 2)
                decimators[c].finish2x (decimated[c].data());
            else
                decimators[c].finish4x (decimated[c].data());
        }

        // Here wet only holds the low-rate output until it is upsampled; the copy at the end
        // overwrites it.
        module.process (wet, decimated, 0);

        for (int c = 0; c < 2; ++c)
        {
            if (f == 2)
                upsamplers[c].upsample2x (upsampled[c].get(), wet[c].data(), kBlockSize);
            else
                upsamplers[c].upsample4x (upsampled[c].get(), wet[c].data());
        }
    }

    // hand out one block of the upsampled output
    const int32_t readSlot = readCount & (maxFactor - 1);

    for (int c = 0; c < 2; ++c)
        copyBlock (wet[c].data(), upsampled[c].get() + readSlot * kBlockSize);

    ++readCount;
}
