/*
 * Writes each block into a power-of-two ring and outputs a weighted sum of stretches of it, one
 * per tap. The input is stored before the taps are read, so a position of 0 returns the present
 * block. If the ring could not be allocated, its size is 0 and process gives silence.
 */
#include "engine/dormant/MultiTapDelay.h"

#include "engine/AudioBlock.h"

#include <algorithm>
#include <cstring>

MultiTapDelay::MultiTapDelay (int32_t ringSamples) noexcept
{
    int32_t size = 64;

    while (size < ringSamples && size < (1 << 28))
        size <<= 1;

    ring = allocateZeroedFloats ((size_t) size);
    ringSize = ring != nullptr ? size : 0;
}

void MultiTapDelay::setTaps (int32_t count, const int32_t* newPositions, const float* newGains) noexcept
{
    numTaps = std::clamp (count, 0, maxTaps);

    for (int32_t t = 0; t < numTaps; ++t)
    {
        // A tap further back would run into the block just written. The max keeps the bounds in
        // order when there is no ring.
        positions[t] = std::clamp (newPositions[t], 0, std::max (ringSize - kBlockSize, 0));
        gains[t] = newGains[t];
    }
}

void MultiTapDelay::process (float* out, const float* in) noexcept
{
    if (ringSize == 0)
    {
        std::memset (out, 0, sizeof (float) * (size_t) kBlockSize);
        return;
    }

    const int32_t mask = ringSize - 1;
    float* const r = ring.get();
    std::memcpy (r + writeIndex, in, sizeof (float) * (size_t) kBlockSize);   // the write index is a multiple of 32

    float sum[kBlockSize] = {};

    for (int32_t t = 0; t < numTaps; ++t)
    {
        // With a ring of 64, write index 0 and position 16, start is 48: 16 samples come from the
        // end of the ring and the other 16 from index 0.
        const int32_t start = (ringSize + writeIndex - positions[t]) & mask;
        const float g = gains[t];
        const int32_t firstRun = std::min (kBlockSize, ringSize - start);

        for (int32_t i = 0; i < firstRun; ++i)
            sum[i] += g * r[start + i];

        for (int32_t i = firstRun; i < kBlockSize; ++i)
            sum[i] += g * r[i - firstRun];
    }

    std::memcpy (out, sum, sizeof (sum));
    writeIndex = (writeIndex + kBlockSize) & mask;
}

void MultiTapDelay::clear() noexcept
{
    if (ring != nullptr)
        std::memset (ring.get(), 0, sizeof (float) * (size_t) ringSize);

    writeIndex = 0;
}
