#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"

#include <cstdint>
#include <cstring>

/** The decay filters of up to eight recirculating loops that share one design: two
    cascaded second-order sections per loop, the same coefficients in every loop,
    each loop with its own state.

    Each loop computes exactly what a pair of Biquads with those coefficients would
    (the same difference equation in the same order), but the loops run side by side,
    one sample of every loop at a time, so the compiler can process four loops per
    vector step and the recursions of different loops overlap instead of waiting on
    each other. Audio thread; nothing allocates.
*/
class LoopFilterBank
{
public:
    static constexpr int32_t maxLoops = 8;

    /** Takes the coefficients of the two sections; the states stay. */
    void setCoefficients (const Biquad& first, const Biquad& second) noexcept
    {
        sections[0].set (first);
        sections[1].set (second);
    }

    /** Zeroes every loop's state. */
    void resetState() noexcept
    {
        for (auto& s : sections)
            for (int32_t i = 0; i < maxLoops; ++i)
                s.x1[i] = s.x2[i] = s.y1[i] = s.y2[i] = 0.0f;
    }

    /** Filters one block of each of numLoops loops in place, section 0 then section 1. */
    void process (AudioBlock* loops, int32_t numLoops) noexcept
    {
        numLoops = numLoops < 0 ? 0 : (numLoops > maxLoops ? maxLoops : numLoops);

        // Sample-major copy: lanes[n] holds sample n of every loop.
        alignas (16) float lanes[kBlockSize][maxLoops];

        for (int32_t n = 0; n < kBlockSize; ++n)
        {
            for (int32_t loop = 0; loop < numLoops; ++loop)
                lanes[n][loop] = loops[loop].samples[n];

            for (int32_t loop = numLoops; loop < maxLoops; ++loop)
                lanes[n][loop] = 0.0f;
        }

        for (int32_t group = 0; group < maxLoops; group += groupSize)
            if (group < numLoops)
                processGroup (lanes, group);

        for (int32_t loop = 0; loop < numLoops; ++loop)
            for (int32_t n = 0; n < kBlockSize; ++n)
                loops[loop].samples[n] = lanes[n][loop];
    }

private:
    /** Loops per vector step. */
    static constexpr int32_t groupSize = 4;

    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        alignas (16) float x1[maxLoops] = {};
        alignas (16) float x2[maxLoops] = {};
        alignas (16) float y1[maxLoops] = {};
        alignas (16) float y2[maxLoops] = {};

        void set (const Biquad& f) noexcept
        {
            b0 = f.b0; b1 = f.b1; b2 = f.b2; a1 = f.a1; a2 = f.a2;
        }
    };

    /** Four lanes of floats; every operation works lane by lane with the scalar
        IEEE result (GCC and Clang map it to one SSE register). */
    typedef float Float4 __attribute__ ((vector_size (16)));

    static Float4 load4 (const float* p) noexcept     { Float4 v; std::memcpy (&v, p, sizeof (v)); return v; }
    static void store4 (float* p, Float4 v) noexcept  { std::memcpy (p, &v, sizeof (v)); }

    /** Runs both sections over one group of four loops, the states held in registers. */
    void processGroup (float (*lanes)[maxLoops], int32_t group) noexcept
    {
        Section& s = sections[0];
        Section& t = sections[1];
        const float sb0 = s.b0, sb1 = s.b1, sb2 = s.b2, sa1 = s.a1, sa2 = s.a2;
        const float tb0 = t.b0, tb1 = t.b1, tb2 = t.b2, ta1 = t.a1, ta2 = t.a2;

        Float4 sx1 = load4 (s.x1 + group), sx2 = load4 (s.x2 + group), sy1 = load4 (s.y1 + group), sy2 = load4 (s.y2 + group);
        Float4 tx1 = load4 (t.x1 + group), tx2 = load4 (t.x2 + group), ty1 = load4 (t.y1 + group), ty2 = load4 (t.y2 + group);

        for (int32_t n = 0; n < kBlockSize; ++n)
        {
            // y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, as Biquad computes it, per lane.
            const Float4 x = load4 (lanes[n] + group);
            const Float4 y = sb0 * x + sb1 * sx1 + sb2 * sx2 + sa1 * sy1 + sa2 * sy2;
            sx2 = sx1; sx1 = x;
            sy2 = sy1; sy1 = y;

            const Float4 z = tb0 * y + tb1 * tx1 + tb2 * tx2 + ta1 * ty1 + ta2 * ty2;
            tx2 = tx1; tx1 = y;
            ty2 = ty1; ty1 = z;

            store4 (lanes[n] + group, z);
        }

        store4 (s.x1 + group, sx1); store4 (s.x2 + group, sx2); store4 (s.y1 + group, sy1); store4 (s.y2 + group, sy2);
        store4 (t.x1 + group, tx1); store4 (t.x2 + group, tx2); store4 (t.y1 + group, ty1); store4 (t.y2 + group, ty2);
    }

    Section sections[2];
};
