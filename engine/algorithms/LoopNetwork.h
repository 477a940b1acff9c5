#pragma once

#include "engine/AudioBlock.h"
#include "engine/Biquad.h"
#include "engine/DelayLine.h"
#include "engine/ModulatedAllpass.h"

#include <cstdint>

/** The reverb network of Spaces and Source: per side, three diffusing all-passes
    (the third modulated) feed seven independent recirculating loops, each an
    all-pass (the odd ones modulated) followed by a delay. The loops' decay filters
    belong to the algorithm, which taps the loops' outputs and runs the filters on
    the loop blocks after each block.

    Block size 32, no latency. reset() clears every line and loop block and restarts
    the modulators. Audio thread (or the owner while audio is stopped); only the
    constructor allocates.
*/
class LoopNetwork
{
public:
    static constexpr int32_t loopsPerSide = 7;
    static constexpr int32_t diffusersPerSide = 3;

    /** Which loop all-passes of the right side get +c: AR0, AR5 and AR6, or none. */
    enum class OuterRightSign { negative, positive };

    /** One stored set of lengths (samples at 44100 Hz) and the loop all-pass
        coefficient c: AL0 gets +c, AR0, AR5 and AR6 the outer right sign, the
        others -c. */
    struct Layout
    {
        float diffusersLeft[diffusersPerSide];
        float diffusersRight[diffusersPerSide];
        float coefficient;
        float delaysLeft[loopsPerSide];
        float allpassesLeft[loopsPerSide];
        float delaysRight[loopsPerSide];
        float allpassesRight[loopsPerSide];
        OuterRightSign outerRightSign;
    };

    /** Allocates the diffusers and the loop lines at these capacities (samples). */
    LoopNetwork (int32_t diffuserCapacity, int32_t loopCapacity) noexcept;

    /** Sets every length from a layout: a stored length N becomes int (N x factor x
        rate / 44100), the diffusers by diffuserFactor, the loops by loopFactor; and
        the loop all-pass coefficients. */
    void setLayout (const Layout& layout, float diffuserFactor, float loopFactor, float sampleRate) noexcept;

    /** Diffuser coefficients from "Rev Diffuse" (normalised): k = 0.04 + 0.56 n;
        XL1 -k, XL2 +k, XL3 -k, XR1..XR3 -k. */
    void setDiffusion (float diffuseNormalised) noexcept;

    /** The fixed modulation of the third diffusers and of loop all-passes 1, 3 and 5. */
    void setFixedModulation() noexcept;

    /** Clears every line and loop block and restarts the modulators at phase 0. */
    void reset() noexcept;

    /** Clears every line and nothing else: before new lengths, so that the longer
        ones uncover nothing left to zero (a reset still follows them). */
    void clearLines() noexcept;

    /** Runs one side: diffuses the input and feeds it into every loop, whose block
        then holds the loop's output. Call once per side per block; the owner then
        adds the outputs to its own and filters the blocks for their next pass
        (LoopLanes::run does both in one pass). */
    void processSide (int32_t side, const float* input) noexcept;

    /** The loops' carried blocks of a side (0 left, 1 right), which their decay filters
        write for the loops' next pass. */
    AudioBlock* getLoopBlocks (int32_t side) noexcept      { return loopBlocks[side]; }

    /** The loops' outputs of a side's last processSide, one block each: read in place in
        the loop line, or the loop's block. Valid until the next processSide of the side. */
    const float* const* getLoopOutputs (int32_t side) const noexcept   { return loopOutputs[side]; }

    /** Calls visit (DelayLine&) for each of its delay lines, in the order they are built. */
    template <typename Visit>
    void forEachDelayLine (Visit&& visit)
    {
        visitDelayLines (visit, diffusers, loopAllpasses, loopDelays);
    }

private:
    /** A loop's delay, whose output can be read where it lies in the buffer. */
    class LoopDelay : public DelayLine
    {
    public:
        using DelayLine::DelayLine;

        /** readWriteBlock (fallback, in), except that when the block read is one run the
            write leaves alone, it is not copied: returns where the output lies (valid
            until the next write), fallback or the buffer. */
        const float* writeAndRead (const float* in, float* fallback) noexcept;

        /** Where the next block can be stored straight into the buffer, with the block
            read then taken where it lies (as writeAndRead's in-place case): the buffer
            at the write index, or nullptr. A caller that stores the block there calls
            finishDirectWrite next, before anything else touches the line. */
        float* directWriteTarget() const noexcept;

        /** Advances past the block stored at directWriteTarget() and returns where the
            block read lies (valid until the next write). */
        const float* finishDirectWrite() noexcept;

    private:
        /** True when the block read lies in one run of the buffer, clear of the block
            written and within what was written since the last clear. */
        bool readsInPlace() const noexcept;
    };

    ModulatedAllpass diffusers[2][diffusersPerSide];
    ModulatedAllpass loopAllpasses[2][loopsPerSide];
    LoopDelay loopDelays[2][loopsPerSide];
    AudioBlock loopBlocks[2][loopsPerSide];
    const float* loopOutputs[2][loopsPerSide] {};
    AudioBlock diffusedA, diffusedB;
};

/** The input filter of the Spaces and Source networks: a low shelf (d s + d wL) /
    (d s + wL), d the "Lo Dump" gain (1 at high frequencies), times the high cut
    wH / (s + wH), with wL = 6.283 lowCutHz, wH = 6.283 highCutHz. */
void designLoopNetworkInputFilter (Biquad& filter, float lowCutHz, float lowDumpDb, float highCutHz) noexcept;

