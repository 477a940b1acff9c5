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
};
