#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>
#include <cstring>

/** Four lanes of floats; every operation works lane by lane with the scalar IEEE
    result (GCC and Clang map it to one SSE register, or to four scalars where there
    is none). Used where the compiler would not find the vector form on its own:
    filters run on independent channels side by side, and sums kept in registers. */
typedef float Float4 __attribute__ ((vector_size (16)));

namespace FloatLanes
{
    /** Four floats from p (any alignment). */
    inline Float4 load (const float* p) noexcept     { Float4 v; std::memcpy (&v, p, sizeof (v)); return v; }

    /** Four floats to p (any alignment). */
    inline void store (float* p, Float4 v) noexcept  { std::memcpy (p, &v, sizeof (v)); }

    /** block[i] = block[i] + other[i] over a block: addBlock's result, in vector
        steps the compiler cannot miss (inlined among other work, GCC has left
        addBlock's grouped form scalar). */
    inline void addBlock (float* block, const float* other) noexcept
    {
        for (int32_t n = 0; n < kBlockSize; n += 4)
            store (block + n, load (block + n) + load (other + n));
    }

    /** Lanes a, b, c, d of x followed by y (indices 0..7). */
    template <int a, int b, int c, int d>
    inline Float4 shuffle (Float4 x, Float4 y) noexcept
    {
       #if defined (__clang__)
        return __builtin_shufflevector (x, y, a, b, c, d);
       #else
        typedef int32_t Index4 __attribute__ ((vector_size (16)));
        return __builtin_shuffle (x, y, Index4 { a, b, c, d });
       #endif
    }

    /** Transposes four rows of four lanes in place (row k, lane j becomes row j, lane k). */
    inline void transpose (Float4& v0, Float4& v1, Float4& v2, Float4& v3) noexcept
    {
        const Float4 t0 = shuffle<0, 4, 1, 5> (v0, v1), t1 = shuffle<0, 4, 1, 5> (v2, v3);
        const Float4 t2 = shuffle<2, 6, 3, 7> (v0, v1), t3 = shuffle<2, 6, 3, 7> (v2, v3);
        v0 = shuffle<0, 1, 4, 5> (t0, t1);
        v1 = shuffle<2, 3, 6, 7> (t0, t1);
        v2 = shuffle<0, 1, 4, 5> (t2, t3);
        v3 = shuffle<2, 3, 6, 7> (t2, t3);
    }
}
