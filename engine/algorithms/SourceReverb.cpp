#include "engine/algorithms/SourceReverb.h"

#include "engine/BlockOps.h"
#include "engine/algorithms/SpacesReverb.h"

#include <algorithm>
#include <cmath>

// Initial values as the fields keep them: the integer rows their truncated value
// ("Source L Dist" 3 is the distance 0), the real rows theirs (radial and colour
// are scaled where they are read), the window rows their normalised position,
// "Hi Soften" its corner in Hz. The levels are glides (their initial in dB) and
// "Dry Level" is accepted and changes nothing; they and the predelay rows are
// taken by their own code.
constexpr std::array<AlgorithmRow, SourceReverb::numParameterRows> SourceReverb::rows = rowsByIndex<SourceReverb::Parameter> ({
    { space,               { { taperInteger,         0.0f,    9.0f,     0, "Space",           nullptr }, 0.0f,     RowStore::truncatedUserValue, updateSpaceBit } },
    { decayTime,           { { taperLogarithmic,     0.1f,    20.0f,    0, "Time",            "Sec" },   1.0f,     RowStore::userValue,          updateDecayBit } },
    { predelay,            { { taperLinear,          0.0f,    0.3f,     0, "Predelay",        "Sec" },   0.0f,     RowStore::own,                0 } },
    { dryLevel,            { { taperDecibelsWithOff, -48.0f,  12.0f,    0, "Dry Level",       "dB" },    0.0f,     RowStore::own,                0 } },
    { earlyLevel,          { { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Early Level",     "dB" },    0.0f,     RowStore::own,                0 } },
    { reverbLevel,         { { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Reverb Level",    "dB" },    0.0f,     RowStore::own,                0 } },
    { sourceLeftDistance,  { { taperInteger,         0.0f,    6.0f,     0, "Source L Dist",   nullptr }, 3.0f,     RowStore::truncatedUserValue, updateTapsBit } },
    { sourceLeftRadial,    { { taperLinear,          -100.0f, 100.0f,   0, "Source L Radial", nullptr }, 0.0f,     RowStore::userValue,          updateTapsBit } },
    { sourceLeftLevel,     { { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Source L Level",  "dB" },    0.0f,     RowStore::own,                0 } },
    { sourceRightDistance, { { taperInteger,         0.0f,    6.0f,     0, "Source R Dist",   nullptr }, 3.0f,     RowStore::truncatedUserValue, updateTapsBit } },
    { sourceRightRadial,   { { taperLinear,          -100.0f, 100.0f,   0, "Source R Radial", nullptr }, 0.0f,     RowStore::userValue,          updateTapsBit } },
    { sourceRightLevel,    { { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Source R Level",  "dB" },    0.0f,     RowStore::own,                0 } },
    { earlyLowColour,      { { taperLinear,          -50.0f,  50.0f,    0, "Early Lo Color",  nullptr }, 0.0f,     RowStore::userValue,          updateColourBit } },
    { earlyHighColour,     { { taperLinear,          -50.0f,  50.0f,    0, "Early Hi Color",  nullptr }, 0.0f,     RowStore::userValue,          updateColourBit } },
    { earlyStart,          { { taperLinear,          0.0f,    100.0f,   0, "Early Start",     nullptr }, 0.0f,     RowStore::normalised,         updateTapsBit } },
    { earlyStop,           { { taperLinear,          0.0f,    100.0f,   0, "Early Stop",      nullptr }, 1.0f,     RowStore::normalised,         updateTapsBit } },
    { earlyDecrease,       { { taperLinear,          0.0f,    100.0f,   0, "Early Decrease",  nullptr }, 0.3f,     RowStore::normalised,         updateTapsBit } },
    { revSize,             { { taperLinear,          0.0f,    100.0f,   0, "Rev Size",        "" },      0.5f,     RowStore::normalised,         0 } },
    { revDiffuse,          { { taperLinear,          -50.0f,  50.0f,    0, "Rev Diffuse",     nullptr }, 0.5f,     RowStore::normalised,         updateDiffusionBit } },
    { lowCut,              { { taperLogarithmic,     20.0f,   200.0f,   0, "Lo Cut",          "Hz" },    40.0f,    RowStore::userValue,          updateInputBit } },
    { lowDump,             { { taperLinear,          -18.0f,  0.0f,     0, "Lo Dump",         "dB" },    0.0f,     RowStore::userValue,          updateInputBit } },
    { highCut,             { { taperLogarithmic,     200.0f,  20000.0f, 0, "Hi Cut",          "Hz" },    10000.0f, RowStore::userValue,          updateInputBit } },
    { highSoften,          { { taperLinear,          -50.0f,  50.0f,    0, "Hi Soften",       nullptr }, 10000.0f, RowStore::hiSoftenCorner,     updateDecayBit } },
    { predelaySync,        { { taperInteger,         0.0f,    1.0f,     0, "Predelay Sync",   nullptr }, 0.0f,     RowStore::own,                0 } },
    { predelayBpm,         { { taperInteger,         0.0f,    8.0f,     0, "Predelay BPM",    nullptr }, 6.0f,     RowStore::own,                0 } },
});

constexpr std::array<ParameterDescriptor, SourceReverb::numParameterRows> SourceReverb::parameterTable = descriptorsOf (rows);

namespace
{

// The rate the nominal loop below is measured at.
constexpr float referenceRate = 44100.0f;

// The loop gain is that of one pass of a nominal 1600-sample loop at the
// reference rate that decays by 60 dB in the set time.
constexpr float nominalLoopSamples = 1600.0f;

} // namespace

//==============================================================================
SourceReverb::SourceReverb() noexcept
{
    storeInitialRows (values);

    for (int32_t index = 0; index < numParameterRows; ++index)
        if (auto* level = levelOfRow (index))
            level->setCurrentAndTarget (decibelsToGain (rows[index].initial));

    updateDiffusion();
    prepare (44100.0f, 2, 2);
}

SmoothedValue* SourceReverb::levelOfRow (int32_t index) noexcept
{
    switch (index)
    {
        case earlyLevel:        return &earlyGain;
        case reverbLevel:       return &reverbGain;
        case sourceLeftLevel:   return &sourceGains[0];
        case sourceRightLevel:  return &sourceGains[1];
        default:                return nullptr;
    }
}

void SourceReverb::applyParameter (int32_t index, float userValue, float normalised) noexcept
{
    if (storeRow (index, userValue, normalised))
    {
        // A radial position also pans its input's dry path, at once; every "Rev
        // Size" write, changed or not, runs a fade (the lengths change at its midpoint).
        if (index == sourceLeftRadial || index == sourceRightRadial)
            panGains (index == sourceLeftRadial ? 0 : 1, userValue / 100.0f);
        else if (index == revSize)
            fade.begin();
    }
    else if (auto* level = levelOfRow (index))
    {
        level->setTarget (decibelsToGain (userValue));
    }
}

void SourceReverb::panGains (int32_t input, float radial) noexcept
{
    const auto x = 0.5f + 0.5f * radial;
    const auto left = x < 0.5f ? 1.0f : 2.0f - 2.0f * x;
    const auto right = x < 0.5f ? 2.0f * x : 1.0f;

    dryGains[input][0].store (left, std::memory_order_relaxed);
    dryGains[input][1].store (right, std::memory_order_relaxed);
}

//==============================================================================
void SourceReverb::prepare (float newSampleRate, int32_t newNumInputs, int32_t newNumOutputs) noexcept
{
    if (! (newSampleRate > 0.0f && std::isfinite (newSampleRate)))
        return;

    newNumInputs = std::clamp (newNumInputs, 0, 2);
    newNumOutputs = std::clamp (newNumOutputs, 0, 2);

    if (std::fabs (sampleRate - newSampleRate) > 1.0f)
    {
        sampleRate = newSampleRate;

        for (auto& source : sources)
            source.prepare (sampleRate, newNumOutputs);

        inputFilter.sampleRate = sampleRate;

        loopDamping.sampleRate = sampleRate;

        updateDelayLengths();
        updatePredelay();
        updateInputFilter();
        updateDecay();
        network.setFixedModulation();
        fade.setFadeTime (ResizeFade::standardFadeSeconds, sampleRate);
    }
    else
    {
        // A new output count at the same rate still reaches the sources, so that
        // with one output they neither write the right block nor keep the right half.
        for (auto& source : sources)
            source.setNumOutputs (newNumOutputs);
    }

    numInputs = newNumInputs;
    numOutputs = newNumOutputs;
}

// (a new space comes before the taps and the colour that the sources work out in it)
constexpr UpdateStep<SourceReverb> SourceReverb::updateSteps[7] =
{
    { updateSpaceBit,       &SourceReverb::updateSpace },
    { updateTapsBit,        &SourceReverb::updateTaps },
    { updateColourBit,      &SourceReverb::updateColour },
    { updateDecayBit,       &SourceReverb::updateDecay },
    { updateInputBit,       &SourceReverb::updateInputFilter },
    { updateDiffusionBit,   &SourceReverb::updateDiffusion },
    { updatePredelayBit,    &SourceReverb::updatePredelay },
};

void SourceReverb::updateSpace() noexcept
{
    for (auto& source : sources)
        source.setSpace (truncateToInt (value (space)));
}

void SourceReverb::updateTaps() noexcept
{
    constexpr int32_t radialRows[2] { sourceLeftRadial, sourceRightRadial };
    constexpr int32_t distanceRows[2] { sourceLeftDistance, sourceRightDistance };

    for (int i = 0; i < 2; ++i)
        sources[i].setTapParameters (value (radialRows[i]) / 100.0f, (value (distanceRows[i]) - 3.0f) / 3.0f,
                                     value (earlyStart), value (earlyStop), value (earlyDecrease));
}

void SourceReverb::updateColour() noexcept
{
    for (auto& source : sources)
        source.setColour (value (earlyLowColour) / 50.0f, value (earlyHighColour) / 50.0f);
}

void SourceReverb::updatePredelay() noexcept
{
    const auto samples = predelayTime.getSamples (sampleRate, predelayLimitShort);

    for (auto& line : predelayLines)
        line.setLength (samples);
}

void SourceReverb::updateDelayLengths() noexcept
{
    // the loops of Spaces Large, set 0: diffusers scaled by sqrt (z), loops by z
    const auto z = 0.3f + 1.3f * value (revSize);
    network.setLayout (SpacesReverb::loopLayouts[1][0], std::sqrt (z), z, sampleRate);
}

void SourceReverb::updateDecay() noexcept
{
    // The loops are as long in seconds at every rate, so the gain per pass is the
    // same at every rate too: taken at the reference rate, the decay time does not
    // follow the internal rate.
    const auto g = std::pow (0.001f, nominalLoopSamples / (value (decayTime) * referenceRate));
    const auto w = 6.283f * value (highSoften);

    // a low-pass whose DC gain is the loop gain
    loopDamping.design (0.0f, g * w, 1.0f, w);
}

void SourceReverb::updateInputFilter() noexcept
{
    designLoopNetworkInputFilter (inputFilter, value (lowCut), value (lowDump), value (highCut));
}

void SourceReverb::updateDiffusion() noexcept
{
    network.setDiffusion (value (revDiffuse));
}


//==============================================================================
void SourceReverb::reset() noexcept
{
    for (auto& line : predelayLines)
        line.clear();

    for (auto& source : sources)
        source.reset();

    inputFilter.resetState();
    resetNetwork();
}

void SourceReverb::resetNetwork() noexcept
{
    network.reset();

    for (auto& side : damping)
        for (auto& state : side)
            state = DampingState();
}

//==============================================================================
void SourceReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    if (const auto updates = pending.take())
        runUpdateSteps (updates);

    const int32_t outputCount = outputs != nullptr ? numOutputs : 0;
    const int32_t inputCount = inputs != nullptr ? numInputs : 0;

    networkInput = AudioBlock();

    for (int32_t side = 0; side < outputCount; ++side)
        outputs[side] = AudioBlock();

    // sources: predelay, early reflections into the outputs
    const auto e = earlyGain.next();

    for (int32_t i = 0; i < inputCount; ++i)
    {
        predelayLines[i].readWriteBlock (sourceBlocks[i].data(), inputs[i].data());
        FloatLanes::addBlock (networkInput.data(), sourceBlocks[i].data());

        if (outputCount > 0)
            scaleBlock (sourceBlocks[i].data(), e * sourceGains[i].next());
    }

    if (outputCount > 0 && inputCount == 2)
        SourceEarlyReflections::processPair (sources[0], sourceBlocks[0], sources[1], sourceBlocks[1], outputs, sourceScratch);
    else if (outputCount > 0 && inputCount == 1)
        sources[0].process (outputs, sourceBlocks[0], sourceScratch);

    if (inputCount == 2)
        scaleBlock (networkInput.data(), 0.5f);

    fade.advance ([this]
    {
        // (the lines silenced first, so that the longer ones uncover nothing left to
        // zero; the reset after the new lengths starts the modulators from them)
        network.clearLines();
        updateDelayLengths();
        resetNetwork();
    });

    const auto v = fade.getGain() * 0.2f * reverbGain.next();

    // reverb network
    inputFilter.processInPlace (networkInput.data());

    for (int32_t side = 0; side < outputCount; ++side)
    {
        network.processSide (side, networkInput.data());
        tapAndDampLoops (side, outputs[side].data(), v);
    }
}

namespace
{

/** A group of damping filters in registers: the arithmetic of FirstOrderFilter::process,
    a loop per lane, every lane with the design's coefficients. */
template <typename State>
struct DampingLanes
{
    DampingLanes (State& state, const FirstOrderFilter& design) noexcept
        : stored (state), x1 (state.x1), y1 (state.y1),
          b0 (Float4 { design.b0, design.b0, design.b0, design.b0 }),
          b1 (Float4 { design.b1, design.b1, design.b1, design.b1 }),
          a1 (Float4 { design.a1, design.a1, design.a1, design.a1 }) {}

    Float4 step (Float4 x) noexcept
    {
        const Float4 y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void finish() noexcept
    {
        stored.x1 = x1;
        stored.y1 = y1;
    }

    State& stored;
    Float4 x1, y1, b0, b1, a1;
};

} // namespace

void SourceReverb::tapAndDampLoops (int32_t side, float* out, float gain) noexcept
{
    DampingState* const states = damping[side];
    const FirstOrderFilter& design = loopDamping;
    const float* const* outputs = network.getLoopOutputs (side);

    LoopLanes::addScaledInputs (out, outputs, numLoops, gain);
    LoopLanes::run (outputs, network.getLoopBlocks (side), numLoops,
                    [states, &design] (int32_t group) { return DampingLanes (states[group / 4], design); });
}
