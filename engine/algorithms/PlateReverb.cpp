/*
 * Runs a plate reverb built as two halves that feed each other. The input is made mono, passes a
 * predelay with feedback, a high-pass and four all-passes, and enters both halves; each half's
 * filtered end is carried over to the next block as the other's feedback. The outputs are signed
 * taps summed from lines of both halves. Parameter changes mostly set bits in pending, which
 * process turns into update steps before it touches audio. A new size waits for the silent
 * midpoint of the fade, where the lengths, taps and decay gains change together.
 */
#include "engine/algorithms/PlateReverb.h"

#include "engine/BlockOps.h"

#include <algorithm>
#include <cmath>

// Initial values as the fields keep them (real, normalised or the size factor):
// Time in seconds, Size as the factor, RtHC bypassed, Predelay BPM 1 beat. Size,
// Shape, the mix and the predelay rows are taken by their own code.
constexpr std::array<AlgorithmRow, PlateReverb::numParameterRows> PlateReverb::rows = rowsByIndex<PlateReverb::Parameter> ({
    { timeParameter,         { { taperLogarithmic, 0.5f,    20.0f,    0, "Time",          "Sec" },   1.5f,     RowStore::userValue,  updateDecayBit } },
    { sizeParameter,         { { taperLinear,      0.0f,    100.0f,   0, "Size",          "%" },     0.8f,     RowStore::own,        0 } },
    { diffusionParameter,    { { taperLinear,      0.0f,    100.0f,   0, "Diffusion",     "%" },     0.5f,     RowStore::normalised, updateDiffusionBit } },
    { shapeParameter,        { { taperLinear,      0.0f,    100.0f,   0, "Shape",         "%" },     0.5f,     RowStore::own,        0 } },
    { highParameter,         { { taperLogarithmic, 0.25f,   4.0f,     0, "High",          "x" },     0.4f,     RowStore::userValue,  updateDecayBit } },
    { wetParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Wet",           nullptr }, 1.0f,     RowStore::own,        0 } },
    { lowParameter,          { { taperLogarithmic, 0.25f,   4.0f,     0, "Low",           "x" },     0.9f,     RowStore::userValue,  updateDecayBit } },
    { lowFreqParameter,      { { taperLogarithmic, 30.0f,   960.0f,   0, "Low Freq",      "Hz" },    200.0f,   RowStore::userValue,  updateDecayBit } },
    { highFreqParameter,     { { taperLogarithmic, 1100.0f, 18000.0f, 0, "High Freq",     "Hz" },    5000.0f,  RowStore::userValue,  updateDecayBit } },
    { motionParameter,       { { taperLinear,      0.0f,    100.0f,   0, "Motion",        "%" },     0.5f,     RowStore::normalised, updateModulationBit } },
    { rtHcParameter,         { { taperLogarithmic, 3000.0f, 18000.0f, 0, "RtHC",          "Hz" },    18000.0f, RowStore::userValue,  updateDecayBit } },
    { dryParameter,          { { taperLinear,      0.0f,    100.0f,   0, "Dry",           "%" },     1.0f,     RowStore::own,        0 } },
    { predelayParameter,     { { taperLinear,      0.0f,    0.5f,     0, "Predelay",      "S" },     0.0f,     RowStore::own,        0 } },
    { regenParameter,        { { taperLinear,      0.0f,    100.0f,   0, "Regen",         "%" },     0.0f,     RowStore::normalised, updateRegenBit } },
    { predelaySyncParameter, { { taperInteger,     0.0f,    1.0f,     0, "Predelay Sync", nullptr }, 0.0f,     RowStore::own,        0 } },
    { predelayBpmParameter,  { { taperInteger,     0.0f,    8.0f,     0, "Predelay BPM",  nullptr }, 6.0f,     RowStore::own,        0 } },
    { mixOffsetParameter,    { { taperLinear,      -1.0f,   1.0f,     0, "Mix Offset",    nullptr }, 0.0f,     RowStore::own,        0 } },
});

// Derived from rows, so the published ranges and the stored handling come from one table.
constexpr std::array<ParameterDescriptor, PlateReverb::numParameterRows> PlateReverb::parameterTable = descriptorsOf (rows);

namespace
{
    // Lengths are given at this reference rate and size factor 1.
    constexpr float referenceRate = 29800.0f;

    // Line lengths at the reference, in Element order.
    constexpr float elementReferenceSamples[PlateReverb::numElements] =
    {
        142.0f, 107.0f, 379.0f, 277.0f,     // I1..I4
        908.0f, 4217.0f, 2656.0f, 3163.0f,  // ML, L1, AL, L2
        670.0f, 4453.0f, 1800.0f, 3720.0f   // MR, R1, AR, R2
    };

    // Output tap: on an element at a reference delay, added (+1) or subtracted (-1),
    // weighted by the smoothed Shape or not.
    struct TapDesign
    {
        int32_t element;
        // Scaled by the same factor as the line it reads, so it must stay below that element's
        // reference length: 2974 on L1 lies within 4217.
        float referenceSamples;
        float sign;
        // A shaped tap falls silent at Shape 0 and reaches full weight at Shape 1.
        bool shaped;
    };

    // On each side the first four taps read that side's own half and the last three read the
    // opposite one, with the same sign pattern left and right.
    constexpr TapDesign tapDesigns[2][PlateReverb::numTapsPerSide] =
    {
        {   // left
            { PlateReverb::elementL1, 266.0f,  1.0f,  false },
            { PlateReverb::elementL1, 2974.0f, 1.0f,  false },
            { PlateReverb::elementAL, 1913.0f, -1.0f, false },
            { PlateReverb::elementL2, 1996.0f, 1.0f,  true },
            { PlateReverb::elementR1, 1990.0f, -1.0f, false },
            { PlateReverb::elementAR, 187.0f,  -1.0f, true },
            { PlateReverb::elementR2, 1066.0f, -1.0f, true },
        },
        {   // right
            { PlateReverb::elementR1, 353.0f,  1.0f,  false },
            { PlateReverb::elementR1, 3627.0f, 1.0f,  false },
            { PlateReverb::elementAR, 1228.0f, -1.0f, true },
            { PlateReverb::elementR2, 2673.0f, 1.0f,  true },
            { PlateReverb::elementL1, 2111.0f, -1.0f, false },
            { PlateReverb::elementAL, 335.0f,  -1.0f, true },
            { PlateReverb::elementL2, 121.0f,  -1.0f, false },
        }
    };

    // Fixed corner of the input high-pass.
    constexpr float inputHighPassHz = 80.0f;
    // Longest decay time after the decay scale, in seconds.
    constexpr float maximumDecaySeconds = 20.0f;
    // Predelay feedback at "Regen" 100 %.
    constexpr float maximumRegen = 0.85f;
    // Output scale of the wet signal.
    constexpr float outputScale = 0.5f;

    int32_t scaledSamples (float referenceSamples, float scale) noexcept
    {
        // The scale is size factor times sample rate. L1 at size 0.8 and 44100 Hz is 4217 * 35280
        // / 29800 = 4992.5, so 4992 samples.
        return truncateToInt (referenceSamples * scale / referenceRate);
    }
}

//==============================================================================
PlateReverb::PlateReverb (int32_t mixOffsetMode) noexcept
    : wetDry (mixOffsetMode)
{
    storeInitialRows (values);
    // The lengths and decay gains work from this copy, not from the stored parameter, which may
    // already hold a size that the lines do not have yet.
    sizeFactorInUse = rows[sizeParameter].initial;

    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < numTapsPerSide; ++i)
        {
            tapSign[side][i] = tapDesigns[side][i].sign;
            tapIsShaped[side][i] = tapDesigns[side][i].shaped;
        }
    }

    // The lengths have to be set before reset clears the lines and starts the modulators.
    prepare (44100.0f, 2, 2);
    reset();
}

//==============================================================================
PlateReverb::Layout PlateReverb::computeLayout (float rate, float sizeFactor) noexcept
{
    Layout result {};
    const float scale = sizeFactor * rate;

    for (int i = 0; i < numElements; ++i)
        result.elementSamples[i] = scaledSamples (elementReferenceSamples[i], scale);

    for (int i = 0; i < numTapsPerSide; ++i)
    {
        result.leftTapSamples[i] = scaledSamples (tapDesigns[0][i].referenceSamples, scale);
        result.rightTapSamples[i] = scaledSamples (tapDesigns[1][i].referenceSamples, scale);
    }

    return result;
}

PlateReverb::DecayGains PlateReverb::computeDecayGains (float scaledTimeSeconds, float lowMultiplier,
                                                        float highMultiplier, float sizeFactor) noexcept
{
    const auto seconds = std::min (scaledTimeSeconds, maximumDecaySeconds);
    // A larger size lowers c and so the gain per pass: longer lines go round less often, and each
    // pass must lose more for the same decay time.
    const auto c = 0.8f * seconds / sizeFactor;

    DecayGains result {};
    // A gain of 0.001 is -60 dB, so this is the loss of a 0.3 second share of a decay lasting c
    // seconds. Time 1.5 and size 0.8 give c = 1.5 and a gain of 0.001^0.2, about 0.251.
    result.crossFeedGain = std::pow (0.001f, 0.3f / c);
    // The shelves sit in the same loop as the cross-feed gain, so that gain is divided out and the
    // product meets the band's own target. With c = 1.5 and a multiplier of 0.9 the target is
    // 0.215 and the shelf gain 0.858. A multiplier above 1 makes the shelf boost, yet the product
    // stays below 1.
    result.lowGain = std::pow (0.001f, 0.3f / (c * lowMultiplier)) / result.crossFeedGain;
    result.highGain = std::pow (0.001f, 0.3f / (c * highMultiplier)) / result.crossFeedGain;
    return result;
}

//==============================================================================
void PlateReverb::reset() noexcept
{
    // These blocks are the feedback between the halves; left uncleared, they would bring the old
    // tail back into empty lines.
    clearBlock (carriedLeft.data());
    clearBlock (carriedRight.data());
    clearLines();

    for (auto* filter : { &inputHighPass, &dampingLeft, &dampingRight })
        filter->resetState();

    shelfLeft.resetState();
    shelfRight.resetState();

    // The two sides start at different phases, so their modulation does not begin in step.
    modulatedLeft.reset (0.0f);
    modulatedRight.reset (0.25f);
}

void PlateReverb::clearLines() noexcept
{
    for (auto* line : elements)
        line->clear();

    // Cleared on its own because the predelay is not one of the elements, whose lengths follow the
    // size.
    predelay.clear();
}

void PlateReverb::resizeAtMidpoint() noexcept
{
    // (the lines silenced first, so that the longer ones uncover nothing left to
    // zero; the reset after the new lengths starts the modulators from them)
    clearLines();
    // From here on the decay gains and tap positions are computed for the new size, matching the
    // lengths set next.
    sizeFactorInUse = value (sizeParameter);
    updateDelayLengths();
    reset();
}

void PlateReverb::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    // Everything that depends on the rate is skipped when it has not changed; the channel counts
    // are stored either way.
    if (isNewSampleRate (sampleRate, newSampleRate))
    {
        sampleRate = newSampleRate;

        // The filters need the new rate before updateDecay designs them further down.
        for (auto* filter : { &inputHighPass, &dampingLeft, &dampingRight })
            filter->sampleRate = sampleRate;

        shelfLeft.sampleRate = sampleRate;
        shelfRight.sampleRate = sampleRate;
        modulatedLeft.setSampleRate (sampleRate);
        modulatedRight.setSampleRate (sampleRate);

        // Takes over a stored size at once, without a fade, since all lengths are being recomputed
        // anyway.
        sizeFactorInUse = value (sizeParameter);

        updateDelayLengths();   // also the modulation and the decay
        updateDiffusion();
        updatePredelay();
        updateRegen();
        fade.setFadeTime (ResizeFade::plateFadeSeconds, sampleRate);
    }

    numInputs = newNumInputs;
    numOutputs = newNumOutputs;
}

void PlateReverb::applyParameter (int32_t index, float userValue, float normalised) noexcept
{
    // Mix parameters and plainly stored rows end here. Size and Shape are handled below because
    // neither works through an update bit.
    if (storeMixOrRow (wetDry, index, userValue, normalised))
        return;

    if (index == sizeParameter)
    {
        // Hands the new factor to the fade; the lines keep their lengths until process reaches the
        // midpoint.
        storeResize (fade, index, sizeFactorOf (normalised));
    }
    else if (index == shapeParameter)
    {
        store (values[index], normalised);
        // The smoother moves towards this target once per block in process.
        shapeWeight.setTarget (normalised);
    }
}

void PlateReverb::setDecayScale (float scale) noexcept
{
    // Requests new gains only when the store reports it; process computes them at its next block.
    if (storeDecayScale (decayScale, scale))
        pending.request (updateDecayBit);
}

//==============================================================================
constexpr UpdateStep<PlateReverb> PlateReverb::updateSteps[5] =
{
    { updateDecayBit,       &PlateReverb::updateDecay },
    { updateDiffusionBit,   &PlateReverb::updateDiffusion },
    { updateModulationBit,  &PlateReverb::updateModulation },
    { updatePredelayBit,    &PlateReverb::updatePredelay },
    { updateRegenBit,       &PlateReverb::updateRegen },
};

void PlateReverb::updateDelayLengths() noexcept
{
    layout = computeLayout (sampleRate, sizeFactorInUse);

    for (int i = 0; i < numElements; ++i)
        elements[i]->setLength (layout.elementSamples[i]);

    updateModulation();
    // The gain per pass depends on the size factor, so new lengths with old gains would change the
    // decay time.
    updateDecay();

    for (int i = 0; i < numTapsPerSide; ++i)
    {
        // Only the line and position are replaced. The gain is kept as it was, and process
        // rewrites it before the taps are summed.
        leftTaps[i] = { elements[tapDesigns[0][i].element], layout.leftTapSamples[i], leftTaps[i].gain };
        rightTaps[i] = { elements[tapDesigns[1][i].element], layout.rightTapSamples[i], rightTaps[i].gain };
    }
}

void PlateReverb::updateDecay() noexcept
{
    // Uses the size the lines really have, so a Time change during a resize fade still gives gains
    // that fit the current lengths.
    decay = computeDecayGains (load (decayScale) * value (timeParameter), value (lowParameter),
                               value (highParameter), sizeFactorInUse);

    // The two shelf sections overlap when both boost near each other; the bound keeps
    // every frequency's loop gain at or below the larger band's, which is below 1.
    designBoundedDualShelf (shelfLeft,
                            prewarpHz (value (lowFreqParameter), sampleRate), decay.lowGain,
                            prewarpHz (value (highFreqParameter), sampleRate), decay.highGain);
    // Both halves share one design, so it is computed once and copied; each filter keeps its own
    // state.
    shelfRight.copyCoefficients (shelfLeft);

    inputHighPass.designHighPass (inputHighPassHz);

    designDampingLowPass (dampingLeft, value (rtHcParameter));
    dampingRight.copyCoefficients (dampingLeft);
}

void PlateReverb::updateDiffusion() noexcept
{
    // Goes from 0.2 to 1, so the input all-passes still diffuse at 0 %. At 50 % y is 0.6, giving
    // -0.45 for the first pair and -0.375 for the second.
    const auto y = 0.2f + 0.8f * value (diffusionParameter);

    diffuserI1.coefficient = -0.75f * y;
    diffuserI2.coefficient = -0.75f * y;
    diffuserI3.coefficient = -0.625f * y;
    diffuserI4.coefficient = -0.625f * y;

    // The four all-passes inside the halves have fixed coefficients that do not follow Diffusion.
    modulatedLeft.coefficient = 0.7f;
    modulatedRight.coefficient = 0.7f;
    allpassLeft.coefficient = -0.5f;
    allpassRight.coefficient = -0.5f;
}

void PlateReverb::updateModulation() noexcept
{
    // Stays at 0.3 or more, so Motion at 0 % slows and narrows the modulation without stopping it.
    // At 50 % m is 0.65, which gives the left side a depth of 10 samples at a rate of 0.78.
    const auto m = 0.3f + 0.7f * value (motionParameter);

    modulatedLeft.setModulation (truncateToInt (16.0f * m), 1.2f * m);
    modulatedRight.setModulation (truncateToInt (20.0f * m), m);
}

void PlateReverb::updatePredelay() noexcept
{
    predelay.setLength (predelayTime.getSamples (sampleRate, predelayLimitClassic));
}

void PlateReverb::updateRegen() noexcept
{
    // The limit of 0.85 keeps the comb's feedback below 1, so its repeats die away even at full
    // Regen; 50 % gives 0.425.
    predelay.coefficient = maximumRegen * value (regenParameter);
}

//==============================================================================
void PlateReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    // Runs first so that the whole block is processed with one consistent set of coefficients.
    if (const auto updates = pending.take())
        runUpdateSteps (updates);

    // resize fade: new lengths at the silent midpoint
    if (fade.advance())
        resizeAtMidpoint();

    // Read after the fade has advanced and a possible resize is done, so input and wet output use
    // the same gain for this block.
    const auto fadeGain = fade.getGain();
    const bool stereoIn = numInputs >= 2;
    const float* inL = inputs[0].data();
    // With a mono input the right dry signal is the left input.
    const float* inR = stereoIn ? inputs[1].data() : inL;

    float* t1 = scratch1.data();
    float* t2 = scratch2.data();
    float* t3 = scratch3.data();
    float* cl = carriedLeft.data();
    float* cr = carriedRight.data();
    const auto q = decay.crossFeedGain;

    // mono input, predelay comb, high-pass
    if (stereoIn)
    {
        sumBlocks (t2, inL, inR);
        // Averages the two channels, so equal signals keep their level. Fading the input as well
        // as the output lets little new sound into the lines around the midpoint.
        scaleBlock (t2, 0.5f * fadeGain);
    }
    else
    {
        copyScaledBlock (t2, inL, fadeGain);
    }

    predelay.processComb (t1, t2);
    inputHighPass.process (t1);

    // input diffusion
    diffuserI1.processAllpass (t1, t1);
    diffuserI2.processAllpass (t1, t1);
    diffuserI3.processAllpass (t1, t1);
    diffuserI4.processAllpass (t1, t1);

    // left half, fed by the right half's last block
    mixBlock (t2, t1, cr, q);
    // The stages pass the signal back and forth between t2 and t3; t1 must stay untouched because
    // the right half still needs the diffused input.
    modulatedLeft.process (t3, t2);
    delayL1.readWriteBlock (t2, t3);
    processSkippingUnity (dampingLeft, t2);
    allpassLeft.processAllpass (t3, t2);
    delayL2.readWriteBlock (t2, t3);

    // right half, fed by the left half's last block; then the new left output is kept
    mixBlock (t3, t1, cl, q);
    // Has to follow the mix above, which reads the last block's cl, and precede the next stage,
    // which overwrites t2. Moving it earlier would feed the right half the current block while the
    // left still gets the previous one.
    processSkippingUnity (shelfLeft, cl, t2);
    modulatedRight.process (t2, t3);
    delayR1.readWriteBlock (t3, t2);
    processSkippingUnity (dampingRight, t3);
    allpassRight.processAllpass (t2, t3);
    delayR2.readWriteBlock (t3, t2);
    // The left half has already used the old cr, so it can be replaced for the next block.
    processSkippingUnity (shelfRight, cr, t3);

    // output taps
    const auto shape = shapeWeight.next();

    for (int i = 0; i < numTapsPerSide; ++i)
    {
        // Set anew for each block from the smoothed Shape; taps that are not shaped stay at +1 or
        // -1.
        leftTaps[i].gain = tapIsShaped[0][i] ? tapSign[0][i] * shape : tapSign[0][i];
        rightTaps[i].gain = tapIsShaped[1][i] ? tapSign[1][i] * shape : tapSign[1][i];
    }

    float* sumL = sumLeft.data();
    // The taps are read once both halves have written this block, as each side reads lines from
    // both.
    sumOutputTaps (sumL, leftTaps, numTapsPerSide);

    // The fade gain is applied to the wet signal only; the dry signal carries on at full level
    // during a resize.
    const auto wetGain = wetDry.nextWet() * outputScale * fadeGain;
    const auto dryGain = wetDry.nextDry();

    mixWetAndDry (sumL, sumL, wetGain, inL, dryGain);

    // With a single output the right taps are not summed, and the output is the left side alone.
    if (numOutputs >= 2)
    {
        float* sumR = sumRight.data();
        sumOutputTaps (sumR, rightTaps, numTapsPerSide);
        mixWetAndDry (sumR, sumR, wetGain, inR, dryGain);
        // No input is read after this first write to an output, so the order holds even if the two
        // share storage.
        copyBlock (outputs[1].data(), sumR);
    }

    copyBlock (outputs[0].data(), sumL);
}
