/*
 * Each block's input becomes two early sums, which are band-passed into two long lines and read
 * back through fixed taps, with nothing from the lines fed back into them. The constant tables
 * give tap positions at scale 1. updateDelayLengths turns them into sample delays that process
 * then reads, while the tap gains go straight from table to sum. The output blocks first carry the
 * early sums and are then overwritten by the tap sums, so the steps in process depend on their
 * order.
 */
#include "engine/algorithms/InverseReverb.h"

#include "engine/BlockOps.h"

#include <cmath>

// Initial values as the fields keep them (real, normalised or mapped): Wander
// already mapped, Predelay in seconds, Predelay BPM 1 beat. Time (the resize
// row), the mix and the predelay rows are taken by their own code.
constexpr std::array<AlgorithmRow, InverseReverb::numParameterRows> InverseReverb::rows = rowsByIndex<InverseReverb::Parameter> ({
    { timeParameter,         { { taperLogarithmic, 0.1f,   1.5f,     0, "Time",          "Sec" },   0.5f,    RowStore::own,             0 } },
    { diffusionParameter,    { { taperLinear,      0.0f,   100.0f,   0, "Diffusion",     "%" },     0.7f,    RowStore::normalised,      updateDiffusionBit } },
    { highParameter,         { { taperLogarithmic, 720.0f, 18000.0f, 0, "High",          "Hz" },    8000.0f, RowStore::userValue,       updateFiltersBit } },
    { wetParameter,          { { taperLinear,      0.0f,   100.0f,   0, "Wet",           "%" },     1.0f,    RowStore::own,             0 } },
    { predelayParameter,     { { taperLinear,      0.0f,   0.5f,     0, "Predelay",      "Sec" },   0.05f,   RowStore::own,             0 } },
    { lowParameter,          { { taperLogarithmic, 30.0f,  720.0f,   0, "Low",           "Hz" },    50.0f,   RowStore::userValue,       updateFiltersBit } },
    { spinParameter,         { { taperLinear,      0.0f,   100.0f,   0, "Spin",          "%" },     0.2f,    RowStore::normalised,      updateModulationBit } },
    { wanderParameter,       { { taperLinear,      0.0f,   100.0f,   0, "Wander",        "%" },     0.2f,    RowStore::wanderWithFloor, updateModulationBit } },
    { dryParameter,          { { taperLinear,      0.0f,   100.0f,   0, "Dry",           "%" },     1.0f,    RowStore::own,             0 } },
    { predelaySyncParameter, { { taperInteger,     0.0f,   1.0f,     0, "Predelay Sync", nullptr }, 0.0f,    RowStore::own,             0 } },
    { predelayBpmParameter,  { { taperInteger,     0.0f,   8.0f,     0, "Predelay BPM",  nullptr }, 6.0f,    RowStore::own,             0 } },
    { mixOffsetParameter,    { { taperLinear,      -1.0f,  1.0f,     0, "Mix Offset",    nullptr }, 0.0f,    RowStore::own,             0 } },
});

// Derived from rows at compile time, so rows must stay constexpr and be defined above this line;
// an edit to a row's descriptor carries over by itself.
constexpr std::array<ParameterDescriptor, InverseReverb::numParameterRows> InverseReverb::parameterTable = descriptorsOf (rows);

namespace
{
    // Each entry opens with the length of its two parallel lists (10, 10, 10 and 9), so adding or
    // removing a tap means changing the count and both lists together.
    const EarlyTapLayout inverseEarlyTaps = {
        { 10, 2, { 601, 709, 901, 1193, 1783, 2113, 4024, 4399, 5329, 5449 },
                 { 0.2390442f, -0.2392578f, 0.3187256f, -0.2392578f, 0.3187256f,
                   0.3971252f, -0.2924805f, -0.4325256f, 0.6114502f, 0.5891724f } },
        { 10, 1, { 2053, 2339, 2873, 3187, 3289, 3433, 3609, 4489, 4904, 5054 },
                 { -0.1493225f, 0.2975769f, 0.2975769f, 0.3971252f, -0.2977905f,
                   0.3971252f, 0.4003601f, -0.3612976f, -0.4719543f, 0.4708862f } },
        { 10, 2, { 121, 1991, 2257, 2693, 2971, 3067, 3355, 4215, 4710, 4740 },
                 { 0.1491089f, 0.1491089f, -0.2977905f, -0.2232361f, 0.3971252f,
                   0.2975769f, -0.3936462f, 0.2770996f, 0.399353f, -0.4552612f } },
        { 9, 1, { 811, 1003, 1219, 1321, 1903, 2245, 4565, 5460, 5510 },
                { -0.2392578f, -0.2392578f, 0.2390442f, -0.3189392f, 0.3187256f,
                  -0.3947754f, 0.3327942f, -0.6377563f, 0.6471558f } },
        0,      // no offset on the early taps
    };

    // Output taps at 44100 Hz and scale 1: left line into left, right line into
    // left, left line into right, right line into right. The gains rise with the
    // delay; the last tap from the left line is read twice at unity (gain 2 in all).
    struct OutputTapTable
    {
        // The largest position must stay last, because process starts each sum from the final
        // index.
        float positions[8];
        // Gains are not scaled with the lengths: a longer setting stretches the swell in time but
        // keeps its levels.
        float gains[8];
    };

    constexpr OutputTapTable outputTables[4] = {
        { { 2674, 4108, 6238, 8078, 9928, 11384, 13137, 15382 },
          { 0.11f, 0.15f, 0.18f, 0.22f, 0.26f, 0.333f, 0.4444f, 1.0f } },
        { { 2612, 3438, 5258, 6908, 8990, 10298, 12379, 15382 },
          { 0.12f, 0.15f, 0.18f, 0.22f, 0.26f, 0.333f, 0.4444f, 1.0f } },
        { { 2704, 4636, 6124, 7654, 9358, 11260, 13137, 15382 },
          { 0.11f, 0.15f, 0.18f, 0.22f, 0.26f, 0.333f, 0.4444f, 1.0f } },
        { { 2540, 4174, 6034, 7700, 9566, 11428, 13137, 15382 },
          { 0.12f, 0.15f, 0.18f, 0.22f, 0.26f, 0.333f, 0.4444f, 1.0f } },
    };

    // Above the largest tap position, 15382, and scaled by the same factor, so no tap delay
    // exceeds the line length: at a scale of 2 the line is 32000 samples and the last tap 30764.
    constexpr float longLineReferenceLength = 16000.0f;

    // Counting the doubled tap, the gains summed into one side come to 6.4048 (3.6974 from the
    // left line, 2.7074 from the right) before this factor is handed to mixOutputs.
    constexpr float outputScale = 0.4f;
}

InverseReverb::InverseReverb (int32_t mixOffsetMode) noexcept
    : EarlyNetworkReverb (mixOffsetMode, inverseEarlyTaps, predelayCapacity),
      longLines { DelayLine (longLineCapacity), DelayLine (longLineCapacity) }
{
    // Comes before prepare so that the fields already hold the rows' initial values when it runs.
    storeInitialRows (values);
    prepare (44100.0f, 2, 2);
}

//==============================================================================
void InverseReverb::reset() noexcept
{
    resetNetwork();

    // The long lines belong to this class, not to the shared network, so they are cleared here;
    // otherwise the old tail would still be read out after a reset.
    for (auto& line : longLines)
        line.clear();
}

void InverseReverb::updateDelayLengths (float x) noexcept
{
    for (int32_t t = 0; t < numOutputTables; ++t)
        for (int32_t k = 0; k < numOutputTaps; ++k)
            outputTapDelays[t][k] = truncateToInt (outputTables[t].positions[k] * x);

    // Both lines get the same length, which is why getLongLineLength can report the first one
    // alone.
    for (auto& line : longLines)
        line.setLength (truncateToInt (longLineReferenceLength * x));
}

//==============================================================================
void InverseReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    const auto signals = beginBlock (outputs, inputs);
    float* outLeft = signals.outLeft;
    float* outRight = signals.outRight;
    float* t1 = signals.scratch;

    // early sums, kept in the output blocks
    early.process (signals.inLeft, signals.inRight, signals.fadeGain, outLeft, outRight, t1, [] (int32_t, float*) {});

    // band-pass into the long lines
    bandPass[0].process (t1, outLeft);
    // The scratch block is reused for the right side, so the left result has to be stored before
    // the next filter call overwrites it.
    longLines[0].writeBlock (t1);
    bandPass[1].process (t1, outRight);
    // Both writes come before the tap loop because each output side reads both lines, and because
    // the loop destroys the early sums held in the output blocks.
    longLines[1].writeBlock (t1);

    // output taps: the left line's last tap starts each sum and is read again below
    for (int32_t side = 0; side < 2; ++side)
    {
        float* out = side == 0 ? outLeft : outRight;
        // Picks the table pair for this side: the left output uses tables 0 and 1, the right
        // output 2 and 3, the even one always for the left line.
        const int32_t fromLeft = side * 2, fromRight = side * 2 + 1;

        // This read replaces the early sum in the block, whereas the reads below add to it, so it
        // has to come first.
        longLines[0].readBlock (out, outputTapDelays[fromLeft][numOutputTaps - 1]);

        for (int32_t k = 0; k < numOutputTaps; ++k)
            longLines[0].readAddScaled (out, outputTapDelays[fromLeft][k], outputTables[fromLeft].gains[k]);

        // The right line's last tap is counted once, so at the longest delay the left line weighs
        // 2 against 1 in both outputs.
        for (int32_t k = 0; k < numOutputTaps; ++k)
            longLines[1].readAddScaled (out, outputTapDelays[fromRight][k], outputTables[fromRight].gains[k]);
    }

    mixOutputs (signals, outputScale);
}
