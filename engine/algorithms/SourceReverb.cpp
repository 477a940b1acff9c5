#include "engine/algorithms/SourceReverb.h"

#include "engine/BlockOps.h"
#include "engine/algorithms/SpacesReverb.h"

#include <algorithm>
#include <cmath>

const ParameterDescriptor SourceReverb::parameterTable[numParameterRows] =
{
    { taperInteger,         0.0f,    9.0f,     0, "Space",           nullptr },
    { taperLogarithmic,     0.1f,    20.0f,    0, "Time",            "Sec" },
    { taperLinear,          0.0f,    0.3f,     0, "Predelay",        "Sec" },
    { taperDecibelsWithOff, -48.0f,  12.0f,    0, "Dry Level",       "dB" },
    { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Early Level",     "dB" },
    { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Reverb Level",    "dB" },
    { taperInteger,         0.0f,    6.0f,     0, "Source L Dist",   nullptr },
    { taperLinear,          -100.0f, 100.0f,   0, "Source L Radial", nullptr },
    { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Source L Level",  "dB" },
    { taperInteger,         0.0f,    6.0f,     0, "Source R Dist",   nullptr },
    { taperLinear,          -100.0f, 100.0f,   0, "Source R Radial", nullptr },
    { taperDecibelsWithOff, -48.0f,  0.0f,     0, "Source R Level",  "dB" },
    { taperLinear,          -50.0f,  50.0f,    0, "Early Lo Color",  nullptr },
    { taperLinear,          -50.0f,  50.0f,    0, "Early Hi Color",  nullptr },
    { taperLinear,          0.0f,    100.0f,   0, "Early Start",     nullptr },
    { taperLinear,          0.0f,    100.0f,   0, "Early Stop",      nullptr },
    { taperLinear,          0.0f,    100.0f,   0, "Early Decrease",  nullptr },
    { taperLinear,          0.0f,    100.0f,   0, "Rev Size",        "" },
    { taperLinear,          -50.0f,  50.0f,    0, "Rev Diffuse",     nullptr },
    { taperLogarithmic,     20.0f,   200.0f,   0, "Lo Cut",          "Hz" },
    { taperLinear,          -18.0f,  0.0f,     0, "Lo Dump",         "dB" },
    { taperLogarithmic,     200.0f,  20000.0f, 0, "Hi Cut",          "Hz" },
    { taperLinear,          -50.0f,  50.0f,    0, "Hi Soften",       nullptr },
    { taperInteger,         0.0f,    1.0f,     0, "Predelay Sync",   nullptr },
    { taperInteger,         0.0f,    8.0f,     0, "Predelay BPM",    nullptr },
};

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
    updateDiffusion();
    prepare (44100.0f, 2, 2);
}

void SourceReverb::applyParameter (int32_t index, float userValue, float normalised) noexcept
{
    const auto v = userValue;

    switch (index)
    {
        case space:
            spaceIndex.store (truncateToInt (v), std::memory_order_relaxed);
            pending.request (updateSpaceBit);
            break;

        case decayTime:     store (decayTimeSeconds, v); pending.request (updateDecayBit); break;
        case dryLevel:      break;
        case earlyLevel:    earlyGain.setTarget (decibelsToGain (v)); break;
        case reverbLevel:   reverbGain.setTarget (decibelsToGain (v)); break;

        case sourceLeftDistance:
        case sourceRightDistance:
            store (sourceDistance[index == sourceLeftDistance ? 0 : 1], (float) (truncateToInt (v) - 3) / 3.0f);
            pending.request (updateTapsBit);
            break;

        case sourceLeftRadial:
        case sourceRightRadial:
        {
            const auto input = index == sourceLeftRadial ? 0 : 1;
            store (sourceRadial[input], v / 100.0f);
            panGains (input, v / 100.0f);
            pending.request (updateTapsBit);
            break;
        }

        case sourceLeftLevel:   sourceGains[0].setTarget (decibelsToGain (v)); break;
        case sourceRightLevel:  sourceGains[1].setTarget (decibelsToGain (v)); break;

        case earlyLowColour:    store (lowColour, v / 50.0f); pending.request (updateColourBit); break;
        case earlyHighColour:   store (highColour, v / 50.0f); pending.request (updateColourBit); break;
        case earlyStart:        store (windowStart, normalised); pending.request (updateTapsBit); break;
        case earlyStop:         store (windowStop, normalised); pending.request (updateTapsBit); break;
        case earlyDecrease:     store (decrease, normalised); pending.request (updateTapsBit); break;

        // Every write, changed or not, runs a fade; the lengths change at its midpoint.
        case revSize:           store (sizeNormalised, normalised); fade.begin(); break;

        case revDiffuse:        store (diffuseNormalised, normalised); pending.request (updateDiffusionBit); break;
        case lowCut:            store (lowCutHz, v); pending.request (updateInputBit); break;
        case lowDump:           store (lowDumpDb, v); pending.request (updateInputBit); break;
        case highCut:           store (highCutHz, v); pending.request (updateInputBit); break;

        case highSoften:
            store (softenHz, hiSoftenCornerHz (normalised));
            pending.request (updateDecayBit);
            break;

        default:
            break;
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

void SourceReverb::applyUpdates (uint32_t updates) noexcept
{
    if (updates == 0)
        return;

    if ((updates & updateSpaceBit) != 0)
        for (auto& source : sources)
            source.setSpace (spaceIndex.load (std::memory_order_relaxed));

    if ((updates & updateTapsBit) != 0)
        for (int i = 0; i < 2; ++i)
            sources[i].setTapParameters (load (sourceRadial[i]), load (sourceDistance[i]),
                                         load (windowStart), load (windowStop), load (decrease));

    if ((updates & updateColourBit) != 0)
        for (auto& source : sources)
            source.setColour (load (lowColour), load (highColour));

    if ((updates & updateDecayBit) != 0)        updateDecay();
    if ((updates & updateInputBit) != 0)        updateInputFilter();
    if ((updates & updateDiffusionBit) != 0)    updateDiffusion();
    if ((updates & updatePredelayBit) != 0)     updatePredelay();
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
    const auto z = 0.3f + 1.3f * load (sizeNormalised);
    network.setLayout (SpacesReverb::loopLayouts[1][0], std::sqrt (z), z, sampleRate);
}

void SourceReverb::updateDecay() noexcept
{
    // The loops are as long in seconds at every rate, so the gain per pass is the
    // same at every rate too: taken at the reference rate, the decay time does not
    // follow the internal rate.
    const auto g = std::pow (0.001f, nominalLoopSamples / (load (decayTimeSeconds) * referenceRate));
    const auto w = 6.283f * load (softenHz);

    // a low-pass whose DC gain is the loop gain
    loopDamping.design (0.0f, g * w, 1.0f, w);
}

void SourceReverb::updateInputFilter() noexcept
{
    designLoopNetworkInputFilter (inputFilter, load (lowCutHz), load (lowDumpDb), load (highCutHz));
}

void SourceReverb::updateDiffusion() noexcept
{
    network.setDiffusion (load (diffuseNormalised));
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
    applyUpdates (pending.take());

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
