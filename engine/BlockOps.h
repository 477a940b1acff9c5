#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

/*  Fixed-size block arithmetic. Every operation takes data pointers of 32-float
    blocks and works on exactly kBlockSize samples; a destination may be the same
    block as a source, but blocks must not partly overlap.

    The bodies work in groups of four (all loads of a group before its stores), a
    form that the compiler maps to SSE2 vector instructions whether or not the
    blocks alias, and whose results equal the scalar formulas sample by sample.
    Pure, allocation-free, any thread.
*/

/** block[i] = block[i] x gain */
inline void scaleBlock (float* block, float gain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = block[i + j] * gain;
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** block[i] = block[i] x other[i] */
inline void multiplyBlock (float* block, const float* other) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = block[i + j] * other[i + j];
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** block[i] = block[i] - other[i] */
inline void subtractBlock (float* block, const float* other) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = block[i + j] - other[i + j];
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** block[i] = block[i] + other[i] */
inline void addBlock (float* block, const float* other) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = block[i + j] + other[i + j];
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** block[i] = block[i] + other[i] x gain */
inline void addScaledBlock (float* block, const float* other, float gain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = block[i + j] + other[i + j] * gain;
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** block[i] = (block[i] + other[i] x gain) - subtrahend[i] */
inline void addScaledSubtractBlock (float* block, const float* other, float gain, const float* subtrahend) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = (block[i + j] + other[i + j] * gain) - subtrahend[i + j];
        for (int j = 0; j < 4; ++j) block[i + j] = r[j];
    }
}

/** destination[i] = a[i] + b[i] x gain; destination may be a or b. */
inline void mixBlock (float* destination, const float* a, const float* b, float gain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = a[i + j] + b[i + j] * gain;
        for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
    }
}

/** destination[i] = source[i] x gain */
inline void copyScaledBlock (float* destination, const float* source, float gain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = source[i + j] * gain;
        for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
    }
}

/** destination[i] = a[i] + b[i] */
inline void sumBlocks (float* destination, const float* a, const float* b) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = a[i + j] + b[i + j];
        for (int j = 0; j < 4; ++j) destination[i + j] = r[j];
    }
}

/** destination[i] = source[i] */
inline void copyBlock (float* destination, const float* source) noexcept
{
    std::memmove (destination, source, sizeof (float) * (size_t) kBlockSize);
}

/** block[i] = 0 */
inline void clearBlock (float* block) noexcept
{
    std::memset (block, 0, sizeof (float) * (size_t) kBlockSize);
}

/** Sum of the squares of the 32 samples, accumulated in four interleaved partial sums. */
inline float blockEnergy (const float* block) noexcept
{
    float partial[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < kBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
            partial[j] += block[i + j] * block[i + j];

    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

/** Clears the sign bit of a float: the four words of one 16-byte vector. */
constexpr uint32_t kAbsoluteValueMask[4] = { 0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu };

/** The reduction of four running maxima. */
inline float largestOfFour (const float* lanes) noexcept
{
    const float a = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    const float b = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
    return a > b ? a : b;
}

/** blockPeak in portable C++: the same maxima, lane by lane, as the vector form
    (built everywhere, and tested against it). */
inline float blockPeakPortable (const float* block) noexcept
{
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < kBlockSize; i += 4)
    {
        uint32_t bits[4];
        std::memcpy (bits, block + i, sizeof (bits));

        for (int j = 0; j < 4; ++j)
            bits[j] &= kAbsoluteValueMask[j];

        float magnitude[4];
        std::memcpy (magnitude, bits, sizeof (magnitude));

        for (int j = 0; j < 4; ++j)
            lanes[j] = magnitude[j] > lanes[j] ? magnitude[j] : lanes[j];
    }

    return largestOfFour (lanes);
}

/** max(0, largest absolute value of the 32 samples); NaN samples are ignored.
    Four running maxima of the masked magnitudes, reduced at the end. */
inline float blockPeak (const float* block) noexcept
{
#if defined (__SSE2__)
    // The compiler keeps a scalar maximum scalar (IEEE NaN and signed-zero rules),
    // so the 4-wide form is spelled out; max_ps (m, peak) equals m > peak ? m : peak.
    const __m128 absMask = _mm_castsi128_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (kAbsoluteValueMask)));
    __m128 peak = _mm_setzero_ps();

    for (int i = 0; i < kBlockSize; i += 4)
        peak = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (block + i), absMask), peak);

    float lanes[4];
    _mm_storeu_ps (lanes, peak);
    return largestOfFour (lanes);
#else
    return blockPeakPortable (block);
#endif
}

/** True when none of the 32 samples is NaN or infinite: x - x is 0 for every finite
    x and NaN otherwise, summed in four interleaved partial sums. */
inline bool isBlockFinite (const float* block) noexcept
{
    float partial[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < kBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
            partial[j] += block[i + j] - block[i + j];

    return (partial[0] + partial[1]) + (partial[2] + partial[3]) == 0.0f;
}

/** x where x is a finite number, else 0 (x - x is 0 only for a finite x); a
    compare and a mask once vectorised. */
inline float finiteOrZero (float x) noexcept
{
    return x - x == 0.0f ? x : 0.0f;
}

/** The arguments of one mixBlock call: destination = destination + source x gain. */
struct ScaledBlockRef
{
    float* destination = nullptr;
    const float* source = nullptr;
    float gain = 0.0f;

    /** Adds source x gain into destination. Audio thread. */
    void apply() const noexcept     { mixBlock (destination, destination, source, gain); }
};
