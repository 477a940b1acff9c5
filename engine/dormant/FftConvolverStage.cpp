/*
 * Convolves blocks of samples with one segment of a response in the frequency domain, using a ring
 * of accumulated spectra with one slot per partition. Each input transform is multiplied with the
 * spectrum of every partition, and each product is added to the slot of the period it will sound
 * in, so a period needs one forward and one inverse transform. After a successful configure,
 * setImpulse fills a spare set of spectra, and process swaps it in through an atomic state before
 * it takes the one-block path or the path that spreads the work over a period.
 */
#include "engine/dormant/FftConvolverStage.h"

#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace
{
    void clearFloats (float* data, int32_t count) noexcept
    {
        if (data != nullptr && count > 0)
            std::memset (data, 0, sizeof (float) * (size_t) count);
    }

    bool isPowerOfTwo (int32_t value) noexcept
    {
        // The sign test is needed because 0 would pass the bit test. A power of two shares no bit
        // with its predecessor: 64 & 63 is 0, while 96 & 95 is 64.
        return value > 0 && (value & (value - 1)) == 0;
    }
}

bool FftConvolverStage::configure (int32_t newPartitionSize, int32_t newSegmentLength, int32_t newBlockSize) noexcept
{
    configured = false;
    fft.reset();

    for (auto& buffer : { &inputHalves[0], &inputHalves[1], &output, &fftBuffer, &accumulators,
                          &spectraSets[0], &spectraSets[1] })
        buffer->reset();

    impulseSpectra = pendingSpectra = nullptr;
    handOver.store (handOverIdle, std::memory_order_relaxed);
    partitionCount = partitionSize = fftSize = subBlocks = zeroTail = segmentLength = blockSize = 0;

    // The block size is tested for zero before it divides. The limit on blocks per period keeps
    // every index into schedule inside its array.
    if (newBlockSize <= 0 || newBlockSize > maxBlockSize || newSegmentLength <= 0
         || ! isPowerOfTwo (newPartitionSize) || newPartitionSize % newBlockSize != 0
         || newPartitionSize / newBlockSize > maxSubBlocks || newPartitionSize > (1 << 24))
        return false;

    partitionSize = newPartitionSize;
    fftSize = 2 * newPartitionSize;
    segmentLength = newSegmentLength;
    blockSize = newBlockSize;
    // Rounds up, so the last partition may be partly empty: 1000 samples in partitions of 256 give
    // 4 partitions and a zero tail of 24.
    partitionCount = (newSegmentLength + newPartitionSize - 1) / newPartitionSize;
    zeroTail = partitionCount * newPartitionSize - newSegmentLength;
    subBlocks = newPartitionSize / newBlockSize;

    // schedule: an even share per block, the remainder from sub-block 1 on at a stride
    std::memset (schedule, 0, sizeof (schedule));

    for (int32_t i = 0; i < subBlocks; ++i)
        schedule[i] = partitionCount / subBlocks;

    // The shares must add up to partitionCount, or a period would end with products missing. With
    // 7 partitions over 4 blocks the base is 1, the remainder 3 and the stride 1, giving 1, 2, 2,
    // 2. Block 0 gets no extra product, as it already carries the forward transform.
    if (const int32_t remainder = partitionCount % subBlocks; remainder > 0)
    {
        const int32_t stride = subBlocks / remainder;

        for (int32_t r = 0; r < remainder; ++r)
            ++schedule[1 + r * stride];
    }

    const auto spectraFloats = (size_t) partitionCount * (size_t) fftSize;
    fft.reset (new (std::nothrow) RealFft (fftSize));

    for (auto& half : inputHalves)
        half = allocateZeroedFloats ((size_t) partitionSize);

    output = allocateZeroedFloats ((size_t) partitionSize);
    fftBuffer = allocateZeroedFloats ((size_t) fftSize);
    accumulators = allocateZeroedFloats (spectraFloats);
    spectraSets[0] = allocateZeroedFloats (spectraFloats);
    spectraSets[1] = allocateZeroedFloats (spectraFloats);

    if (fft == nullptr || ! fft->isValid() || inputHalves[0] == nullptr || inputHalves[1] == nullptr || output == nullptr
         || fftBuffer == nullptr || accumulators == nullptr || spectraSets[0] == nullptr || spectraSets[1] == nullptr)
        return false;

    impulseSpectra = spectraSets[0].get();
    pendingSpectra = spectraSets[1].get();
    configured = true;
    // Must follow the flag above, since reset does nothing on an unconfigured stage.
    reset();
    return true;
}

void FftConvolverStage::reset() noexcept
{
    if (! configured)
        return;

    clearFloats (accumulators.get(), partitionCount * fftSize);
    clearFloats (inputHalves[0].get(), partitionSize);
    clearFloats (inputHalves[1].get(), partitionSize);
    clearFloats (output.get(), partitionSize);
    halfIndex = 0;
    subBlockIndex = 0;
    ringPosition = 0;
    partitionsDone = 0;
}

void FftConvolverStage::setImpulse (const float* segment) noexcept
{
    if (! configured)
        return;

    // take the waiting set: never while process swaps it in, nor while another write fills it
    for (;;)
    {
        int32_t state = handOver.load (std::memory_order_acquire);

        if (state == handOverIdle || state == handOverReady)
        {
            // A ready set may be claimed too: a response that process has not taken yet is
            // overwritten, so the latest load wins. A failed exchange just loads the state again.
            if (handOver.compare_exchange_weak (state, handOverWriting, std::memory_order_acq_rel))
                break;
        }
        else
        {
            std::this_thread::yield();
        }
    }

    for (int32_t i = 0; i < partitionCount; ++i)
    {
        float* slot = pendingSpectra + (size_t) i * (size_t) fftSize;
        // Only the last partition is short: with a zero tail of 24 in 256 it copies 232 samples,
        // so exactly segmentLength samples are read. The second half of every slot stays zero, as
        // overlap-save requires.
        const int32_t count = i == partitionCount - 1 ? partitionSize - zeroTail : partitionSize;
        std::memcpy (slot, segment + (size_t) i * (size_t) partitionSize, sizeof (float) * (size_t) count);
        clearFloats (slot + count, fftSize - count);
        fft->forward (slot);
    }

    handOver.store (handOverReady, std::memory_order_release);
}

void FftConvolverStage::adoptPendingSpectra() noexcept
{
    int32_t expected = handOverReady;

    // Tried once, without waiting: while setImpulse is writing, or if it reclaims the set between
    // the load and the exchange, the present response plays on. Only pointers swap, and the old
    // set becomes the next one to fill.
    if (handOver.load (std::memory_order_relaxed) == handOverReady
         && handOver.compare_exchange_strong (expected, handOverTaking, std::memory_order_acquire))
    {
        std::swap (impulseSpectra, pendingSpectra);
        handOver.store (handOverIdle, std::memory_order_release);
    }
}

void FftConvolverStage::multiplyAccumulate (float* accumulator, const float* h, const float* x,
                                            int32_t size) noexcept
{
    accumulator[0] += h[0] * x[0];     // DC
    accumulator[1] += h[1] * x[1];     // Nyquist

    for (int32_t k = 2; k < 2 * size; k += 2)
    {
        const float hr = h[k], hi = h[k + 1], xr = x[k], xi = x[k + 1];
        // Complex product of one bin: h = 1 + 2i and x = 3 + 4i add -5 to the real part and 10 to
        // the imaginary part.
        accumulator[k] += hr * xr - hi * xi;
        accumulator[k + 1] += hi * xr + hr * xi;
    }
}

void FftConvolverStage::process (float* out, const float* in) noexcept
{
    if (! configured)
    {
        clearFloats (out, blockSize);
        return;
    }

    // a response set waiting is adopted for every product from this block on, also
    // inside a period; products made before keep the response they were made with
    adoptPendingSpectra();

    if (subBlocks == 1)
        processSingleBlock (out, in);
    else
        processPartitioned (out, in);
}

void FftConvolverStage::processSingleBlock (float* out, const float* in) noexcept
{
    const auto a = (size_t) partitionSize;
    const auto slotFloats = (size_t) fftSize;
    const auto p = partitionCount;

    // transform [previous block, this block]
    float* previous = inputHalves[0].get();
    std::memcpy (fftBuffer.get(), previous, sizeof (float) * a);
    std::memcpy (fftBuffer.get() + a, in, sizeof (float) * a);
    std::memcpy (previous, in, sizeof (float) * a);
    fft->forward (fftBuffer.get());

    // accumulate into every period to come; the oldest slot starts again from zero
    clearFloats (accumulators.get() + (size_t) ((ringPosition + p - 1) % p) * slotFloats, fftSize);

    // Product j sounds j periods ahead, so it goes j slots past ringPosition: with p = 4 and
    // ringPosition 3, products 0 to 3 land in slots 3, 0, 1 and 2.
    for (int32_t j = 0; j < p; ++j)
        multiplyAccumulate (accumulators.get() + (size_t) ((ringPosition + j) % p) * slotFloats,
                            impulseSpectra + (size_t) j * slotFloats, fftBuffer.get(), partitionSize);

    // this period's output: the second half of the completed slot
    float* completed = accumulators.get() + (size_t) ringPosition * slotFloats;
    fft->inverseScaled (completed);
    // The first half holds wrapped-around samples and is dropped. The input was copied before this
    // write, so out may share its memory.
    std::memcpy (out, completed + a, sizeof (float) * a);
    ringPosition = (ringPosition + 1) % p;
}

void FftConvolverStage::processPartitioned (float* out, const float* in) noexcept
{
    const auto a = (size_t) partitionSize;
    const auto slotFloats = (size_t) fftSize;
    const auto p = partitionCount;

    if (subBlockIndex == 0)
    {
        // transform [older partition, just completed partition]
        std::memcpy (fftBuffer.get(), inputHalves[1 - halfIndex].get(), sizeof (float) * a);
        std::memcpy (fftBuffer.get() + a, inputHalves[halfIndex].get(), sizeof (float) * a);
        // After the flip, new input overwrites the older half, and the half just completed serves
        // as the older part of the next transform.
        halfIndex = 1 - halfIndex;
        fft->forward (fftBuffer.get());
        clearFloats (accumulators.get() + (size_t) ((ringPosition + p - 1) % p) * slotFloats, fftSize);
        partitionsDone = 0;
    }

    const auto offset = (size_t) subBlockIndex * (size_t) blockSize;
    std::memcpy (inputHalves[halfIndex].get() + offset, in, sizeof (float) * (size_t) blockSize);

    // this block's share of the products
    for (int32_t n = schedule[subBlockIndex]; --n >= 0;)
    {
        multiplyAccumulate (accumulators.get() + (size_t) ((partitionsDone + ringPosition) % p) * slotFloats,
                            impulseSpectra + (size_t) partitionsDone * slotFloats, fftBuffer.get(), partitionSize);
        ++partitionsDone;
    }

    // Plays the result of the previous period's inverse, so it must come before the last block
    // replaces output below.
    std::memcpy (out, output.get() + offset, sizeof (float) * (size_t) blockSize);

    if (subBlockIndex == subBlocks - 1)
    {
        // the next period plays the completed slot's second half
        float* completed = accumulators.get() + (size_t) ringPosition * slotFloats;
        fft->inverseScaled (completed);
        std::memcpy (output.get(), completed + a, sizeof (float) * a);
    }

    if (++subBlockIndex == subBlocks)
    {
        subBlockIndex = 0;
        ringPosition = (ringPosition + 1) % p;
    }
}
