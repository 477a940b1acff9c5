#pragma once

#include "engine/AudioBlock.h"

#include <complex>
#include <cstdint>

struct AnalogSection;

/** A second-order recursive section written around z = 1, for poles and zeros close
    to DC that single precision cannot hold in the direct form.

    With u = 1 - z^-1 the section realises
        H(z) = (b0 u^2 + p z^-1 + q z^-1 u) / (u^2 - pp z^-1 - qq z^-1 u),
    the direct form's polynomials re-expanded about z = 1. The DC gain is p / -pp and
    the slopes near DC sit in q and qq, each stored on its own scale: a direct-form
    section with two poles at 20 Hz and 44.1 kHz keeps its DC gain only to about 1 %
    in single precision, this form to about 1e-6.

    The coefficients are stored in single precision; the section runs in double. A
    rounding of y is fed back through 1 / (u^2 - pp z^-1 - qq z^-1 u), whose gain at
    DC is 1 / -pp (about 3e5 with two poles at 20 Hz and 88.2 kHz): in single precision
    that moves the DC gain of the running filter by a percent and leaves a slowly
    decaying signal stuck where the correction falls below half a unit of y.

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
    its own state (in double, see DcSection; the loop blocks stay float).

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
                s.x1[i] = s.dx[i] = s.y1[i] = s.dy[i] = 0.0;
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
        alignas (32) double x1[maxLoops] = {};
        alignas (32) double dx[maxLoops] = {};
        alignas (32) double y1[maxLoops] = {};
        alignas (32) double dy[maxLoops] = {};
    };

    /** Two lanes of doubles; every operation works lane by lane with the scalar IEEE
        result (GCC and Clang map it to one SSE register). */
    typedef double Double2 __attribute__ ((vector_size (16)));

    /** Four lanes as two such registers (a plain struct, so no wide-vector ABI). */
    struct Double4
    {
        Double2 lo, hi;

        friend Double4 operator+ (Double4 a, Double4 b) noexcept   { return { a.lo + b.lo, a.hi + b.hi }; }
        friend Double4 operator- (Double4 a, Double4 b) noexcept   { return { a.lo - b.lo, a.hi - b.hi }; }
        friend Double4 operator* (double k, Double4 a) noexcept    { return { k * a.lo, k * a.hi }; }
    };

    static Double4 load4 (const double* p) noexcept     { return { Double2 { p[0], p[1] }, Double2 { p[2], p[3] } }; }
    static void store4 (double* p, Double4 v) noexcept  { p[0] = v.lo[0]; p[1] = v.lo[1]; p[2] = v.hi[0]; p[3] = v.hi[1]; }

    static Double4 load4 (const float* p) noexcept
    {
        return { Double2 { (double) p[0], (double) p[1] }, Double2 { (double) p[2], (double) p[3] } };
    }

    static void store4 (float* p, Double4 v) noexcept
    {
        p[0] = (float) v.lo[0]; p[1] = (float) v.lo[1]; p[2] = (float) v.hi[0]; p[3] = (float) v.hi[1];
    }

    /** One section's coefficients in double, for the lanes. */
    struct Coefficients
    {
        double b0, p, q, pp, qq;

        explicit Coefficients (const DcSection& c) noexcept
            : b0 (c.b0), p (c.p), q (c.q), pp (c.pp), qq (c.qq) {}
    };

    struct LaneState
    {
        Double4 x1, dx, y1, dy;

        LaneState (const Section& s, int32_t group) noexcept
            : x1 (load4 (s.x1 + group)), dx (load4 (s.dx + group)), y1 (load4 (s.y1 + group)), dy (load4 (s.dy + group)) {}

        void store (Section& s, int32_t group) const noexcept
        {
            store4 (s.x1 + group, x1); store4 (s.dx + group, dx); store4 (s.y1 + group, y1); store4 (s.dy + group, dy);
        }

        Double4 step (const Coefficients& c, Double4 x) noexcept
        {
            const Double4 t = x - x1;
            const Double4 forward = c.b0 * (t - dx) + c.p * x1 + c.q * dx;
            const Double4 y = forward + ((y1 + dy) + (c.pp * y1 + c.qq * dy));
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
        const Coefficients s (sections[0].coefficients);
        const Coefficients t (sections[1].coefficients);
        LaneState first (sections[0], group), second (sections[1], group);

        for (int32_t n = 0; n < kBlockSize; ++n)
            store4 (lanes[n] + group, second.step (t, first.step (s, load4 (lanes[n] + group))));

        first.store (sections[0], group);
        second.store (sections[1], group);
    }

    Section sections[2];
};
