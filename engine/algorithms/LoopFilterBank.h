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
    /** out[i] = out[i] + inputs[k][i] x gain for k = 0 .. count - 1 in turn (as one
        addScaledBlock per input would), the sums of the whole block held in registers
        across the inputs. Audio thread. */
    inline void addScaledInputs (float* out, const float* const* inputs, int32_t count, float gain) noexcept
    {
        constexpr int32_t steps = kBlockSize / 4;
        Float4 sum[steps];

        for (int32_t n = 0; n < steps; ++n)
            sum[n] = FloatLanes::load (out + 4 * n);

        for (int32_t k = 0; k < count; ++k)
        {
            const float* in = inputs[k];

            for (int32_t n = 0; n < steps; ++n)
                sum[n] = sum[n] + FloatLanes::load (in + 4 * n) * gain;
        }

        for (int32_t n = 0; n < steps; ++n)
            FloatLanes::store (out + 4 * n, sum[n]);
    }

    /** Runs one filter per loop from the loops' inputs (blocks of 32 samples; an
        input may be its loop's own block) into the loops' blocks, four loops as the
        lanes of one vector step. The blocks are turned into lanes four samples at a
        time in registers.

        makeGroup (group) gives the filter of loops group .. group + 3 (lanes past
        numLoops carry silence and are dropped): an object with
        `Float4 step (Float4 x)` for one sample of its four loops and
        `finish()` to store its state. Audio thread; nothing allocates. */
    template <typename MakeGroup>
    inline void run (const float* const* inputs, AudioBlock* loops, int32_t numLoops, MakeGroup&& makeGroup) noexcept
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

/** The decay filters of up to fourteen recirculating loops (both sides of a network
    of seven loops per side) that share one design: two cascaded DcSections per loop,
    the same coefficients in every loop, each loop with its own state. The sections
    run in double precision (see DcSection); the loop blocks stay float.

    Loops 2k and 2k + 1 run side by side as the lanes of one double vector, so the
    recursions of two loops share every vector step; every loop gives exactly what it
    would alone. The second section's input history is the first section's output
    history, kept once. Audio thread; nothing allocates.
*/
class LoopFilterBank
{
public:
    static constexpr int32_t maxLoops = 14;

    /** Takes the coefficients of the two sections; the states stay. */
    void setCoefficients (const DcSection& first, const DcSection& second) noexcept
    {
        coefficients[0] = first;
        coefficients[1] = second;
    }

    /** Zeroes every loop's state. */
    void resetState() noexcept
    {
        for (auto& s : states)
            s = PairState();
    }

    /** Filters one block of each of numLoops loops in place, section 0 then section 1. */
    void process (AudioBlock* loops, int32_t numLoops) noexcept
    {
        const float* inputs[maxLoops] = {};
        float* outputs[maxLoops] = {};

        for (int32_t i = 0; i < numLoops && i < maxLoops; ++i)
        {
            inputs[i] = loops[i].data();
            outputs[i] = loops[i].data();
        }

        filter (inputs, outputs, numLoops);
    }

    /** Adds gain times every loop's input block to out (loop 0 first), then filters
        the inputs into the loops' blocks as process does. */
    void addAndProcess (float* out, float gain, const float* const* inputs, AudioBlock* loops, int32_t numLoops) noexcept
    {
        numLoops = numLoops < 0 ? 0 : (numLoops > maxLoops ? maxLoops : numLoops);
        float* outputs[maxLoops] = {};

        for (int32_t i = 0; i < numLoops; ++i)
            outputs[i] = loops[i].data();

        if (out != nullptr)
            LoopLanes::addScaledInputs (out, inputs, numLoops, gain);

        filter (inputs, outputs, numLoops);
    }

    /** Filters the blocks inputs[i] into outputs[i] for numLoops loops (an input may
        be its own output), loop i with state i. */
    void filter (const float* const* inputs, float* const* outputs, int32_t numLoops) noexcept
    {
        numLoops = numLoops < 0 ? 0 : (numLoops > maxLoops ? maxLoops : numLoops);
        const DirectForm first (coefficients[0]), second (coefficients[1]);
        alignas (16) float discard[kBlockSize];     // where the lane past an odd count goes

        for (int32_t loop = 0; loop < numLoops; loop += 2)
        {
            if (loop + 1 < numLoops)
            {
                filterPair (states[loop / 2], first, second, inputs[loop], inputs[loop + 1], outputs[loop], outputs[loop + 1]);
            }
            else
            {
                // the pair's second lane runs on silence and keeps its state
                PairState state = states[loop / 2];
                filterPair (state, first, second, inputs[loop], silence.data(), outputs[loop], discard);
                states[loop / 2].keepFirstLane (state);
            }
        }
    }

private:
    static constexpr int32_t maxPairs = (maxLoops + 1) / 2;
    static constexpr AudioBlock silence {};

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

    /** Both sections' states for two loops: x the loops' inputs, y the first
        section's outputs (the second section's inputs), z the second's. */
    struct PairState
    {
        Double2 x1 {}, x2 {}, y1 {}, y2 {}, z1 {}, z2 {};

        void keepFirstLane (const PairState& s) noexcept
        {
            x1[0] = s.x1[0]; x2[0] = s.x2[0];
            y1[0] = s.y1[0]; y2[0] = s.y2[0];
            z1[0] = s.z1[0]; z2[0] = s.z2[0];
        }
    };

    /** Runs both sections over one block of loops a and b. */
    static void filterPair (PairState& state, const DirectForm& s, const DirectForm& t,
                            const float* a, const float* b, float* outA, float* outB) noexcept;

    DcSection coefficients[2];
    PairState states[maxPairs];     // loops 2k and 2k + 1 in the lanes of pair k
};
