#pragma once

#include "engine/AudioBlock.h"

#include <complex>
#include <cstdint>
#include <cstring>

struct AnalogSection;

/** A second-order recursive section written around z = 1, for poles and zeros close
    to DC that single precision cannot hold in the direct form.

    With u = 1 - z^-1 the section realises
        H(z) = (b0 u^2 + p z^-1 + q z^-1 u) / (u^2 - pp z^-1 - qq z^-1 u),
    the direct form's polynomials re-expanded about z = 1. The DC gain is p / -pp and
    the slopes near DC sit in q and qq, each stored on its own scale: a direct-form
    section with two poles at 20 Hz and 44.1 kHz keeps its DC gain only to about 1 %
    in single precision, this form to about 1e-6.

    Per sample, with the state x1, dx = x1 - x2, y1, dy = y1 - y2:
        y = b0 ((x - x1) - dx) + p x1 + q dx + y1 + dy + pp y1 + qq dy.
*/
struct DcSection
{
    float b0 = 1.0f, p = 0.0f, q = 0.0f, pp = 0.0f, qq = 0.0f;

    /** The bilinear image of an analog section at sampleRate (no pre-warping). */
    void design (const AnalogSection& analog, double sampleRate) noexcept;

    /** Multiplies the numerator by gain. */
    void scale (double gain) noexcept;

    /** The response of the stored coefficients at hz, in double precision. */
    std::complex<double> response (double hz, double sampleRate) const noexcept;
};

/** The decay filters of up to eight recirculating loops that share one design: two
    cascaded DcSections per loop, the same coefficients in every loop, each loop with
    its own state.

    The loops run side by side, one sample of every loop at a time, so the compiler
    can process four loops per vector step and the recursions of different loops
    overlap instead of waiting on each other; every loop gives exactly what it would
    alone. Audio thread; nothing allocates.
*/
class LoopFilterBank
{
public:
    static constexpr int32_t maxLoops = 8;

    /** Takes the coefficients of the two sections; the states stay. */
    void setCoefficients (const DcSection& first, const DcSection& second) noexcept
    {
        sections[0].coefficients = first;
        sections[1].coefficients = second;
    }

    /** Zeroes every loop's state. */
    void resetState() noexcept
    {
        for (auto& s : sections)
            for (int32_t i = 0; i < maxLoops; ++i)
                s.x1[i] = s.dx[i] = s.y1[i] = s.dy[i] = 0.0f;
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
        DcSection coefficients;
        alignas (16) float x1[maxLoops] = {};
        alignas (16) float dx[maxLoops] = {};
        alignas (16) float y1[maxLoops] = {};
        alignas (16) float dy[maxLoops] = {};
    };

    /** Four lanes of floats; every operation works lane by lane with the scalar
        IEEE result (GCC and Clang map it to one SSE register). */
    typedef float Float4 __attribute__ ((vector_size (16)));

    static Float4 load4 (const float* p) noexcept     { Float4 v; std::memcpy (&v, p, sizeof (v)); return v; }
    static void store4 (float* p, Float4 v) noexcept  { std::memcpy (p, &v, sizeof (v)); }

    struct LaneState
    {
        Float4 x1, dx, y1, dy;

        LaneState (const Section& s, int32_t group) noexcept
            : x1 (load4 (s.x1 + group)), dx (load4 (s.dx + group)), y1 (load4 (s.y1 + group)), dy (load4 (s.dy + group)) {}

        void store (Section& s, int32_t group) const noexcept
        {
            store4 (s.x1 + group, x1); store4 (s.dx + group, dx); store4 (s.y1 + group, y1); store4 (s.dy + group, dy);
        }

        Float4 step (const DcSection& c, Float4 x) noexcept
        {
            const Float4 t = x - x1;
            const Float4 forward = c.b0 * (t - dx) + c.p * x1 + c.q * dx;
            const Float4 y = forward + ((y1 + dy) + (c.pp * y1 + c.qq * dy));
            dx = t;
            x1 = x;
            dy = y - y1;
            y1 = y;
            return y;
        }
    };

    /** Runs both sections over one group of four loops, the states held in registers. */
    void processGroup (float (*lanes)[maxLoops], int32_t group) noexcept
    {
        const DcSection s = sections[0].coefficients;
        const DcSection t = sections[1].coefficients;
        LaneState first (sections[0], group), second (sections[1], group);

        for (int32_t n = 0; n < kBlockSize; ++n)
            store4 (lanes[n] + group, second.step (t, first.step (s, load4 (lanes[n] + group))));

        first.store (sections[0], group);
        second.store (sections[1], group);
    }

    Section sections[2];
};
