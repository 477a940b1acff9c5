#pragma once

#include "engine/DelayLine.h"
#include "engine/Lfo.h"

#include <cstdint>

/** A delay-line all-pass whose delay is swept by a triangle LFO: the delay is
    length + offset, the offset following depth x LFO once per block and ramped per
    sample, read with cubic interpolation.

    The sweep is limited so that the delay stays at least 2 samples and within the
    buffer: the effective depth never exceeds length - 2 (nor size - 2 - length),
    whatever the set depth. Audio thread (or the owner while audio does not run).
*/
class ModulatedAllpass : public DelayLine
{
public:
    explicit ModulatedAllpass (int32_t maximumLength = defaultMaximumLength) noexcept;
    ~ModulatedAllpass() override = default;

    /** Triangle modulation of depthSamples either way at rateHz. */
    void setModulation (int32_t depthSamples, float rateHz) noexcept;

    /** Adopts the host sample rate for the LFO. */
    void setSampleRate (float sampleRate) noexcept;

    /** Clears the line and restarts the LFO at a phase 0..1 (0.5 starts at the
        triangle's bottom, i.e. the offset at minus the depth). */
    void reset (float startPhase) noexcept;

    /** The modulated all-pass over one block; out may be in. */
    void process (float* out, const float* in) noexcept;

    Lfo lfo;
    int32_t currentOffset = 0;      // 16.16 samples added to the delay
    int32_t offsetIncrement = 0;    // per sample, 16.16
    float depth = 0.0f;             // samples x 65536

private:
    int32_t limitedDepth() const noexcept;
    int32_t nextTargetOffset (int32_t limit) noexcept;

    /** One block's sweep: the offset ramp and the whole-sample delays it spans. */
    struct Sweep
    {
        int32_t offset;         // 16.16, at the block's first sample
        int32_t step;           // per sample, 16.16
        int32_t distance;       // write index - read index
        int32_t shortest;       // the ramp is monotonic: its delays lie between those of the ends
        int32_t longest;
        bool reachesCleared;    // the oldest point reaches samples older than the last clear
    };

    __attribute__ ((always_inline)) Sweep nextSweep() noexcept;

    /** The passes of one block by where its reads lie; each advances the line. */
    __attribute__ ((always_inline)) void filterInBuffer (float* out, const float* in, const Sweep& sweep) noexcept;
    __attribute__ ((always_inline)) void filterSilentPast (float* out, const float* in, const Sweep& sweep) noexcept;
    __attribute__ ((always_inline)) void filterGathered (float* out, const float* in, const Sweep& sweep,
                                                         bool contiguous) noexcept;
    __attribute__ ((always_inline)) void filterShortDelay (float* out, const float* in, const Sweep& sweep) noexcept;

    __attribute__ ((always_inline)) void advanceBlock (const Sweep& sweep) noexcept;
};
