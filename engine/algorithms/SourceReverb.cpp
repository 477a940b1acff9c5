#include "engine/algorithms/SourceReverb.h"

#include "engine/BlockOps.h"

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

// Lengths are given at this rate and scaled by the internal rate.
constexpr float referenceRate = 44100.0f;

// Diffuser lengths, scaled by sqrt (z).
constexpr float diffuserLengths[3] = { 856.0f, 683.0f, 1218.0f };

// Loop delay and all-pass lengths per side, scaled by z.
constexpr float loopDelayLengths[2][SourceReverb::numLoops] =
{
    { 1098.0f, 1127.0f, 1268.0f, 1381.0f, 1501.0f, 1612.0f, 1642.0f },
    { 1097.0f, 1128.0f, 1267.0f, 1381.0f, 1502.0f, 1610.0f, 1644.0f }
};

constexpr float loopAllpassLengths[2][SourceReverb::numLoops] =
{
    { 831.0f, 871.0f, 960.0f, 1076.0f, 1165.0f, 1365.0f, 1248.0f },
    { 831.0f, 870.0f, 961.0f, 1076.0f, 1475.0f, 1280.0f, 1022.0f }
};

constexpr float loopAllpassCoefficient = 0.276f;

// Sign of each loop all-pass coefficient.
constexpr float loopAllpassSigns[2][SourceReverb::numLoops] =
{
    { 1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f },
    { 1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f }
};

// Fixed modulation (depth in samples, rate in Hz at the 44100 Hz block period)
// of the third diffuser and of loop all-passes 1, 3 and 5, per side.
struct Modulation { int32_t depthSamples; float rateHz; };

constexpr Modulation diffuserModulation[2] = { { 12, 0.66f }, { 11, 0.576f } };
constexpr Modulation loopModulation[2][3] =
{
    { { 10, 0.7f }, { 14, 0.403f }, { 19, 0.335f } },
    { { 11, 0.678f }, { 15, 0.403f }, { 19, 0.302f } }
};

// The loop gain is that of one pass of a nominal 1600-sample loop at the
// reference rate that decays by 60 dB in the set time.
constexpr float nominalLoopSamples = 1600.0f;

float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

} // namespace

//==============================================================================
SourceReverb::SourceReverb() noexcept
{
    updateDiffusion();
    prepare (44100.0f, 2, 2);
}

const ParameterDescriptor* SourceReverb::getParameterTable (ParameterTableInfo& info) const noexcept
{
    return describeTable (info, parameterTable, numReportedRows);
}

float SourceReverb::setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept
{
    return applyNormalisedByRow (*this, index, normalised, onlyConvert);
}

float SourceReverb::setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept
{
    float n = 0.0f;

    if (! clampByRow (parameterTable, numParameterRows, index, userValue, n))
        return 0.0f;

    if (onlyConvert != 0)
        return n;

    const auto v = userValue;

    switch (index)
    {
        case space:
            spaceIndex.store (truncateToInt (v), std::memory_order_relaxed);
            pending.request (updateSpaceBit);
            break;

        case time:          store (decayTimeSeconds, v); pending.request (updateDecayBit); break;
        case predelay:      predelayTime.setSeconds (v); pending.request (updatePredelayBit); break;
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
        case earlyStart:        store (windowStart, n); pending.request (updateTapsBit); break;
        case earlyStop:         store (windowStop, n); pending.request (updateTapsBit); break;
        case earlyDecrease:     store (decrease, n); pending.request (updateTapsBit); break;

        // Every write, changed or not, runs a fade; the lengths change at its midpoint.
        case revSize:           store (sizeNormalised, n); fade.begin(); break;

        case revDiffuse:        store (diffuseNormalised, n); pending.request (updateDiffusionBit); break;
        case lowCut:            store (lowCutHz, v); pending.request (updateInputBit); break;
        case lowDump:           store (lowDumpDb, v); pending.request (updateInputBit); break;
        case highCut:           store (highCutHz, v); pending.request (updateInputBit); break;

        case highSoften:
            store (softenHz, 3000.0f * std::pow (8.0f, 1.0f - n));
            pending.request (updateDecayBit);
            break;

        case predelaySync:
            predelayTime.setSynced (truncateToInt (v));
            pending.request (updatePredelayBit);
            break;

        case predelayBpm:
            predelayTime.setNoteIndex (truncateToInt (v));
            pending.request (updatePredelayBit);
            break;

        default:
            break;
    }

    return n;
}

void SourceReverb::setTempo (float bpm) noexcept
{
    if (predelayTime.setTempo (bpm))
        pending.request (updatePredelayBit);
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

        for (auto& side : loopFilters)
            for (auto& filter : side)
                filter.sampleRate = sampleRate;

        updateDelayLengths();
        updatePredelay();
        updateInputFilter();
        updateDecay();
        updateModulation();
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
    const auto z = 0.3f + 1.3f * load (sizeNormalised);
    const auto diffuserFactor = std::sqrt (z);

    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < 3; ++i)
            diffusers[side][i].setLength (truncateToInt (diffuserLengths[i] * diffuserFactor * sampleRate / referenceRate));

        for (int i = 0; i < numLoops; ++i)
        {
            loopDelays[side][i].setLength (truncateToInt (loopDelayLengths[side][i] * z * sampleRate / referenceRate));
            loopAllpasses[side][i].setLength (truncateToInt (loopAllpassLengths[side][i] * z * sampleRate / referenceRate));
            loopAllpasses[side][i].coefficient = loopAllpassSigns[side][i] * loopAllpassCoefficient;
        }
    }
}

void SourceReverb::updateDecay() noexcept
{
    // The loops are as long in seconds at every rate, so the gain per pass is the
    // same at every rate too: taken at the reference rate, the decay time does not
    // follow the internal rate.
    const auto g = std::pow (0.001f, nominalLoopSamples / (load (decayTimeSeconds) * referenceRate));
    const auto w = 6.283f * load (softenHz);

    // a low-pass whose DC gain is the loop gain
    auto& first = loopFilters[0][0];
    first.design (0.0f, g * w, 1.0f, w);

    for (auto& side : loopFilters)
        for (auto& filter : side)
            if (&filter != &first)
                filter.copyCoefficients (first);
}

void SourceReverb::updateInputFilter() noexcept
{
    const auto d = decibelsToGain (load (lowDumpDb));
    const auto wL = 6.283f * load (lowCutHz);
    const auto wH = 6.283f * load (highCutHz);

    // a low shelf (d at DC, 1 above) and the high-cut low-pass
    inputFilter.designFromFirstOrderPair (d, d * wL, d, wL, 0.0f, wH, 1.0f, wH);
}

void SourceReverb::updateDiffusion() noexcept
{
    const auto k = 0.04f + 0.56f * load (diffuseNormalised);

    diffusers[0][0].coefficient = -k;
    diffusers[0][1].coefficient = k;
    diffusers[0][2].coefficient = -k;

    for (auto& diffuser : diffusers[1])
        diffuser.coefficient = -k;
}

void SourceReverb::updateModulation() noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        diffusers[side][2].setModulation (diffuserModulation[side].depthSamples, diffuserModulation[side].rateHz);

        for (int m = 0; m < 3; ++m)
            loopAllpasses[side][2 * m + 1].setModulation (loopModulation[side][m].depthSamples, loopModulation[side][m].rateHz);
    }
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
    for (int side = 0; side < 2; ++side)
    {
        for (auto& diffuser : diffusers[side])
            diffuser.reset (0.0f);

        for (int i = 0; i < numLoops; ++i)
        {
            loopAllpasses[side][i].reset (0.0f);
            loopDelays[side][i].clear();
            loopFilters[side][i].resetState();
            loopBlocks[side][i] = AudioBlock();
        }
    }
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
        predelayLines[i].readWriteBlock (sourceBlock.data(), inputs[i].data());
        addBlock (networkInput.data(), sourceBlock.data());

        if (outputCount > 0)
        {
            scaleBlock (sourceBlock.data(), e * sourceGains[i].next());
            sources[i].process (outputs, sourceBlock, sourceScratch);
        }
    }

    if (inputCount == 2)
        scaleBlock (networkInput.data(), 0.5f);

    fade.advance ([this]
    {
        updateDelayLengths();
        resetNetwork();
    });

    const auto v = fade.getGain() * 0.2f * reverbGain.next();

    // reverb network
    inputFilter.processInPlace (networkInput.data());

    for (int32_t side = 0; side < outputCount; ++side)
    {
        float* out = outputs[side].data();
        float* x = diffused.data();
        float* t = loopScratch.data();

        diffusers[side][0].processAllpass (x, networkInput.data());
        diffusers[side][1].processAllpass (x, x);
        diffusers[side][2].process (x, x);

        for (int i = 0; i < numLoops; ++i)
        {
            float* loop = loopBlocks[side][i].data();
            auto& allpass = loopAllpasses[side][i];

            // feed in, all-pass, delay
            addBlock (loop, x);

            if ((i & 1) != 0)
                allpass.process (t, loop);
            else
                allpass.processAllpass (t, loop);

            loopDelays[side][i].readWriteBlock (loop, t);

            addScaledBlock (out, loop, v);
        }
    }

    // damp every loop for its next pass
    dampLoops (outputCount);
}

namespace
{

/** Runs `lanes` first-order filters over their blocks side by side, one sample of
    every block at a time: the arithmetic of FirstOrderFilter::process, but the
    independent recursions overlap instead of waiting on each other. */
template <int lanes>
void processFiltersTogether (FirstOrderFilter* const* filters, float* const* blocks) noexcept
{
    float x1[lanes], y1[lanes], c0[lanes], c1[lanes], d1[lanes];

    for (int k = 0; k < lanes; ++k)
    {
        x1[k] = filters[k]->x1;
        y1[k] = filters[k]->y1;
        c0[k] = filters[k]->b0;
        c1[k] = filters[k]->b1;
        d1[k] = filters[k]->a1;
    }

    for (int i = 0; i < kBlockSize; ++i)
    {
        for (int k = 0; k < lanes; ++k)
        {
            const float x = blocks[k][i];
            const float y = c0[k] * x + c1[k] * x1[k] + d1[k] * y1[k];
            blocks[k][i] = y;
            x1[k] = x;
            y1[k] = y;
        }
    }

    for (int k = 0; k < lanes; ++k)
    {
        filters[k]->x1 = x1[k];
        filters[k]->y1 = y1[k];
    }
}

} // namespace

void SourceReverb::dampLoops (int32_t numSides) noexcept
{
    FirstOrderFilter* filters[2 * numLoops];
    float* blocks[2 * numLoops];

    for (int k = 0; k < 2 * numLoops; ++k)
    {
        filters[k] = &loopFilters[k / numLoops][k % numLoops];
        blocks[k] = loopBlocks[k / numLoops][k % numLoops].data();
    }

    if (numSides == 2)
        processFiltersTogether<2 * numLoops> (filters, blocks);
    else if (numSides == 1)
        processFiltersTogether<numLoops> (filters, blocks);
}
