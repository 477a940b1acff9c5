#pragma once

#include "engine/AlignedMemory.h"
#include "engine/AudioBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

/** Turns host calls of any length into whole 32-frame blocks: the input is queued
    until a block is complete, and the output of each block is handed out as the
    calls ask for it, 32 frames late. The output does not depend on how the frames
    are split into calls. Calls of whole blocks can also run directly, without the
    latency, their input staged behind the queued block.

    Either way a call's input is taken into the queues before its outputs are
    touched, and the outputs are silenced before the first block runs: the host's
    output channels may be its input channels, and whatever reads them while the
    call runs (an audio server collecting a late period) finds finished output or
    silence, never the input. Calls longer than maxSliceFrames go slice by slice,
    each taken in and silenced in its turn.

    After reset one block of silence is queued, so the first call already gets its
    output. Only the constructor allocates; process runs on the audio thread.
*/
class BlockFifo
{
public:
    /** Frames each input queue holds. */
    static constexpr int32_t capacityFrames = 24576;

    /** The longest stretch one pass takes: the capacity less the block that can still
        be queued from the previous call. */
    static constexpr int32_t maxSliceFrames = capacityFrames - kBlockSize;

    BlockFifo();

    /** Empties the queues and queues one block of silence. */
    void reset() noexcept;

    /** False when the constructor could not allocate the queues. */
    bool isAllocated() const noexcept   { return queues[0] != nullptr && queues[1] != nullptr; }

    /** True while no output of an earlier block waits to be handed out. */
    bool isDrained() const noexcept     { return pending == 0; }

    /** Copies frames firstFrame.. of the two blocks to each present host output from offset. */
    static void writeOutputs (float* const* outputs, int32_t numOutputs, const AudioBlock* blocks,
                              int32_t offset, int32_t firstFrame, int32_t numFrames) noexcept
    {
        if (outputs == nullptr)
            return;

        for (int32_t c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::memcpy (outputs[c] + offset, blocks[c].data() + firstFrame, sizeof (float) * (size_t) numFrames);
    }

    /** Silences numFrames frames of each present host output. */
    static void clearOutputs (float* const* outputs, int32_t numOutputs, int32_t numFrames) noexcept
    {
        if (outputs == nullptr)
            return;

        for (int32_t c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::memset (outputs[c], 0, sizeof (float) * (size_t) numFrames);
    }

    /** One host call: missing channels (past the counts, or null) are silence in and
        not written out. processBlock (left, right) runs one block and leaves its
        output in blockOutputs. With direct (only while isDrained(), for a multiple of
        32 frames) every block's output goes out at its own frames and the queues keep
        what they hold. */
    template <typename ProcessBlock>
    void process (float* const* outputs, const float* const* inputs, int32_t numFrames, int32_t numInputs,
                  int32_t numOutputs, const AudioBlock* blockOutputs, bool direct, ProcessBlock&& processBlock) noexcept
    {
        const float* slicedInputs[2];
        float* slicedOutputs[2];

        for (int32_t offset = 0; offset < numFrames; offset += maxSliceFrames)
        {
            for (int32_t c = 0; c < 2; ++c)
            {
                const float* in = (inputs != nullptr && c < numInputs) ? inputs[c] : nullptr;
                float* out = (outputs != nullptr && c < numOutputs) ? outputs[c] : nullptr;
                slicedInputs[c] = in != nullptr ? in + offset : nullptr;
                slicedOutputs[c] = out != nullptr ? out + offset : nullptr;
            }

            processSlice (slicedOutputs, slicedInputs, std::min (maxSliceFrames, numFrames - offset),
                          numOutputs, blockOutputs, direct, processBlock);
        }
    }

private:
    template <typename ProcessBlock>
    void processSlice (float* const* outputs, const float* const* inputs, int32_t numFrames, int32_t numOutputs,
                       const AudioBlock* blockOutputs, bool direct, ProcessBlock& processBlock) noexcept
    {
        // Read once: fill + pending = 32 between calls, so fill <= 32 here.
        int32_t queued = std::clamp (fill, 0, kBlockSize);
        const int32_t waiting = std::clamp (pending, 0, kBlockSize);
        numFrames = std::min (numFrames, capacityFrames - queued);

        // take the whole input in, then silence the outputs it may share memory with
        for (int32_t c = 0; c < 2; ++c)
        {
            float* queue = queues[c].get() + queued;

            if (inputs[c] != nullptr)
                std::memcpy (queue, inputs[c], sizeof (float) * (size_t) numFrames);
            else
                std::memset (queue, 0, sizeof (float) * (size_t) numFrames);
        }

        clearOutputs (outputs, numOutputs, numFrames);

        if (direct)
        {
            // block-exact: the staged input is not queued
            for (int32_t position = 0; position < numFrames; position += kBlockSize)
            {
                processBlock (queues[0].get() + queued + position, queues[1].get() + queued + position);
                writeOutputs (outputs, numOutputs, blockOutputs, position, 0, kBlockSize);
            }

            return;
        }

        queued += numFrames;

        // deliver the tail of the last output block
        const int32_t tailFrames = std::min (waiting, numFrames);

        if (tailFrames > 0)
            writeOutputs (outputs, numOutputs, blockOutputs, 0, kBlockSize - waiting, tailFrames);

        // process whole blocks until the call's outputs are covered
        int32_t position = tailFrames;
        int32_t consumed = 0;
        bool ranBlock = false;

        while (position < numFrames && consumed + kBlockSize <= queued)
        {
            processBlock (queues[0].get() + consumed, queues[1].get() + consumed);
            writeOutputs (outputs, numOutputs, blockOutputs, position, 0, std::min (kBlockSize, numFrames - position));

            position += kBlockSize;
            consumed += kBlockSize;
            ranBlock = true;
        }

        pending = ranBlock ? position - numFrames : waiting - tailFrames;
        queued -= consumed;

        for (int32_t c = 0; c < 2; ++c)
            std::memmove (queues[c].get(), queues[c].get() + consumed, sizeof (float) * (size_t) queued);

        fill = queued;
    }

    AlignedFloatArray queues[2];
    int32_t fill = kBlockSize;
    int32_t pending = 0;
};
