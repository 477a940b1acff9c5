#pragma once

#include <cstddef>
#include <cstdint>

struct NoiseGenerator;

/** Frames in one engine block: every engine module processes exactly this many. */
constexpr int kBlockSize = 32;

/** 32 frames of 32-bit float, 16-byte aligned, the unit of all engine processing.

    Blocks are members of their owners (often pairs for left and right) and are
    never allocated one by one. All block operations take the data pointer of a
    block and work on exactly 32 samples.
*/
struct alignas (16) AudioBlock
{
    float samples[kBlockSize] = {};

    float* data() noexcept              { return samples; }
    const float* data() const noexcept  { return samples; }

    float& operator[] (int i) noexcept          { return samples[i]; }
    float operator[] (int i) const noexcept     { return samples[i]; }

    /** Kind 1 sets all samples to 1, kind 2 fills them with 32 successive values of
        the noise generator (0 without one), any other kind sets them to 0. */
    void fill (int kind, NoiseGenerator* noise = nullptr) noexcept;
};

/** The engine's host-side blocks in one heap object: the output pair (left, right),
    then four input blocks of which the first two (left, right) are used. */
struct IoBlocks
{
    AudioBlock outputs[2];
    AudioBlock inputs[4];
};
