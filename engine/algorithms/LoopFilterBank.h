#pragma once

#include "engine/AudioBlock.h"
#include "engine/algorithms/FloatLanes.h"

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

namespace LoopLanes
{
    /** Runs one filter per loop from the loops' inputs (blocks of 32 samples; an
        input may be its loop's own block) into the loops' blocks, four loops as the
        lanes of one vector step; before filtering, adds gain times every loop's input
        to out, loop 0 first (as addScaledBlock per loop would), unless out is null.
        The blocks are turned into lanes four samples at a time in registers.

        makeGroup (group) gives the filter of loops group .. group + 3 (lanes past
        numLoops carry silence and are dropped): an object with
        `Float4 step (Float4 x)` for one sample of its four loops and
        `finish()` to store its state. Audio thread; nothing allocates. */
    template <typename MakeGroup>
    inline void run (const float* const* inputs, AudioBlock* loops, int32_t numLoops, float* out, float gain, MakeGroup&& makeGroup) noexcept
    {
        static constexpr AudioBlock silence {};
        alignas (16) float discard[kBlockSize];     // where lanes past numLoops go

        for (int32_t group = 0; group < numLoops; group += 4)
        {
            const int32_t used = numLoops - group < 4 ? numLoops - group : 4;
            const float* in[4];
            float* dst[4];

            for (int32_t k = 0; k < 4; ++k)
            {
                in[k] = k < used ? inputs[group + k] : silence.data();
                dst[k] = k < used ? loops[group + k].data() : discard;
            }

            auto filter = makeGroup (group);

            for (int32_t n = 0; n < kBlockSize; n += 4)
            {
                Float4 v0 = FloatLanes::load (in[0] + n), v1 = FloatLanes::load (in[1] + n),
                       v2 = FloatLanes::load (in[2] + n), v3 = FloatLanes::load (in[3] + n);

                // tap the loops' outputs
                if (out != nullptr)
                {
                    Float4 sum = FloatLanes::load (out + n) + v0 * gain;
                    if (used > 1)   sum = sum + v1 * gain;
                    if (used > 2)   sum = sum + v2 * gain;
                    if (used > 3)   sum = sum + v3 * gain;
                    FloatLanes::store (out + n, sum);
                }

                // filter sample n, n + 1, n + 2, n + 3 of every loop, a loop per lane
                FloatLanes::transpose (v0, v1, v2, v3);
                v0 = filter.step (v0);
                v1 = filter.step (v1);
                v2 = filter.step (v2);
                v3 = filter.step (v3);
                FloatLanes::transpose (v0, v1, v2, v3);

                FloatLanes::store (dst[0] + n, v0);
                FloatLanes::store (dst[1] + n, v1);
                FloatLanes::store (dst[2] + n, v2);
                FloatLanes::store (dst[3] + n, v3);
            }

            filter.finish();
        }
    }
}

/** The decay filters of up to eight recirculating loops that share one design: two
    cascaded DcSections per loop, the same coefficients in every loop, each loop with
    its own state. The sections run in double precision (see DcSection); the loop
    blocks stay float.

    The loops run side by side through LoopLanes::run, four loops per float vector and
    two per double vector step, so the recursions of different loops overlap instead of
    waiting on each other; every loop gives exactly what it would alone. The states are
    kept in lane layout. Audio thread; nothing allocates.
*/
class LoopFilterBank
{
public:
    static constexpr int32_t maxLoops = 8;

    /** Takes the coefficients of the two sections; the states stay. */
    void setCoefficients (const DcSection& first, const DcSection& second) noexcept
    {
        coefficients[0] = first;
        coefficients[1] = second;
    }

    /** Zeroes every loop's state. */
    void resetState() noexcept
    {
        for (auto& pair : states)
            for (auto& s : pair)
                s = LaneState();
    }

    /** Filters one block of each of numLoops loops in place, section 0 then section 1. */
    void process (AudioBlock* loops, int32_t numLoops) noexcept
    {
        const float* inputs[maxLoops] = {};

        for (int32_t i = 0; i < numLoops && i < maxLoops; ++i)
            inputs[i] = loops[i].data();

        addAndProcess (nullptr, 0.0f, inputs, loops, numLoops);
    }

    /** Adds gain times every loop's input block to out (loop 0 first), then filters
        the inputs into the loops' blocks as process does. */
    void addAndProcess (float* out, float gain, const float* const* inputs, AudioBlock* loops, int32_t numLoops) noexcept
    {
        numLoops = numLoops < 0 ? 0 : (numLoops > maxLoops ? maxLoops : numLoops);
        const DirectForm first (coefficients[0]), second (coefficients[1]);

        LoopLanes::run (inputs, loops, numLoops, out, gain, [this, &first, &second] (int32_t group)
        {
            return Group (states + group / pairSize, first, second);
        });
    }

private:
    /** Loops per double vector step: two doubles fill one SSE register. */
    static constexpr int32_t pairSize = 2;

    /** Two lanes of doubles; every operation works lane by lane with the scalar IEEE
        result (GCC and Clang map it to one SSE register). */
    typedef double Double2 __attribute__ ((vector_size (16)));

    /** A section's direct form, expanded in double from its stored coefficients:
            y = n0 x + n1 x1 + n2 x2 + m1 y1 + m2 y2.
        The float terms span far fewer bits than a double holds, so the expansion is
        exact (or within a unit of the largest term) and the response is the stored one. */
    struct DirectForm
    {
        Double2 n0, n1, n2, m1, m2;     // each coefficient in both lanes

        explicit DirectForm (const DcSection& c) noexcept
            : n0 (both ((double) c.b0)),
              n1 (both ((double) c.p + (double) c.q - 2.0 * (double) c.b0)),
              n2 (both ((double) c.b0 - (double) c.q)),
              m1 (both (2.0 + (double) c.pp + (double) c.qq)),
              m2 (both (-1.0 - (double) c.qq)) {}

        static Double2 both (double v) noexcept    { return Double2 { v, v }; }
    };

    /** One section's state for two loops. */
    struct LaneState
    {
        Double2 x1 {}, x2 {}, y1 {}, y2 {};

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

    /** Both sections of four loops (two pairs), the states held in registers. */
    struct Group
    {
        Group (LaneState (*pairStates)[2], const DirectForm& first, const DirectForm& second) noexcept
            : stored (pairStates), s (first), t (second),
              low0 (pairStates[0][0]), low1 (pairStates[0][1]), high0 (pairStates[1][0]), high1 (pairStates[1][1]) {}

        /** One sample of the four loops: widened, both sections in double, rounded back. */
        Float4 step (Float4 x) noexcept
        {
            const Double2 low = low1.step (t, low0.step (s, Double2 { (double) x[0], (double) x[1] }));
            const Double2 high = high1.step (t, high0.step (s, Double2 { (double) x[2], (double) x[3] }));
            return Float4 { (float) low[0], (float) low[1], (float) high[0], (float) high[1] };
        }

        void finish() noexcept
        {
            stored[0][0] = low0;
            stored[0][1] = low1;
            stored[1][0] = high0;
            stored[1][1] = high1;
        }

        LaneState (*stored)[2];
        const DirectForm& s;
        const DirectForm& t;
        LaneState low0, low1, high0, high1;
    };

    DcSection coefficients[2];
    LaneState states[maxLoops / pairSize][2];     // [pair of loops][section]
};
