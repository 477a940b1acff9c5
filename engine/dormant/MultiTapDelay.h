#pragma once

#include "engine/AlignedMemory.h"

#include <cstdint>

/** A block-wise delay with up to 32 weighted taps: each block is written into a
    power-of-two ring, and the output is the sum of the taps read behind it. A tap
    at position 0 reads the block just written.

    Construction allocates the ring; nothing else allocates. Positions are kept
    within 0 .. ring size - 32, so no tap reads a block that is still being written
    or wraps onto itself. setTaps and process belong to one thread (the owner's
    audio thread, or any thread while audio does not run).
*/
class MultiTapDelay
{
public:
    static constexpr int32_t maxTaps = 32;

    /** A ring of the next power of two at or above ringSamples (at least 64). Allocates. */
    explicit MultiTapDelay (int32_t ringSamples) noexcept;

    MultiTapDelay (const MultiTapDelay&) = delete;
    MultiTapDelay& operator= (const MultiTapDelay&) = delete;

    /** Copies count (0..32) tap positions in samples and their gains. */
    void setTaps (int32_t count, const int32_t* positions, const float* gains) noexcept;

    /** Writes 32 samples of in and returns the tap sum in out (out may be in). */
    void process (float* out, const float* in) noexcept;

    /** Zeroes the ring and restarts writing at 0. */
    void clear() noexcept;

    int32_t getRingSize() const noexcept            { return ringSize; }
    int32_t getNumTaps() const noexcept             { return numTaps; }
    int32_t getTapPosition (int32_t tap) const noexcept  { return tap >= 0 && tap < numTaps ? positions[tap] : 0; }
    float getTapGain (int32_t tap) const noexcept   { return tap >= 0 && tap < numTaps ? gains[tap] : 0.0f; }

private:
    int32_t positions[maxTaps] = {};
    float gains[maxTaps] = {};
    int32_t ringSize = 0;
    int32_t numTaps = 0;
    int32_t writeIndex = 0;
    AlignedFloatArray ring;
};
