/*
 * Turns a stereo or mono input into a stereo reverb, one block at a time. Each input passes a
 * feedback predelay and two all-passes, then feeds one side of a recirculating tank whose delays
 * are tapped at fixed places for the two outputs. The sides run left then right and share one
 * block, carried: the left hands its result to the right within the block, and the right's waits
 * there for the left of the next block. Parameter changes are collected as update bits and worked
 * off at the start of a block, while a new Size waits for the silent middle of a fade.
 */
#include "engine/algorithms/HallReverb.h"

#include "engine/BlockOps.h"
#include "engine/EngineStatics.h"
#include "engine/algorithms/HallPasses.h"

#include <algorithm>
#include <cmath>

// Initial values as the fields keep them (normalised, real or mapped): Time 20 s,
// High and Low 1x, Damping bypassed, Wander already mapped, Predelay in seconds,
// Predelay BPM 1 beat. Size, the mix and the predelay rows are taken by their own code.
constexpr std::array<AlgorithmRow, HallReverb::numParameterRows> HallReverb::rows = rowsByIndex<HallReverb::Parameter> ({
    { timeParameter,          { { taperLogarithmic, 0.6f,    20.0f,    0, "Time",          "Sec" },   1.0f,     RowStore::normalised,      updateDecayBit } },
    { sizeParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Size",          "%" },     0.5f,     RowStore::own,             0 } },
    { diffusionParameter,     { { taperLinear,      0.0f,    100.0f,   0, "Diffusion",     "%" },     0.7f,     RowStore::normalised,      updateDiffusionBit } },
    { shapeParameter,         { { taperLinear,      0.0f,    100.0f,   0, "Shape",         "%" },     0.5f,     RowStore::normalised,      updateLengthsBit } },
    { highParameter,          { { taperLogarithmic, 0.25f,   4.0f,     0, "High",          "x" },     0.5f,     RowStore::normalised,      updateDecayFiltersBit } },
    { wetParameter,           { { taperLinear,      0.0f,    100.0f,   0, "Wet",           "%" },     1.0f,     RowStore::own,             0 } },
    { spreadParameter,        { { taperLinear,      0.0f,    100.0f,   0, "Spread",        "%" },     0.5f,     RowStore::normalised,      updateLengthsBit } },
    { predelayParameter,      { { taperLinear,      0.0f,    0.5f,     0, "Predelay",      "S" },     0.002f,   RowStore::own,             0 } },
    { feedbackLeftParameter,  { { taperLinear,      0.0f,    100.0f,   0, "FB Left",       "%" },     0.0f,     RowStore::normalised,      updateFeedbackBit } },
    { feedbackRightParameter, { { taperLinear,      0.0f,    100.0f,   0, "FB Right",      "%" },     0.0f,     RowStore::normalised,      updateFeedbackBit } },
    { dampingParameter,       { { taperLogarithmic, 800.0f,  18000.0f, 0, "Damping",       "Hz" },    18000.0f, RowStore::userValue,       updateDecayFiltersBit } },
    { spinParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Spin",          "%" },     0.2f,     RowStore::normalised,      updateModulationBit } },
    { wanderParameter,        { { taperLinear,      0.0f,    100.0f,   0, "Wander",        "%" },     0.2f,     RowStore::wanderWithFloor, updateModulationBit } },
    { lowParameter,           { { taperLogarithmic, 0.25f,   4.0f,     0, "Low",           "x" },     0.5f,     RowStore::normalised,      updateDecayFiltersBit } },
    { lowFreqParameter,       { { taperLogarithmic, 30.0f,   960.0f,   0, "Low Freq",      "Hz" },    200.0f,   RowStore::userValue,       updateDecayFiltersBit } },
    { highFreqParameter,      { { taperLogarithmic, 1100.0f, 18000.0f, 0, "High Freq",     "Hz" },    5000.0f,  RowStore::userValue,       updateDecayFiltersBit } },
    { lowCutParameter,        { { taperLogarithmic, 20.0f,   1000.0f,  0, "Low Cut",       "Hz" },    20.0f,    RowStore::userValue,       updateLowCutBit } },
    { dryParameter,           { { taperLinear,      0.0f,    100.0f,   0, "Dry",           "%" },     1.0f,     RowStore::own,             0 } },
    { predelaySyncParameter,  { { taperInteger,     0.0f,    1.0f,     0, "Predelay Sync", nullptr }, 0.0f,     RowStore::own,             0 } },
    { predelayBpmParameter,   { { taperInteger,     0.0f,    8.0f,     0, "Predelay BPM",  nullptr }, 6.0f,     RowStore::own,             0 } },
    { mixOffsetParameter,     { { taperLinear,      -1.0f,   1.0f,     0, "Mix Offset",    nullptr }, 0.0f,     RowStore::own,             0 } },
});

// Taken from the same rows at compile time, so the published descriptors and the storing rules
// cannot drift apart.
constexpr std::array<ParameterDescriptor, HallReverb::numParameterRows> HallReverb::parameterTable = descriptorsOf (rows);

namespace
{
    // Tank element: length int (multiplier x b) + offset, all-pass coefficient where it has one.
    struct TankDesign
    {
        float multiplier;
        int32_t offsetSamples;
        float coefficient;
    };

    // The order has to match the tank element indices, because updateDelayLengths uses one index
    // for this table, the lines and the computed lengths. The offset is added after truncation: at
    // 44100 Hz and Size 0.5, b is 5.5, so D6 gets int (3008.5) - 32 = 2976 samples.
    constexpr TankDesign tankDesigns[HallReverb::numTankElements] =
    {
        { 428.0f, 0,   -0.56f },    // A1
        { 423.0f, 0,   0.0f },      // D1
        { 129.0f, 0,   0.56f },     // M1
        { 761.0f, 0,   0.0f },      // D2
        { 228.0f, 0,   -0.56f },    // A2
        { 581.0f, 2,   0.0f },      // D3
        { 285.0f, 0,   0.56f },     // A3
        { 443.0f, -1,  0.0f },      // D4
        { 269.0f, 0,   -0.56f },    // M2
        { 837.0f, 0,   0.0f },      // D5
        { 226.0f, 0,   0.56f },     // A4
        { 547.0f, -32, 0.0f },      // D6
    };

    // The values index the weights array in updateDelayLengths, where entry 0 stays at 1; a new
    // weight needs an entry there too.
    enum TapWeight { unweighted, weightD, weightE };

    // Output tap: on a tank element, at int (m0 b) + int (m1 b) + int (m2 b) + offset
    // samples, gain coefficient times the Shape weight it names.
    struct TapDesign
    {
        // Index into the tank, not a length; updateDelayLengths turns it into a line pointer.
        int32_t element;
        float coefficient;
        TapWeight weight;
        // Unused multipliers are 0 and add nothing to the position.
        float multipliers[3];
        int32_t offsetSamples;
    };

    constexpr TapDesign leftTapDesigns[HallReverb::numLeftTaps] =
    {
        { HallReverb::tankD1, -0.172f,  weightD,    { 15.0f, 0.0f, 0.0f },      0 },
        { HallReverb::tankM1, 0.06f,    weightE,    { 0.0f, 0.0f, 0.0f },       0 },
        { HallReverb::tankD2, 0.0182f,  weightE,    { 160.0f, 0.0f, 0.0f },     0 },
        { HallReverb::tankD2, 0.016f,   weightE,    { 433.0f, 160.0f, 0.0f },   0 },
        { HallReverb::tankD3, 0.325f,   unweighted, { 0.0f, 0.0f, 0.0f },       2 },
        { HallReverb::tankD3, -0.13f,   unweighted, { 431.0f, 0.0f, 0.0f },     2 },
        { HallReverb::tankA3, 0.67f,    weightD,    { 25.0f, 0.0f, 0.0f },      0 },
        { HallReverb::tankD4, -0.195f,  weightD,    { 25.0f, 183.0f, 0.0f },    0 },
        { HallReverb::tankD4, -0.17f,   weightD,    { 175.0f, 25.0f, 183.0f },  0 },
        { HallReverb::tankM2, -0.0167f, weightE,    { 356.0f, 0.0f, 0.0f },     0 },
        { HallReverb::tankD5, 0.0144f,  weightE,    { 398.0f, 356.0f, 0.0f },   0 },
        { HallReverb::tankD6, -0.325f,  unweighted, { 0.0f, 0.0f, 0.0f },       0 },
        { HallReverb::tankD6, 0.195f,   unweighted, { 431.0f, 0.0f, 0.0f },     0 },
    };

    // The right output reads the same tank as the left but at other positions and with other
    // gains, which is what makes the two wet channels differ.
    constexpr TapDesign rightTapDesigns[HallReverb::numRightTaps] =
    {
        { HallReverb::tankD1, -0.222f,    weightD,    { 4.0f, 0.0f, 0.0f },     0 },
        { HallReverb::tankD1, 0.19092f,   weightD,    { 279.0f, 4.0f, 0.0f },   0 },
        { HallReverb::tankD2, 0.0444f,    weightE,    { 42.0f, 0.0f, 0.0f },    0 },
        { HallReverb::tankD2, -0.017094f, weightE,    { 432.0f, 42.0f, 0.0f },  0 },
        { HallReverb::tankD3, -0.396825f, unweighted, { 91.0f, 0.0f, 0.0f },    2 },
        { HallReverb::tankD3, -0.238095f, unweighted, { 192.0f, 0.0f, 0.0f },   2 },
        { HallReverb::tankD4, 0.50616f,   weightD,    { 61.0f, 0.0f, 0.0f },    0 },
        { HallReverb::tankD4, 0.18981f,   weightD,    { 237.0f, 61.0f, 0.0f },  0 },
        { HallReverb::tankD5, -0.018537f, weightE,    { 166.0f, 0.0f, 0.0f },   0 },
        { HallReverb::tankD5, 0.015984f,  weightE,    { 374.0f, 166.0f, 0.0f }, 0 },
        { HallReverb::tankD6, -0.1443f,   unweighted, { 126.0f, 0.0f, 0.0f },   0 },
        { HallReverb::tankD6, 0.1443f,    unweighted, { 265.0f, 0.0f, 0.0f },   0 },
    };

    int32_t tapSamples (const TapDesign& design, float b) noexcept
    {
        auto samples = design.offsetSamples;

        // Each product is truncated by itself, so the sum can fall short of a single truncation.
        // For the multipliers 175, 25 and 183 at b = 5.5 this gives 962 + 137 + 1006 = 2105, while
        // int (383 x 5.5) would be 2106.
        for (auto m : design.multipliers)
            samples += truncateToInt (m * b);

        return samples;
    }

    // Input lines hold at most this many samples (lines of 32768).
    constexpr int32_t maximumInputLineSamples = 32767;

    // Fixed gain of FL1's tap at 0 and of FR1's tap.
    constexpr float inputLine1TapGain = 0.118f;
    // Predelay feedback at "FB Left" / "FB Right" 100 %.
    constexpr float maximumPredelayFeedback = 0.85f;
    // Output scale of the wet signal.
    constexpr float outputScale = 0.5f;
}

//==============================================================================
HallReverb::HallReverb (int32_t mixOffsetMode) noexcept
    : wetDry (mixOffsetMode)
{
    // Has to come first, since value() below and the updates in prepare read these stored rows.
    storeInitialRows (values);
    sizeInUse = rows[sizeParameter].initial;
    decay = computeDecayConstants (value (timeParameter), 1.0f);
    // Borrowed pointer to a shared block; runTankSide adds it to the recirculating signal.
    noise = getAntiDenormalNoise().data();

    prepare (44100.0f, 2, 2);
    reset();
}

//==============================================================================
HallReverb::Layout HallReverb::computeLayout (float rate, float sizeNormalised, float spreadNormalised) noexcept
{
    // Depends on its arguments alone and touches no line, so layOutAhead can call it a block early
    // and keep the result.
    Layout result {};
    // Size stretches b from 1 to 10 times the rate ratio, and b sets the input all-passes, the
    // tank and the output taps. Spread moves a from 0.16 to 16.16 times the ratio, and a sets the
    // four input lines and their taps.
    const float b = rate / 44100.0f * (1.0f + 9.0f * sizeNormalised);
    const float a = rate / 44100.0f * 16.0f * (0.01f + spreadNormalised);

    result.inputAllpassSamples[0] = truncateToInt (38.0f * b);
    result.inputAllpassSamples[1] = truncateToInt (89.0f * b);
    result.inputAllpassSamples[2] = truncateToInt (45.0f * b);
    result.inputAllpassSamples[3] = truncateToInt (74.0f * b);

    result.inputTapL2Samples = truncateToInt (150.0f * a);
    result.inputTapR1Samples = truncateToInt (55.0f * a);
    result.inputTapR2Samples = truncateToInt (281.0f * a);

    // Three of the lines are built as their tap plus a further stretch, so the tap lies inside the
    // line. With a = 8.16 (44100 Hz, Spread 0.5) the third has its tap at int (448.8) = 448 and a
    // length of 448 + 6431 = 6879.
    const int32_t inputLines[4] =
    {
        truncateToInt (4077.0f * a / 8.0f),
        result.inputTapL2Samples + truncateToInt (7027.0f * a / 8.0f),
        result.inputTapR1Samples + truncateToInt (6305.0f * a / 8.0f),
        result.inputTapR2Samples + truncateToInt (8120.0f * a / 8.0f)
    };

    // The limit matters at high rates: at 88200 Hz and Spread 1, a is 32.32 and the last line
    // would need 9081 + 32804 = 41885 samples. Its length stops at 32767, while its tap at 9081
    // still fits.
    for (int i = 0; i < 4; ++i)
        result.inputLineSamples[i] = std::min (inputLines[i], maximumInputLineSamples);

    for (int i = 0; i < numTankElements; ++i)
        result.tankSamples[i] = truncateToInt (tankDesigns[i].multiplier * b) + tankDesigns[i].offsetSamples;

    for (int i = 0; i < numLeftTaps; ++i)
        result.leftTapSamples[i] = tapSamples (leftTapDesigns[i], b);

    for (int i = 0; i < numRightTaps; ++i)
        result.rightTapSamples[i] = tapSamples (rightTapDesigns[i], b);

    return result;
}

HallReverb::DecayConstants HallReverb::computeDecayConstants (float timeNormalised, float scale) noexcept
{
    DecayConstants result {};
    // The scale shifts the position on the time axis: a scale of 2 adds 0.7 x 0.301 = 0.21, and
    // the clamp stops it at either end. The scale must not be negative, as log10 would give a NaN
    // that passes through the clamp.
    result.timeAxis = std::clamp (timeNormalised + 0.7f * std::log10 (scale), 0.0f, 1.0f);
    // Runs from 1.8 to 9.7. It is far above 1 because the same pass round a side is also
    // multiplied by g2; at full Time the product is 9.7 x 0.101, about 0.98, which lets the loop
    // die away.
    result.g1 = 1.8f + 7.9f * std::pow (result.timeAxis, 0.4f);
    // Follows the unscaled Time, so the decay scale moves g1 alone; g2 lies between 0.002 and
    // 0.101.
    result.g2 = 0.002f + 0.099f * std::pow (timeNormalised, 0.2f);
    // Between 1.076 and 4.838, rising with g2.
    result.inputGain = 1.0f + 38.0f * result.g2;
    return result;
}

//==============================================================================
void HallReverb::reset() noexcept
{
    clearLines();
    modulatedM1.reset (0.0f);
    modulatedM2.reset (0.0f);

    for (auto* filter : { &dampingLeft, &dampingRight, &lowCutLeft, &lowCutRight })
        filter->resetState();

    shelfLeft.resetState();
    shelfRight.resetState();

    // This block re-enters the tank at the next left side, so leaving it would let old sound back
    // into the cleared lines.
    clearBlock (carried.data());
}

void HallReverb::clearLines() noexcept
{
    for (auto* line : { &predelayLeft, &predelayRight })
        line->clear();

    for (auto* line : inputAllpasses)
        line->clear();

    for (auto* line : inputLines)
        line->clear();

    for (auto* line : tank)
        line->clear();
}

void HallReverb::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    // Stored before the early return, so a change of channel count alone still takes effect while
    // the lines keep their contents.
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    if (! isNewSampleRate (sampleRate, newSampleRate))
        return;

    sampleRate = newSampleRate;

    // The filters need their rate before the updates below design coefficients from it.
    for (auto* filter : { &dampingLeft, &dampingRight, &lowCutLeft, &lowCutRight })
        filter->sampleRate = sampleRate;

    shelfLeft.sampleRate = sampleRate;
    shelfRight.sampleRate = sampleRate;
    modulatedM1.setSampleRate (sampleRate);
    modulatedM2.setSampleRate (sampleRate);

    // A new rate takes over the wanted Size at once, without the fade; this has to precede
    // updateDelayLengths, which reads sizeInUse.
    sizeInUse = value (sizeParameter);

    updateDiffusion();
    updateDelayLengths();
    // Has to run before updateDecayFilters, which uses the time axis and divides by g1.
    updateDecay();
    updateDecayFilters();
    updatePredelay();
    updateModulation();
    updateLowCut();
    updateFeedback();
    fade.setFadeTime (ResizeFade::standardFadeSeconds, sampleRate);
}

void HallReverb::applyParameter (int32_t index, float userValue, float normalised) noexcept
{
    // Size takes its own way because changing lengths under sounding lines would be heard:
    // storeResize hands it to the fade, and sizeInUse keeps the old value until resizeAtMidpoint.
    if (! storeMixOrRow (wetDry, index, userValue, normalised) && index == sizeParameter)
        storeResize (fade, index, normalised);
}

void HallReverb::setDecayScale (float scale) noexcept
{
    // The constants are not recomputed here; the bit leaves that to the next block's updates, and
    // a scale reported as unchanged costs nothing.
    if (storeDecayScale (decayScale, scale))
        pending.request (updateDecayBit);
}

//==============================================================================
// (the shelves follow the decay constants, so a new decay redesigns the filters too)
constexpr UpdateStep<HallReverb> HallReverb::updateSteps[8] =
{
    { updateLengthsBit,                         &HallReverb::updateDelayLengths },
    { updateDiffusionBit,                       &HallReverb::updateDiffusion },
    { updateDecayBit,                           &HallReverb::updateDecay },
    { updateDecayBit | updateDecayFiltersBit,   &HallReverb::updateDecayFilters },
    { updateModulationBit,                      &HallReverb::updateModulation },
    { updatePredelayBit,                        &HallReverb::updatePredelay },
    { updateLowCutBit,                          &HallReverb::updateLowCut },
    { updateFeedbackBit,                        &HallReverb::updateFeedback },
};

void HallReverb::updateDecay() noexcept
{
    decay = computeDecayConstants (value (timeParameter), load (decayScale));
}

void HallReverb::updateDecayFilters() noexcept
{
    // damping low-pass inside section 2 of each side
    designDampingLowPass (dampingLeft, value (dampingParameter));
    // One design serves both sides, so their responses stay equal while each filter keeps its own
    // state.
    dampingRight.copyCoefficients (dampingLeft);

    // shelves: each band moves along the normalised time axis
    const auto t0 = decay.timeAxis;
    // The rows' middle, 0.5, is 1x and leaves the band at the overall decay. The clamp keeps a
    // band from outlasting the longest setting: at full Time, raising Low or High changes nothing.
    const auto tLow = std::clamp (t0 + (value (lowParameter) - 0.5f), 0.0f, 1.0f);
    const auto tHigh = std::clamp (t0 + (value (highParameter) - 0.5f), 0.0f, 1.0f);
    // Multiplied by g1 later in the loop, this gives the band its own g1, at most 9.7. For Time 1
    // and Low 0, tLow is 0.5 and the gain 7.79 / 9.7 = 0.80. The divisor is at least 1.8, so it
    // cannot be zero.
    const auto lowGain = (1.8f + 7.9f * std::pow (tLow, 0.4f)) / decay.g1;
    const auto highGain = (1.8f + 7.9f * std::pow (tHigh, 0.4f)) / decay.g1;

    shelfLeft.designDualShelf (prewarpHz (value (lowFreqParameter), sampleRate), lowGain,
                               prewarpHz (value (highFreqParameter), sampleRate), highGain);
    shelfRight.copyCoefficients (shelfLeft);
}

void HallReverb::updateDelayLengths() noexcept
{
    const auto spread = value (spreadParameter);

    // The layout worked out ahead is used only if all three inputs are still the same. Exact float
    // comparison is enough, as the values are plain copies. Using sizeInUse lets a Spread or Shape
    // change during a fade keep the old Size.
    if (ahead.rate == sampleRate && ahead.size == sizeInUse && ahead.spread == spread)
        layout = ahead.layout;
    else
        layout = computeLayout (sampleRate, sizeInUse, spread);

    for (int i = 0; i < 4; ++i)
    {
        inputAllpasses[i]->setLength (layout.inputAllpassSamples[i]);
        inputLines[i]->setLength (layout.inputLineSamples[i]);
    }

    for (int i = 0; i < numTankElements; ++i)
    {
        tank[i]->setLength (layout.tankSamples[i]);
        tank[i]->coefficient = tankDesigns[i].coefficient;
    }

    // Shape weights: one row of the balance table, without interpolation.
    const auto row = std::clamp (truncateToInt (127.0f * value (shapeParameter)), 0, 127);
    // Indexed by TapWeight; the first entry leaves unweighted taps at their own coefficient.
    float weights[3] = { 1.0f, 0.0f, 0.0f };
    // Shape 0.5 gives row int (63.5) = 63 and a balance of 63 / 128 = 0.492; the highest row gives
    // 127 / 128, just short of 1.
    balanceGains ((float) row / 128.0f, weights[weightD], weights[weightE]);

    // The taps combine positions from the layout with the Shape weights, so they are rebuilt
    // whenever either changes, together with the line lengths they belong to.
    for (int i = 0; i < numLeftTaps; ++i)
        leftTaps[i] = { tank[leftTapDesigns[i].element], layout.leftTapSamples[i],
                        leftTapDesigns[i].coefficient * weights[leftTapDesigns[i].weight] };

    for (int i = 0; i < numRightTaps; ++i)
        rightTaps[i] = { tank[rightTapDesigns[i].element], layout.rightTapSamples[i],
                         rightTapDesigns[i].coefficient * weights[rightTapDesigns[i].weight] };
}

void HallReverb::resizeAtMidpoint() noexcept
{
    // (the lines silenced first, so that the longer ones uncover nothing left to
    // zero; the reset after the new lengths starts the modulators from them)
    clearLines();
    // Here the wanted Size becomes the one in use; set after updateDelayLengths, it would leave
    // the lines at the old lengths.
    sizeInUse = value (sizeParameter);
    updateDelayLengths();
    reset();
}

void HallReverb::layOutAhead() noexcept
{
    // (so that the midpoint block, the costliest of a resize, has only the lengths to set)
    ahead.rate = sampleRate;
    // Takes the wanted Size, not sizeInUse, because that is what the midpoint will adopt. If Size
    // or Spread moves again before then, the comparison in updateDelayLengths fails and the layout
    // is computed afresh.
    ahead.size = value (sizeParameter);
    ahead.spread = value (spreadParameter);
    ahead.layout = computeLayout (ahead.rate, ahead.size, ahead.spread);
}

void HallReverb::updateDiffusion() noexcept
{
    // An all-pass forms y = delayed - g x and stores x + g y, so the size of g must stay below 1;
    // here it reaches 0.8 at most. Diffusion 0.7 gives -0.56, and 0 leaves a plain delay.
    const auto coefficient = -0.8f * value (diffusionParameter);

    for (auto* line : inputAllpasses)
        line->coefficient = coefficient;
}

void HallReverb::updateModulation() noexcept
{
    const auto rateHz = spinToRateHz (value (spinParameter));
    // The depth comes from the common rate, so both modulators sweep equally far; only their
    // speeds differ, by 5 % either way, which keeps the two sides from moving in step.
    const auto depthSamples = modulationDepthSamples (value (wanderParameter), rateHz);

    modulatedM1.setModulation (depthSamples, rateHz * 0.95f);
    modulatedM2.setModulation (depthSamples, rateHz * 1.05f);
}

void HallReverb::updatePredelay() noexcept
{
    const auto samples = predelayTime.getSamples (sampleRate, predelayLimitClassic);
    predelayLeft.setLength (samples);
    predelayRight.setLength (samples);
}

void HallReverb::updateLowCut() noexcept
{
    lowCutLeft.designHighPass (value (lowCutParameter));
    lowCutRight.copyCoefficients (lowCutLeft);
}

void HallReverb::updateFeedback() noexcept
{
    // The comb stores its input plus this coefficient times its output, so 0.85 at full setting
    // still makes each repeat quieter than the last; at 0 it is a plain predelay.
    predelayLeft.coefficient = maximumPredelayFeedback * value (feedbackLeftParameter);
    predelayRight.coefficient = maximumPredelayFeedback * value (feedbackRightParameter);
}

//==============================================================================
namespace
{
    using hallPasses::addInputTap;
    using hallPasses::diffuseInput;
    using hallPasses::runSectionEnd;
    using hallPasses::runSectionOne;
    using hallPasses::runSectionTwoInput;
}

inline void HallReverb::diffuseInputs (const float* inL, const float* inR, float fadeGain) noexcept
{
    // predelay comb, two diffusers per side
    float* t1 = general.data();
    float* tl = diffusedLeft.data();
    float* tr = diffusedRight.data();

    // The fused pass changes nothing when it declines, so the three separate calls can start from
    // the same state and give the same result.
    if (! diffuseInput (predelayLeft, inputAllpassL1, inputAllpassL2, tl, inL, fadeGain))
    {
        // The fade gain scales what enters the comb, so nothing new is stored at the silent
        // midpoint; echoes already in the lines are faded by mixOutputs.
        predelayLeft.processScaledComb (t1, inL, fadeGain);
        inputAllpassL1.processAllpass (t1, t1);
        inputAllpassL2.processAllpass (tl, t1);
    }

    if (! diffuseInput (predelayRight, inputAllpassR1, inputAllpassR2, tr, inR, fadeGain))
    {
        predelayRight.processScaledComb (t1, inR, fadeGain);
        inputAllpassR1.processAllpass (t1, t1);
        inputAllpassR2.processAllpass (tr, t1);
    }
}

// Expects the side's first input line block in general and the other side's result in carried; on
// return carried holds this side's result. Both general and allpassOut are overwritten.
inline void HallReverb::runTankSide (const TankSide& side, const float* diffused, const float* tapOne,
                                     int32_t inputTapTwoSamples) noexcept
{
    float* t1 = general.data();
    float* t2 = allpassOut.data();
    float* c = carried.data();

    // section 1 (the input line's block is already in t1)
    if (! runSectionOne (side.allpassOne, side.delayOne, t1, tapOne, inputLine1TapGain, c))
    {
        // The carried block is subtracted, so the signal changes sign on its way from one side to
        // the next.
        addScaledSubtractBlock (t1, tapOne, inputLine1TapGain, c);
        side.allpassOne.processAllpass (t2, t1);
        side.delayOne.readWriteBlock (c, t2);
    }

    // section 2 (the shelf filters C alone, so it may run first)
    processSkippingUnity (side.shelf, c, c);

    if (! runSectionTwoInput (side.inputLineTwo, t1, diffused, inputTapTwoSamples, decay.inputGain, c, decay.g1))
    {
        // Taken when the line cannot be read straight or the tap is nearer than a block: at 44100
        // Hz and Spread 0 the left tap lies at 150 x 0.16 = 24 samples, under the block of 32. The
        // line is written first because such a tap reads samples of this same block.
        side.inputLineTwo.readWriteBlock (t1, diffused);
        addInputTap (t1, side.inputLineTwo, inputTapTwoSamples, decay.inputGain);
        addScaledBlock (t1, c, decay.g1);
    }

    // Inside the loop, so the high end is reduced again on every round, not just once at the
    // output.
    processSkippingUnity (side.damping, t1);
    side.modulated.process (t2, t1);

    if (! runSectionEnd (side.delayTwo, side.allpassTwo, side.delayThree, t2, noise, decay.g2, c))
    {
        // Section 2 has already used up the old carried block, so it can serve as working space
        // here.
        side.delayTwo.readWriteBlock (c, t2);
        // The noise goes in after the g2 gain, so a fading tail settles on it and does not sink
        // into denormal numbers, which are slow to compute.
        mixBlock (c, noise, c, decay.g2);
        side.allpassTwo.processAllpass (t2, c);
        side.delayThree.readWriteBlock (c, t2);
    }
}

inline void HallReverb::mixOutputs (AudioBlock* outputs, const float* inL, const float* inR, float fadeGain) noexcept
{
    // output taps, in the order the sections produce them
    float* sumL = sumLeft.data();
    float* sumR = sumRight.data();

    // Both sides must have run by now, since the taps read what this block has stored in the tank.
    sumOutputTaps (sumL, leftTaps, numLeftTaps);
    sumOutputTaps (sumR, rightTaps, numRightTaps);

    // low cut, then wet and dry
    FirstOrderFilter::processPair (lowCutLeft, sumL, sumL, lowCutRight, sumR, sumR);

    // The fade also covers the tank's tail here, so the wet signal is zero when the lengths
    // change. The dry gain is left out of it, and the direct sound goes on through a resize.
    const auto wetGain = wetDry.nextWet() * outputScale * fadeGain;
    const auto dryGain = wetDry.nextDry();

    mixWetAndDryPair (outputs[0].data(), outputs[1].data(), sumL, sumR, wetGain, inL, inR, dryGain);
}

void HallReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    // Run before any audio, so lengths, taps and coefficients hold still for the whole block.
    if (const auto updates = pending.take())
        runUpdateSteps (updates);

    // resize fade: new lengths at the silent midpoint, worked out on the block before
    if (fade.advance())
        resizeAtMidpoint();
    else if (fade.isMidpointNext())
        layOutAhead();

    // Read after advance(), so the block that changes the lengths is played with the gain that
    // belongs to it.
    const auto fadeGain = fade.getGain();
    const float* inL = inputs[0].data();
    // A single input feeds both sides; the stereo image then comes from the differing lines and
    // taps.
    const float* inR = numInputs >= 2 ? inputs[1].data() : inL;

    diffuseInputs (inL, inR, fadeGain);

    // the left side's first section takes the diffused input itself, the right's FR1's tap
    const float* tl = diffusedLeft.data();
    const float* tr = diffusedRight.data();
    // Lives here and not inside the call, because the run from readRun has to stay valid until
    // runTankSide has finished.
    float scratch[kBlockSize];

    inputLineL1.readWriteBlock (general.data(), tl);
    runTankSide (leftSide, tl, tl, layout.inputTapL2Samples);

    // general is shared, so the right input block may be fetched only after the left side is done
    // with it. The write also has to precede the tap read below, which at Spread 0 and 44100 Hz
    // lies just int (8.8) = 8 samples back.
    inputLineR1.readWriteBlock (general.data(), tr);
    runTankSide (rightSide, tr, inputLineR1.readRun (layout.inputTapR1Samples, scratch), layout.inputTapR2Samples);
    mixOutputs (outputs, inL, inR, fadeGain);
}
