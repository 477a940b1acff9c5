#pragma once

#include "engine/AudioBlock.h"
#include "engine/algorithms/FloatLanes.h"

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
    its own state.

    The loops run side by side, one loop per vector lane, four loops per vector step,
    so the recursions of different loops overlap instead of waiting on each other;
    every loop gives exactly what it would alone. The states are kept in lane layout.
    Audio thread; nothing allocates.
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
        for (auto& group : states)
            for (auto& s : group)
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
        LoopLanes::run (inputs, loops, numLoops, out, gain, [this] (int32_t group) { return Group (*this, group / groupSize); });
    }

private:
    /** Loops per vector step. */
    static constexpr int32_t groupSize = 4;
    static constexpr int32_t numGroups = maxLoops / groupSize;

    /** One section's state for four loops. */
    struct LaneState
    {
        Float4 x1 {}, dx {}, y1 {}, dy {};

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

    /** Both sections of one group of four loops, the states held in registers. */
    struct Group
    {
        Group (LoopFilterBank& b, int32_t g) noexcept
            : bank (b), index (g), s (b.coefficients[0]), t (b.coefficients[1]),
              first (b.states[g][0]), second (b.states[g][1]) {}

        Float4 step (Float4 x) noexcept     { return second.step (t, first.step (s, x)); }

        void finish() noexcept
        {
            bank.states[index][0] = first;
            bank.states[index][1] = second;
        }

        LoopFilterBank& bank;
        int32_t index;
        DcSection s, t;
        LaneState first, second;
    };

    DcSection coefficients[2];
    LaneState states[numGroups][2];     // [group][section]
};
