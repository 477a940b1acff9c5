#pragma once

#include "engine/AlignedMemory.h"

#include <cstdint>
#include <memory>

/** A single-precision real FFT of one fixed power-of-two size n >= 4, after
    Ooura's real DFT (rdft of his fft4g package: split-radix-4 complex FFT with a
    bit-reversal table, then the real post-processing), all arithmetic in float.

    Packed spectrum of x[0 .. n-1]:
      a[0] = R(0) = sum x[j],  a[1] = R(n/2) = sum x[j] cos(pi j),
      a[2k] = R(k) = sum x[j] cos(2 pi j k / n),
      a[2k + 1] = I(k) = sum x[j] sin(2 pi j k / n)   (positive sine), 0 < k < n/2.

    The constructor builds every table (it allocates); afterwards the plan is
    read-only, so any number of threads may transform their own buffers with it at
    once. A size that is not a power of two from 4 gives an invalid plan whose
    transforms leave the data untouched.
*/
class RealFft
{
public:
    /** Builds the plan for size n. Allocates. */
    explicit RealFft (int32_t size) noexcept;
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** True when the size is a power of two from 4 and the tables exist. */
    bool isValid() const noexcept               { return valid; }

    int32_t getSize() const noexcept            { return n; }

    /** Time signal to packed spectrum, in place on n floats. Any thread; no allocation. */
    void forward (float* data) const noexcept;

    /** Packed spectrum to n/2 times the time signal, in place. Any thread. */
    void inverse (float* data) const noexcept;

    /** inverse, then times 2/n: forward followed by this returns the input. Any thread. */
    void inverseScaled (float* data) const noexcept;

    /** Entries in the work table for size n: 2 + 2^(k/2), k = floor(log2(n/2 + 0.5)). */
    static int32_t workTableSize (int32_t size) noexcept;

    /** The work table: the sizes its twiddle and cosine parts were built for, then
        the bit-reversal offsets. For inspection. */
    const int32_t* getWorkTable() const noexcept    { return ip.get(); }

private:
    int32_t n = 0;
    float inverseScale = 0.0f;
    bool valid = false;
    std::unique_ptr<int32_t[], AlignedFreeDeleter> ip;     // work table
    std::unique_ptr<float[], AlignedFreeDeleter> w;        // n/4 twiddles, then n/4 cosines
};

/** The transform in place on n floats with the tables of a plan for n: direction
    >= 0 forward, < 0 inverse (unscaled). The tables are only read. */
void realFft (int32_t n, int32_t direction, float* data, const int32_t* ip, const float* w) noexcept;
