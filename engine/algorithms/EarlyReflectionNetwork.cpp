/*
 * Turns two input channels into early reflections. Each side's block passes through a predelay and
 * two all-passes into a long delay line, and four tap tables, one per input and output pairing,
 * then read those lines into a left and a right sum. The setters turn scale, diffusion and rate
 * into lengths, coefficients and tap delays that the block methods reuse. In each block, side 0
 * has to be read before side 1, because its tables start the sums that side 1 adds to.
 */
#include "engine/algorithms/EarlyReflectionNetwork.h"

#include "engine/Biquad.h"
#include "engine/BlockOps.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <algorithm>
#include <iterator>

namespace
{
    // All-pass lengths at scale 1: left 224 and 369, right 194 and 304 samples.
    constexpr float allpassReferenceLengths[2][2] = { { 224.0f, 369.0f }, { 194.0f, 304.0f } };
    constexpr float earlyLineReferenceLength = 8000.0f;

    constexpr float firstAllpassDiffusion = -0.725f;
    constexpr float secondAllpassDiffusion = -0.64f;

    // LFO rates relative to the Spin rate.
    constexpr float lfoRateFactors[2] = { 0.9f, 1.1f };
}

EarlyReflectionNetwork::EarlyReflectionNetwork (const EarlyTapLayout& tapLayout, int32_t predelayCapacity) noexcept
    : layout (tapLayout),
      predelay { DelayLine (predelayCapacity), DelayLine (predelayCapacity) },
      allpass { { DelayLine (allpassCapacity), DelayLine (allpassCapacity) },
                { DelayLine (allpassCapacity), DelayLine (allpassCapacity) } },
      early { DelayLine (earlyLineCapacity), DelayLine (earlyLineCapacity) }
{
    for (auto& oscillator : lfo)
        oscillator.setup (Lfo::sine, 1.0f, 0.5f);
}

void EarlyReflectionNetwork::setSampleRate (float sampleRate) noexcept
{
    for (auto& oscillator : lfo)
        oscillator.setSampleRate (sampleRate);
}

void EarlyReflectionNetwork::setLengthScale (float x) noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        // Fractions are dropped: at x = 0.5 the left all-passes become 112 and 184 samples (from
        // 184.5), the right ones 97 and 152.
        for (int32_t stage = 0; stage < 2; ++stage)
            allpass[side][stage].setLength (truncateToInt (allpassReferenceLengths[side][stage] * x));

        early[side].setLength (truncateToInt (earlyLineReferenceLength * x));
    }

    for (int32_t t = 0; t < numTables; ++t)
    {
        const auto& table = tableAt (t);

        // Only the table position scales with x; the layout's offset is added afterwards as a
        // fixed number of samples.
        for (int32_t k = 0; k < table.numTaps; ++k)
            tapDelays[t][k] = truncateToInt (table.positions[k] * x) + layout.tapOffsetSamples;
    }
}

const EarlyTapTable& EarlyReflectionNetwork::tableAt (int32_t t) const noexcept
{
    // The index is input side * 2 + output side, an order that readTaps and advanceModulators also
    // depend on.
    switch (t)
    {
        case 0:  return layout.leftToLeft;
        case 1:  return layout.leftToRight;
        case 2:  return layout.rightToLeft;
        default: return layout.rightToRight;
    }
}

void EarlyReflectionNetwork::setDiffusion (float diffusion) noexcept
{
    for (auto& side : allpass)
    {
        side[0].coefficient = firstAllpassDiffusion * diffusion;
        side[1].coefficient = secondAllpassDiffusion * diffusion;
    }
}

void EarlyReflectionNetwork::setModulation (float rateHz, int32_t depth) noexcept
{
    for (int32_t i = 0; i < 2; ++i)
    {
        lfo[i].rate = lfoRateFactors[i] * rateHz;
        lfo[i].updateIncrement();
    }

    depthSamples = depth;
}

void EarlyReflectionNetwork::setPredelaySamples (int32_t samples) noexcept
{
    for (auto& line : predelay)
        line.setLength (samples);
}

void EarlyReflectionNetwork::reset() noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        predelay[side].clear();
        allpass[side][0].clear();
        allpass[side][1].clear();
        early[side].clear();
    }

    // These positions carry each swept tap's glide from one block to the next, so they are cleared
    // along with the audio.
    std::fill (std::begin (sweptPositions), std::end (sweptPositions), 0);
}

void EarlyReflectionNetwork::advanceModulators() noexcept
{
    const float u = lfo[0].next();
    const float v = lfo[1].next();

    // Into the left sums the swept taps follow u and v, into the right sums -u.
    sweepValues[0][0] = u;  sweepValues[0][1] = v;
    // Tables 1 and 3 get a single sweep value, so they may hold at most one modulated tap; tables
    // 0 and 2 may hold two.
    sweepValues[1][0] = -u;
    sweepValues[2][0] = u;  sweepValues[2][1] = v;
    sweepValues[3][0] = -u;
}

void EarlyReflectionNetwork::writeSide (int32_t side, float* block) noexcept
{
    float diffused[kBlockSize];

    // The two buffers swap roles at each stage, so the caller's block is overwritten and ends up
    // holding the first all-pass's output, not the input.
    predelay[side].readWriteBlock (diffused, block);
    allpass[side][0].processAllpass (block, diffused);
    allpass[side][1].processAllpass (diffused, block);
    early[side].writeBlock (diffused);
}

void EarlyReflectionNetwork::readTaps (int32_t side, float* leftSum, float* rightSum) noexcept
{
    const bool startsSums = side == 0;
    const int32_t firstTable = side * 2;
    // Each side owns three glide slots, two for the left sum and one for the right: side 1 uses
    // tables 2 and 3 with slots 3, 4 and 5.
    const int32_t firstSwept = side * 3;

    readTable (firstTable, early[side], leftSum, startsSums, firstSwept);
    readTable (firstTable + 1, early[side], rightSum, startsSums, firstSwept + 2);
}

void EarlyReflectionNetwork::readTable (int32_t t, const DelayLine& line, float* sum, bool startsSum,
                                        int32_t firstSweptIndex) noexcept
{
    const EarlyTapTable& table = tableAt (t);
    const int32_t* delays = tapDelays[t];
    int32_t lastFixed = table.numTaps - 1;

    // read taps: the first table of a sum starts it with its last tap
    if (startsSum)
    {
        // Needs at least one tap, and the last one must not be modulated. With 10 taps and 2
        // modulated, tap 9 starts the sum, 0 and 1 are swept, and 2 to 8 are added, so none counts
        // twice.
        line.readScaled (sum, delays[lastFixed], table.gains[lastFixed]);
        --lastFixed;
    }

    const auto depth = (float) depthSamples;

    // The glide never reads ahead of the write: readModulatedAdd keeps every
    // position at least one sample back, whatever depth and tap position give.
    for (int32_t k = 0; k < table.numModulated; ++k)
    {
        int32_t& position = sweptPositions[firstSweptIndex + k];
        // With a sweep value of 0.5, a depth of 8 and a tap delay of 100, the target is 104
        // samples; the negated sweep gives 96.
        const float targetDelay = sweepValues[t][k] * depth + (float) delays[k];
        position = line.readModulatedAdd (sum, position, targetDelay, table.gains[k]);
    }

    for (int32_t k = table.numModulated; k <= lastFixed; ++k)
        line.readAddScaled (sum, delays[k], table.gains[k]);
}

// Combines a one-pole high-pass at lowHz with a one-pole low-pass at highHz in a single biquad.
// The filter's sample rate must already be set, since both corners are worked out from it.
void designRoomBandPass (Biquad& filter, float lowHz, float highHz) noexcept
{
    const float rate = filter.sampleRate;
    const float limitHz = kMaxPrewarpFraction * rate;

    // The low corner is only clamped, not prewarped; bilinear warping is slight far below the
    // sample rate.
    const float wLow = 6.283f * std::min (lowHz, limitHz);
    const float wHigh = 6.283f * prewarpHz (highHz, rate);

    filter.designBilinear (0.0, (double) wHigh, 0.0, 1.0, (double) (wLow + wHigh), (double) (wLow * wHigh));
}
