#pragma once

#include "engine/AudioBlock.h"

#include <complex>
#include <cstdint>

struct AnalogSection;

/** The coefficients of a second-order recursive section written around z = 1, for
    poles and zeros close to DC that single-precision coefficients cannot hold in the
    direct form.

    With u = 1 - z^-1 the section realises
        H(z) = (b0 u^2 + p z^-1 + q z^-1 u) / (u^2 - pp z^-1 - qq z^-1 u),
    the direct form's polynomials re-expanded about z = 1. The DC gain is p / -pp and
    the slopes near DC sit in q and qq, each stored on its own scale: a direct-form
    section with two poles at 20 Hz and 44.1 kHz keeps its DC gain only to about 1 %
    in single precision, this form to about 1e-6.

    The coefficients are stored in single precision, but the section must run in
    double (LoopFilterBank does): a rounding of the output is fed back through
    1 / (u^2 - pp z^-1 - qq z^-1 u), whose gain at DC is 1 / -pp (about 3e5 with two
    poles at 20 Hz and 88.2 kHz). With a single-precision state that moves the running
    filter's DC gain by a percent, and a slowly decaying signal stops decaying where
    its change falls below half a unit of the output.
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
    its own state. The sections run in double precision (see DcSection); the loop
    blocks stay float.

    The loops run side by side, one sample of every loop at a time, so the compiler
    can process two loops per vector step and the recursions of different loops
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
                s.x1[i] = s.x2[i] = s.y1[i] = s.y2[i] = 0.0;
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
    /** Loops per vector step: two doubles fill one SSE register. */
    static constexpr int32_t groupSize = 2;

    struct Section
    {
        DcSection coefficients;
        alignas (16) double x1[maxLoops] = {};
        alignas (16) double x2[maxLoops] = {};
        alignas (16) double y1[maxLoops] = {};
        alignas (16) double y2[maxLoops] = {};
    };

    /** Two lanes of doubles; every operation works lane by lane with the scalar IEEE
        result (GCC and Clang map it to one SSE register). */
    typedef double Double2 __attribute__ ((vector_size (16)));

    static Double2 load2 (const double* p) noexcept     { return Double2 { p[0], p[1] }; }
    static void store2 (double* p, Double2 v) noexcept  { p[0] = v[0]; p[1] = v[1]; }
    static Double2 load2 (const float* p) noexcept      { return Double2 { (double) p[0], (double) p[1] }; }
    static void store2 (float* p, Double2 v) noexcept   { p[0] = (float) v[0]; p[1] = (float) v[1]; }

    /** A section's direct form, expanded in double from its stored coefficients:
            y = n0 x + n1 x1 + n2 x2 + m1 y1 + m2 y2.
        The float terms span far fewer bits than a double holds, so the expansion is
        exact (or within a unit of the largest term) and the response is the stored one. */
    struct DirectForm
    {
        double n0, n1, n2, m1, m2;

        explicit DirectForm (const DcSection& c) noexcept
            : n0 (c.b0),
              n1 ((double) c.p + (double) c.q - 2.0 * (double) c.b0),
              n2 ((double) c.b0 - (double) c.q),
              m1 (2.0 + (double) c.pp + (double) c.qq),
              m2 (-1.0 - (double) c.qq) {}
    };

    struct LaneState
    {
        Double2 x1, x2, y1, y2;

        LaneState (const Section& s, int32_t group) noexcept
            : x1 (load2 (s.x1 + group)), x2 (load2 (s.x2 + group)), y1 (load2 (s.y1 + group)), y2 (load2 (s.y2 + group)) {}

        void store (Section& s, int32_t group) const noexcept
        {
            store2 (s.x1 + group, x1); store2 (s.x2 + group, x2); store2 (s.y1 + group, y1); store2 (s.y2 + group, y2);
        }

        Double2 step (const DirectForm& c, Double2 x) noexcept
        {
            const Double2 y = (c.n0 * x + c.n1 * x1 + c.n2 * x2) + (c.m1 * y1 + c.m2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    /** Runs both sections over one group of loops, the states held in registers. */
    void processGroup (float (*lanes)[maxLoops], int32_t group) noexcept
    {
        const DirectForm s (sections[0].coefficients);
        const DirectForm t (sections[1].coefficients);
        LaneState first (sections[0], group), second (sections[1], group);

        for (int32_t n = 0; n < kBlockSize; ++n)
            store2 (lanes[n] + group, second.step (t, first.step (s, load2 (lanes[n] + group))));

        first.store (sections[0], group);
        second.store (sections[1], group);
    }

    Section sections[2];
};
