#pragma once

#include <cstdint>

/** A small interpolating resampler that fits a stored response to a new rate: it
    advances `step` input samples per output sample and picks its kernel by the
    step: Catmull-Rom cubic up to 1, linear up to 1.25, and two smoothing four-tap
    kernels above (up to 2, and from 2), which also low-pass what they skip.

    Output n reads the input around position 1 + n x step (the kernels look one
    sample behind the position); the fractional position carries over between
    calls. Inputs past the end read as zeros. Pure arithmetic, any one thread.
*/
class FractionalResampler
{
public:
    enum Kernel : int32_t
    {
        kernelCubic = 0,
        kernelLinear = 1,
        kernelSmoothed = 2,
        kernelSmoothedHarder = 3
    };

    /** Starts at position 0 with a step; a step that is not finite and positive becomes 1. */
    explicit FractionalResampler (float stepInputSamples = 1.0f) noexcept;

    /** The kernel a step uses. Pure. */
    static Kernel kernelForStep (float step) noexcept;

    /** Writes count samples read from in[0 .. inCount - 1]. */
    void process (float* out, int32_t count, const float* in, int32_t inCount) noexcept;

    float getStep() const noexcept          { return step; }
    float getPosition() const noexcept      { return position; }

private:
    float position = 0.0f;
    float step = 1.0f;
};
