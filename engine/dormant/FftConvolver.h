#pragma once

#include "engine/dormant/FftConvolverStage.h"

#include <cstdint>
#include <memory>

/** Zero-latency convolution of a block stream with a response of up to a few
    thousand samples: non-uniform partitions, stage i convolving the segment that
    starts at its own latency of two partitions, so the sum of the stages is the
    full convolution without delay (when the first partition equals the block).

    Threads: configure and reset belong to the owner while process does not run
    (configure allocates); setImpulse may run on one control thread while the audio
    thread processes (each stage takes the new response at its next block).
    Unconfigured, process outputs silence.
*/
class FftConvolver
{
public:
    static constexpr int32_t maxStages = 8;

    FftConvolver() noexcept = default;

    FftConvolver (const FftConvolver&) = delete;
    FftConvolver& operator= (const FftConvolver&) = delete;

    /** Lays out stageCount stages (1..8) from a first partition size and the growth
        factors (each at least 2) between successive stages, for a response of
        totalLength samples (> 0) in blocks of blockSize (at most 32, dividing every
        partition, at most 512 blocks per partition). Stage 0 holds 2 f[0] partitions
        when the first partition is the block (2 (f[0] - 1) otherwise); stage i then
        ends where stage i + 1 starts, at twice its partition size. Stages that the
        length does not reach are left out, and a length ending on a stage start
        makes no empty stage. Returns false and stays unconfigured when the contract
        is broken or memory runs out. Allocates. */
    bool configure (int32_t firstPartitionSize, int32_t stageCount, const int32_t* growthFactors,
                    int32_t totalLength, int32_t blockSize) noexcept;

    /** Gives every stage its segment of a response of the configured length. Control thread. */
    void setImpulse (const float* response) noexcept;

    /** One block of block-size samples; out may be in. Audio thread. */
    void process (float* out, const float* in) noexcept;

    /** Clears every stage's history; the response stays. Never allocates. */
    void reset() noexcept;

    bool isConfigured() const noexcept          { return numStages > 0; }
    int32_t getNumStages() const noexcept       { return numStages; }
    int32_t getBlockSize() const noexcept       { return blockSize; }
    int32_t getLength() const noexcept          { return length; }
    int32_t getPartitionSize (int32_t stage) const noexcept  { return validStage (stage) ? layout[stage] : 0; }
    int32_t getStartOffset (int32_t stage) const noexcept    { return validStage (stage) ? layout[maxStages + stage] : 0; }
    const FftConvolverStage* getStage (int32_t stage) const noexcept  { return validStage (stage) ? stages[stage].get() : nullptr; }

private:
    bool validStage (int32_t stage) const noexcept   { return stage >= 0 && stage < numStages; }
    void clear() noexcept;

    float input[FftConvolverStage::maxBlockSize] = {};
    float scratch[FftConvolverStage::maxBlockSize] = {};
    int32_t numStages = 0;
    int32_t blockSize = FftConvolverStage::maxBlockSize;
    int32_t length = 0;
    int32_t layout[2 * maxStages] = {};      // partition sizes, then start offsets
    std::unique_ptr<FftConvolverStage> stages[maxStages];
};
