#pragma once

#include "engine/AlignedMemory.h"
#include "engine/AudioBlock.h"
#include "engine/Decimator.h"
#include "engine/Upsampler.h"

#include <cstdint>

class DspModule;

/** Runs a stereo module at a half or a quarter of the host rate: it gathers 2 or 4
    host blocks (each through the decimator's pre-filter as it arrives), decimates
    them to one 32-frame block per side, runs the module once and upsamples its
    output back to 2 or 4 blocks, which it hands out one per call.

    With factor 1 the module runs directly. Otherwise the output of the blocks
    gathered up to block k is heard from block k on: (factor - 1) x 32 frames of
    latency plus the converters' filter delays. reset clears the gathered and
    upsampled blocks, the converters and the counts. Only the constructor allocates;
    process runs on the audio thread.
*/
class DecimationStage
{
public:
    /** Host rates from which the stage halves and quarters the rate. */
    static constexpr float halfRateFrom = 88200.0f;
    static constexpr float quarterRateFrom = 176400.0f;

    /** Allocates the work buffers; factor 1. */
    DecimationStage() noexcept;

    /** The factor the engine uses at a host rate: 4 from 176400 Hz, 2 from 88200 Hz, else 1. */
    static int32_t factorForRate (float hostSampleRate) noexcept;

    /** Adopts a factor of 1, 2 or 4. A new factor restarts the gathering from an empty
        buffer, so no count runs past its buffer. Not while process runs. */
    void setFactor (int32_t newFactor) noexcept;

    int32_t getFactor() const noexcept      { return factor; }

    /** Clears all state. Not while process runs. */
    void reset() noexcept;

    /** One host block: wet receives the module's output for the (left, right) input pair. */
    void process (DspModule& module, AudioBlock* wet, const AudioBlock* input) noexcept;

    /** What a host block that only gathers asks of its caller: run the (left, right)
        input through the two pre-filters into filtered, and take wet as the block's
        output (computed at an earlier block, so independent of this input). */
    struct GatherPass
    {
        Biquad* preFilters[2];
        float* filtered[2];
        const float* wet[2];
    };

    /** When the module does not run at this host block, fills pass and returns true;
        the caller then does the pass's work and calls endGatherPass. The two together
        equal process for such a block. Otherwise returns false: call process. */
    bool beginGatherPass (GatherPass& pass) noexcept;

    /** Completes a block begun with beginGatherPass. */
    void endGatherPass() noexcept;

    /** False when the heap refused a buffer at construction (the module then runs at the host rate). */
    bool hasBuffers() const noexcept;

private:
    static constexpr int32_t maxFactor = 4;
    static constexpr int32_t bufferFrames = maxFactor * kBlockSize;

    void clearBuffers() noexcept;
    Biquad& preFilter (int32_t channel) noexcept;
    float* filteredSlot (int32_t channel) noexcept;
    float* newestWork (int32_t channel) noexcept;
    void keepPreFilterStates() noexcept;

    int32_t factor = 1;
    int32_t gatherCount = 0;
    int32_t readCount = 0;
    AlignedFloatArray gathered[2];      // pre-filtered blocks of the gathering in progress
    AlignedFloatArray upsampled[2];
    AudioBlock decimated[2];
    Decimator decimators[2];
    Upsampler upsamplers[2];
    Biquad gatherStartFilters[2];       // the pre-filters as the gathering in progress found them
};
