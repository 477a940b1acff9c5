#pragma once

#include "engine/AudioBlock.h"
#include "engine/DelayLine.h"
#include "engine/algorithms/FloatLanes.h"
#include "engine/algorithms/MultiTapLine.h"

#include <cstdint>

/*  The Hall's block passes over several delay lines. Each fused pass runs the lines
    in one loop, with the per-sample formulas of the line operations it stands for,
    when every line works straight in its buffer; otherwise it returns false and
    changes nothing, and the caller runs those operations one after another. A fused
    pass gives, bit for bit, what its sequence gives. Audio thread.
*/
namespace hallPasses
{
    using FloatLanes::load;
    using FloatLanes::store;

    // FL2's and FR2's taps, relative to the lines' gain c.
    constexpr float inputLine2TapGain = 3.2f;

    // readWriteBlock works straight in the buffer (static, local to each file, so that
    // the compiler inlines it into the passes as it did a file's own helper; with an
    // inline one shared between files it arranged the Hall's block differently)
    static inline bool isStraightDelay (const DelayLine& line) noexcept
    {
        return line.getLength() >= kBlockSize && line.hasStraightRuns();
    }

    // comb.processScaledComb (out, in, gain), first.processAllpass (out, out),
    // second.processAllpass (out, out)
    __attribute__ ((always_inline)) inline bool diffuseInput (DelayLine& comb, DelayLine& first, DelayLine& second,
                                                              float* out, const float* in, float gain) noexcept
    {
        if (! (comb.hasStraightRuns() && first.hasStraightRuns() && second.hasStraightRuns()))
            return false;

        const float gc = comb.coefficient, g1 = first.coefficient, g2 = second.coefficient;
        const auto c = comb.takeStraightRuns();
        const auto a = first.takeStraightRuns();
        const auto b = second.takeStraightRuns();

        for (int i = 0; i < kBlockSize; i += 4)
        {
            const Float4 x = load (in + i) * gain;
            const Float4 y0 = load (c.read + i);
            store (c.store + i, x + gc * y0);
            const Float4 y1 = load (a.read + i) - g1 * y0;
            store (a.store + i, y0 + g1 * y1);
            const Float4 y2 = load (b.read + i) - g2 * y1;
            store (b.store + i, y1 + g2 * y2);
            store (out + i, y2);
        }

        return true;
    }

    // addScaledSubtractBlock (block, tap, tapGain, carried), allpass.processAllpass (block, block),
    // delay.readWriteBlock (carried, block); block is left as it was
    __attribute__ ((always_inline)) inline bool runSectionOne (DelayLine& allpass, DelayLine& delay, const float* block,
                                                               const float* tap, float tapGain, float* carried) noexcept
    {
        if (! (allpass.hasStraightRuns() && isStraightDelay (delay)))
            return false;

        const float g = allpass.coefficient;
        const auto a = allpass.takeStraightRuns();
        const auto d = delay.takeStraightRuns();

        for (int i = 0; i < kBlockSize; i += 4)
        {
            const Float4 t = (load (block + i) + load (tap + i) * tapGain) - load (carried + i);
            const Float4 y = load (a.read + i) - g * t;
            store (a.store + i, t + g * y);
            const Float4 next = load (d.read + i);
            store (d.store + i, y);
            store (carried + i, next);
        }

        return true;
    }

    // line.readWriteBlock (block, in), addInputTap (block, line, tapSamples, c),
    // addScaledBlock (block, carried, carriedGain), for a tap a block or more back
    // (so that it reads nothing this block stores)
    __attribute__ ((always_inline)) inline bool runSectionTwoInput (DelayLine& line, float* block, const float* in,
                                                                    int32_t tapSamples, float c, const float* carried,
                                                                    float carriedGain) noexcept
    {
        if (tapSamples < kBlockSize || ! isStraightDelay (line))
            return false;

        const auto runs = line.takeStraightRuns();
        float scratch[kBlockSize];
        const float* tap = DelayLine::RunReader (line).run (tapSamples, scratch);
        const float tapGain = inputLine2TapGain * c;

        for (int i = 0; i < kBlockSize; i += 4)
        {
            const Float4 x = load (in + i);
            const Float4 d = load (runs.read + i);
            store (runs.store + i, x);
            store (block + i, (d * c + load (tap + i) * tapGain) + load (carried + i) * carriedGain);
        }

        return true;
    }

    // first.readWriteBlock (carried, block), mixBlock (carried, noise, carried, gain),
    // allpass.processAllpass (block, carried), second.readWriteBlock (carried, block);
    // block is left as it was
    __attribute__ ((always_inline)) inline bool runSectionEnd (DelayLine& first, DelayLine& allpass, DelayLine& second,
                                                               const float* block, const float* noise, float gain,
                                                               float* carried) noexcept
    {
        if (! (isStraightDelay (first) && allpass.hasStraightRuns() && isStraightDelay (second)))
            return false;

        const float g = allpass.coefficient;
        const auto d1 = first.takeStraightRuns();
        const auto a = allpass.takeStraightRuns();
        const auto d2 = second.takeStraightRuns();

        for (int i = 0; i < kBlockSize; i += 4)
        {
            const Float4 m = load (block + i);
            const Float4 e = load (noise + i) + load (d1.read + i) * gain;
            store (d1.store + i, m);
            const Float4 y = load (a.read + i) - g * e;
            store (a.store + i, e + g * y);
            const Float4 next = load (d2.read + i);
            store (d2.store + i, y);
            store (carried + i, next);
        }

        return true;
    }

    // block = block x c + c x 3.2 x (the line's tap), in one pass (out of line, as the
    // compiler kept it while it was the Hall's own: it runs only where a pass declines).
    __attribute__ ((noinline)) inline void addInputTap (float* block, const DelayLine& line, int32_t tapSamples, float c) noexcept
    {
        const DelayLine::RunReader reader (line);

        MultiTap::sumRuns<MultiTap::Start::firstRun> (block, 2, [&] (int32_t k, float* scratch)
        {
            return k == 0 ? MultiTap::Run { block, c }
                          : MultiTap::Run { reader.run (tapSamples, scratch), inputLine2TapGain * c };
        });
    }
}
