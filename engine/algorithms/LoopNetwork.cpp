/*
 * Turns an input block into seven recirculating loop outputs per side. The setters only fix
 * lengths, coefficients and modulation; processSide moves the audio, through three all-passes in
 * series and then, added to each carried loop block, through that loop's all-pass and delay. It
 * leaves a pointer to each output in loopOutputs, and the owner must write the filtered result
 * back into the loop block before the side runs again. The sides share only the scratch blocks
 * diffusedA and diffusedB, whose contents do not outlast a processSide call.
 */
#include "engine/algorithms/LoopNetwork.h"

#include "engine/BlockOps.h"
#include "engine/algorithms/AlgorithmCommon.h"
#include "engine/algorithms/LoopFilterBank.h"

#include <cmath>

namespace
{
    /** Stored lengths are given at this rate. */
    constexpr float referenceRateHz = 44100.0f;

    /** Fixed modulation of the third diffuser and of the odd loop all-passes: depth
        in samples and rate in Hz (at the 44100 Hz block period the all-passes are
        built with), per side. */
    struct FixedModulation { int32_t depthSamples; float rateHz; };

    constexpr FixedModulation diffuserModulation[2] = { { 12, 0.66f }, { 11, 0.576f } };
    constexpr FixedModulation loopModulation[2][3] =    // loops 1, 3 and 5
    {
        { { 10, 0.7f }, { 14, 0.403f }, { 19, 0.335f } },
        { { 11, 0.678f }, { 15, 0.403f }, { 19, 0.302f } },
    };

    // Picks loops 1, 3 and 5, the same ones that setFixedModulation gives a depth and rate; the
    // two must be changed together.
    bool isModulatedLoop (int32_t loop) noexcept     { return (loop & 1) != 0 && loop < 6; }

    int32_t scaledLength (float storedSamples, float factor, float sampleRate) noexcept
    {
        // A stored 1000 with factor 1.5 at 48000 Hz gives 1632.65, so 1632 samples.
        return truncateToInt (storedSamples * factor * sampleRate / referenceRateHz);
    }
}

LoopNetwork::LoopNetwork (int32_t diffuserCapacity, int32_t loopCapacity) noexcept
    : diffusers
      {
          { ModulatedAllpass (diffuserCapacity), ModulatedAllpass (diffuserCapacity), ModulatedAllpass (diffuserCapacity) },
          { ModulatedAllpass (diffuserCapacity), ModulatedAllpass (diffuserCapacity), ModulatedAllpass (diffuserCapacity) }
      },
      loopAllpasses
      {
          { ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity),
            ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity) },
          { ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity),
            ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity), ModulatedAllpass (loopCapacity) }
      },
      loopDelays
      {
          { LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity),
            LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity) },
          { LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity),
            LoopDelay (loopCapacity), LoopDelay (loopCapacity), LoopDelay (loopCapacity) }
      }
{
    // Gives getLoopOutputs valid pointers even before the first processSide.
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t i = 0; i < loopsPerSide; ++i)
            loopOutputs[side][i] = loopBlocks[side][i].data();
}

// Touches lengths and coefficients only. Samples already in the lines stay there, so a change of
// layout in use needs clearLines before it and reset after it.
void LoopNetwork::setLayout (const Layout& layout, float diffuserFactor, float loopFactor, float sampleRate) noexcept
{
    const float* const diffuserLengths[2] = { layout.diffusersLeft, layout.diffusersRight };
    const float* const delayLengths[2] = { layout.delaysLeft, layout.delaysRight };
    const float* const allpassLengths[2] = { layout.allpassesLeft, layout.allpassesRight };
    const float c = layout.coefficient;
    const float outerRight = layout.outerRightSign == OuterRightSign::positive ? c : -c;

    for (int32_t side = 0; side < 2; ++side)
    {
        for (int32_t i = 0; i < diffusersPerSide; ++i)
            diffusers[side][i].setLength (scaledLength (diffuserLengths[side][i], diffuserFactor, sampleRate));

        for (int32_t i = 0; i < loopsPerSide; ++i)
        {
            loopDelays[side][i].setLength (scaledLength (delayLengths[side][i], loopFactor, sampleRate));
            loopAllpasses[side][i].setLength (scaledLength (allpassLengths[side][i], loopFactor, sampleRate));
            // The default for every loop all-pass; the exceptions are written after this loop and
            // would be lost if set before it.
            loopAllpasses[side][i].coefficient = -c;
        }
    }

    loopAllpasses[0][0].coefficient = c;
    // With c = 0.5 the positive sign gives these three +0.5, while the negative sign gives -0.5,
    // the value they already have.
    loopAllpasses[1][0].coefficient = outerRight;
    loopAllpasses[1][5].coefficient = outerRight;
    loopAllpasses[1][6].coefficient = outerRight;
}

void LoopNetwork::setDiffusion (float diffuseNormalised) noexcept
{
    // Runs from 0.04 to 0.6 for an input of 0 to 1, so the diffusers never switch off entirely and
    // the feedback stays well below 1. An input of 0.5 gives 0.32.
    const float k = 0.04f + 0.56f * diffuseNormalised;

    diffusers[0][0].coefficient = -k;
    diffusers[0][1].coefficient = k;
    diffusers[0][2].coefficient = -k;

    for (auto& d : diffusers[1])
        d.coefficient = -k;
}

void LoopNetwork::setFixedModulation() noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        diffusers[side][2].setModulation (diffuserModulation[side].depthSamples, diffuserModulation[side].rateHz);

        // Entry j belongs to loop 2 * j + 1, so j = 0, 1, 2 reaches loops 1, 3 and 5.
        for (int32_t j = 0; j < 3; ++j)
            loopAllpasses[side][2 * j + 1].setModulation (loopModulation[side][j].depthSamples, loopModulation[side][j].rateHz);
    }
}

void LoopNetwork::reset() noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        for (auto& d : diffusers[side])
            d.reset (0.0f);

        for (int32_t i = 0; i < loopsPerSide; ++i)
        {
            loopAllpasses[side][i].reset (0.0f);
            loopDelays[side][i].clear();
            clearBlock (loopBlocks[side][i].data());
            // The last block may have left this pointing into the delay's buffer, so it is aimed
            // at the cleared loop block again.
            loopOutputs[side][i] = loopBlocks[side][i].data();
        }
    }
}

// The carried loop blocks, the output pointers and the modulators keep their state here, which is
// why this does not replace reset.
void LoopNetwork::clearLines() noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        for (auto& d : diffusers[side])
            d.clear();

        for (int32_t i = 0; i < loopsPerSide; ++i)
        {
            loopAllpasses[side][i].clear();
            loopDelays[side][i].clear();
        }
    }
}

inline bool LoopNetwork::LoopDelay::readsInPlace() const noexcept
{
    // (after a clear, samples older than it read as zeros through readWriteBlock)
    const int32_t distance = (writeIndex - readIndex) & mask;
    // The lower bound keeps the block read from running into the block about to be written, the
    // upper bound keeps the written block from reaching round to it, and the third test rules out
    // a wrap. With size 1024, write index 100 and read index 1000 the distance is 124, but the
    // read would wrap after 24 samples, so the answer is false.
    return distance >= kBlockSize && distance <= size - kBlockSize && readIndex <= size - kBlockSize
           && distance <= validBehind;
}

// The all-pass stores 32 samples in a row, so the write must not wrap either. A nullptr sends
// processSide through diffusedB and writeAndRead instead.
inline float* LoopNetwork::LoopDelay::directWriteTarget() const noexcept
{
    // writeAndRead's in-place case, with the block written in one run too
    return readsInPlace() && writeIndex <= size - kBlockSize ? buffer + writeIndex : nullptr;
}

inline const float* LoopNetwork::LoopDelay::finishDirectWrite() noexcept
{
    // what writeBlock does after storing the block
    const int32_t start = readIndex;
    // Called while writeIndex still marks the block just stored. Both indices then advance by one
    // block, which keeps the delay length unchanged.
    noteBlockWritten();
    writeIndex = (writeIndex + kBlockSize) & mask;
    readIndex = (start + kBlockSize) & mask;
    return buffer + start;
}

void LoopNetwork::processSide (int32_t side, const float* input) noexcept
{
    auto& x = diffusers[side];

    // diffuse; the third diffuser is modulated
    x[0].processAllpass (diffusedA.data(), input);
    // The stages alternate between the two scratch blocks so that the result ends in diffusedA,
    // leaving diffusedB free for the loops.
    x[1].processAllpass (diffusedB.data(), diffusedA.data());
    x[2].process (diffusedA.data(), diffusedB.data());

    // feed every loop: all-pass, delay; the owner taps the output before the decay filter
    for (int32_t i = 0; i < loopsPerSide; ++i)
    {
        float* loop = loopBlocks[side][i].data();

        // The loop block holds the owner's filtered output of the last pass; adding to it closes
        // the feedback path.
        FloatLanes::addBlock (loop, diffusedA.data());

        // the all-pass writes straight into the delay where it can
        auto& delay = loopDelays[side][i];
        // Asked for before the all-pass runs, because the answer decides where the all-pass
        // writes.
        float* const direct = delay.directWriteTarget();
        float* const allpassOut = direct != nullptr ? direct : diffusedB.data();

        if (isModulatedLoop (i))
            loopAllpasses[side][i].process (allpassOut, loop);
        else
            loopAllpasses[side][i].processAllpass (allpassOut, loop);

        // When the output is read in place, the loop block still holds the all-pass input, so the
        // output must be taken from loopOutputs. Otherwise both are the same block.
        loopOutputs[side][i] = direct != nullptr ? delay.finishDirectWrite()
                                                 : delay.writeAndRead (diffusedB.data(), loop);
    }
}

const float* LoopNetwork::LoopDelay::writeAndRead (const float* in, float* fallback) noexcept
{
    // Saved first because writeBlock moves the read index on.
    const int32_t start = readIndex;

    // The run read must lie clear of the block written and must not wrap.
    if (readsInPlace())
    {
        writeBlock (in);
        return buffer + start;
    }

    readWriteBlock (fallback, in);
    return fallback;
}

void designLoopNetworkInputFilter (Biquad& filter, float lowCutHz, float lowDumpDb, float highCutHz) noexcept
{
    const float d = decibelsToGain (lowDumpDb);
    const float wL = 6.283f * lowCutHz;
    const float wH = 6.283f * highCutHz;

    // The first four values are the shelf, the last four the high cut. At -20 dB d is 0.1, so with
    // a 100 Hz low cut the gain is about 0.1 well below 100 Hz and rises to 1 above roughly 1000
    // Hz.
    filter.designFromFirstOrderPair (d, d * wL, d, wL, 0.0f, wH, 1.0f, wH);
}

