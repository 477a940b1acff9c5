#include "engine/DecimationStage.h"

#include "engine/BlockOps.h"
#include "engine/DspModule.h"

#include <cstring>

DecimationStage::DecimationStage() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        gathered[c] = allocateZeroedFloats ((size_t) bufferFrames);
        upsampled[c] = allocateZeroedFloats ((size_t) bufferFrames);
    }
}

int32_t DecimationStage::factorForRate (float hostSampleRate) noexcept
{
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

    // The counts of the former factor would index past the new factor's blocks.
    factor = newFactor;
    clearBuffers();
}

void DecimationStage::reset() noexcept
{
    clearBuffers();

    for (int c = 0; c < 2; ++c)
    {
        decimators[c].reset();
        upsamplers[c].reset();
    }
}

void DecimationStage::process (DspModule& module, AudioBlock* wet, const AudioBlock* input) noexcept
{
    const int32_t f = factor;

    if (f == 1 || gathered[0] == nullptr || gathered[1] == nullptr
               || upsampled[0] == nullptr || upsampled[1] == nullptr)
    {
        module.process (wet, input, 0);
        return;
    }

    // gather
    const int32_t slot = gatherCount & (maxFactor - 1);

    for (int c = 0; c < 2; ++c)
        copyBlock (gathered[c].get() + slot * kBlockSize, input[c].data());

    if (++gatherCount >= f)
    {
        gatherCount = 0;
        readCount = 0;

        // decimate, run at the internal rate, upsample
        if (f == 2)
            Decimator::decimateStereo2x (decimators[0], decimators[1], decimated[0].data(), decimated[1].data(),
                                         gathered[0].get(), gathered[1].get());
        else
            Decimator::decimateStereo4x (decimators[0], decimators[1], decimated[0].data(), decimated[1].data(),
                                         gathered[0].get(), gathered[1].get());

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
