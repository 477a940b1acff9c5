#pragma once

#include "engine/AlignedMemory.h"
#include "engine/dormant/RealFft.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** One stage of the partitioned convolver: convolves its segment of a response
    with uniform partitions of size a by overlap-save, in FFTs of size 2a.

    Block size B (at most 32) divides a; S = a / B blocks make one partition period.
    With S = 1 the stage has no latency; otherwise an input partition reaches the
    output 2a samples later, and the spectral products of a period are spread over
    its S blocks by a fixed schedule (one forward transform at the first block, one
    inverse at the last).

    Threads: configure and reset belong to the owner while process does not run
    (configure allocates). setImpulse may run on a control thread while the audio
    thread processes: it fills a second set of spectra behind an atomic hand-over
    state, and process takes the new set at the start of its next call (inside a
    partition period too), so products already accumulated keep the response they
    were made with. Only configure allocates.
*/
class FftConvolverStage
{
public:
    /** Most blocks one partition period may hold. */
    static constexpr int32_t maxSubBlocks = 512;
    /** Largest block size. */
    static constexpr int32_t maxBlockSize = 32;

    FftConvolverStage() noexcept = default;

    FftConvolverStage (const FftConvolverStage&) = delete;
    FftConvolverStage& operator= (const FftConvolverStage&) = delete;

    /** Sets the stage up for a partition size (a power of two), a segment length
        (> 0) and a block size (dividing the partition, at most 32, at most 512 blocks
        per partition); frees the former buffers, allocates and clears new ones, both
        sets of response spectra included. Returns false, leaving the stage
        unconfigured, when the arguments break those rules or memory runs out. */
    bool configure (int32_t partitionSize, int32_t segmentLength, int32_t blockSize) noexcept;

    /** Clears the signal history (accumulators, input halves, output) and restarts
        the period; the response stays loaded. Never allocates. */
    void reset() noexcept;

    /** Loads a segment of segmentLength samples: transforms each partition into the
        waiting set of spectra, which process adopts at its next period. Control
        thread; waits (without a lock) only while process is taking the previous set. */
    void setImpulse (const float* segment) noexcept;

    /** One block of block-size samples; out may be in. Audio thread. */
    void process (float* out, const float* in) noexcept;

    /** accumulator += H X for packed spectra of 2 x partitionSize floats. */
    static void multiplyAccumulate (float* accumulator, const float* impulseSpectrum,
                                    const float* inputSpectrum, int32_t partitionSize) noexcept;

    bool isConfigured() const noexcept              { return configured; }
    int32_t getPartitionSize() const noexcept       { return partitionSize; }
    int32_t getPartitionCount() const noexcept      { return partitionCount; }
    int32_t getSubBlocksPerPartition() const noexcept { return subBlocks; }
    int32_t getZeroTail() const noexcept            { return zeroTail; }
    int32_t getBlockSize() const noexcept           { return blockSize; }

    /** Products computed at sub-block i of a period. */
    int32_t getScheduledProducts (int32_t subBlock) const noexcept
    {
        return subBlock >= 0 && subBlock < subBlocks ? schedule[subBlock] : 0;
    }

private:
    enum HandOver : int32_t
    {
        handOverIdle = 0,       // the waiting set is free for the writer
        handOverWriting = 1,    // the writer is filling it
        handOverReady = 2,      // complete, waiting for process
        handOverTaking = 3      // process is swapping it in
    };

    void adoptPendingSpectra() noexcept;
    void processSingleBlock (float* out, const float* in) noexcept;
    void processPartitioned (float* out, const float* in) noexcept;

    std::unique_ptr<RealFft> fft;
    AlignedFloatArray inputHalves[2];
    AlignedFloatArray output;
    AlignedFloatArray fftBuffer;
    AlignedFloatArray accumulators;
    AlignedFloatArray spectraSets[2];
    float* impulseSpectra = nullptr;        // in use by process
    float* pendingSpectra = nullptr;        // filled by setImpulse
    std::atomic<int32_t> handOver { handOverIdle };

    int32_t partitionCount = 0;
    int32_t ringPosition = 0;
    int32_t partitionSize = 0;
    int32_t fftSize = 0;
    int32_t halfIndex = 0;
    int32_t subBlocks = 0;
    int32_t subBlockIndex = 0;
    int32_t partitionsDone = 0;
    int32_t zeroTail = 0;
    int32_t segmentLength = 0;
    int32_t blockSize = 0;
    bool configured = false;
    int32_t schedule[maxSubBlocks] = {};
};
