/*
 * Runs each block through a spring reverb and an equaliser, then mixes the result with a private
 * copy of the input and meters the output. Parameter writes arrive from the table base as a row
 * index with the value in user units and as a position; applyRow sorts them to the spring, the
 * levels and pans, or the equaliser. Equaliser writes wait until process picks them up at the
 * start of a block. The channel count stored by prepare decides whether the second channel is
 * processed and metered.
 */
#include "engine/dormant/SpringReverbChannel.h"

#include "engine/BlockOps.h"

#include <algorithm>
#include <cmath>

namespace
{
    using EngineRows = EngineParameterRows;
}

// The levels and pans are the engine's master rows.
constexpr ParameterDescriptor SpringReverbChannel::parameterTable[numParameterRows] =
{
    { taperLinear,          0.0f,    10.0f,    0, "Drive",     nullptr },
    EngineRows::masterParameters[EngineRows::masterDryLevel],
    EngineRows::masterParameters[EngineRows::masterWetLevel],
    EngineRows::masterParameters[EngineRows::masterDryLeftPan],
    EngineRows::masterParameters[EngineRows::masterDryRightPan],
    EngineRows::masterParameters[EngineRows::masterWetLeftPan],
    EngineRows::masterParameters[EngineRows::masterWetRightPan],
    { taperInteger,         0.0f,    2.0f,     0, "Model",     nullptr },
    { taperLinear,          2.0f,    6.0f,     0, "Time",      nullptr },
    { taperLinear,          -100.0f, 100.0f,   0, "Boingy",    nullptr },
    { taperLinear,          -100.0f, 100.0f,   0, "Bright",    nullptr },
    { taperLinear,          -100.0f, 100.0f,   0, "Tension",   nullptr },
    { taperInteger,         0.0f,    1.0f,     0, "EQon",      nullptr },
    { taperLinear,          -15.0f,  15.0f,    0, "P1 Gain",   nullptr },
    { taperLogarithmic,     100.0f,  5000.0f,  0, "P1 Freq",   nullptr },
    { taperLogarithmic,     0.2f,    10.0f,    0, "P1 Q",      nullptr },
    { taperLinear,          -15.0f,  15.0f,    0, "P2 Gain",   nullptr },
    { taperLogarithmic,     200.0f,  15000.0f, 0, "P2 Freq",   nullptr },
    { taperLogarithmic,     0.2f,    10.0f,    0, "P2 Q",      nullptr },
};

namespace
{
    // Enough for the enabled flag, which stands alone: no other data is published through it.
    constexpr auto relaxed = std::memory_order_relaxed;

    // below this Q a band is a shelf; there is no cut at the top of the range
    constexpr EqBandShape eqShape { 0.2001f, INFINITY };
}

SpringReverbChannel::SpringReverbChannel()
    : equaliser (200.0f, 5000.0f, eqShape),
      spring (std::make_unique<SpringReverb>())
{
    // The rate is 0 until this call, so the spring and the equaliser get a usable one before the
    // first block.
    prepare (44100.0f, 2, 2);
    reset();
}

SpringReverbChannel::~SpringReverbChannel() = default;

void SpringReverbChannel::prepare (float newRate, int32_t numInputs, int32_t) noexcept
{
    // Written as a negated test so that NaN, which fails every comparison, is refused too. A
    // refused rate also leaves the old channel count in place.
    if (! (newRate > 0.0f && std::isfinite (newRate)))
        return;

    sampleRate = newRate;
    // The wet and dry buffers hold two channels, so 6 inputs become 2; 0 inputs still run one
    // channel.
    numChannels = std::clamp (numInputs, 1, 2);
    spring->prepare (newRate, numChannels, numChannels);
    // The rate goes in before the design because the filter coefficients depend on it.
    equaliser.setSampleRate (newRate);
    equaliser.designBoth();
}

void SpringReverbChannel::reset() noexcept
{
    spring->reset();
    equaliser.reset();

    for (auto& meter : outputMeters)
        meter.clear();
}

void SpringReverbChannel::setEnabled (int32_t shouldBeEnabled) noexcept
{
    enabledFlag.store (shouldBeEnabled, relaxed);
}

void SpringReverbChannel::applyRow (int32_t index, float v, float x) noexcept
{
    switch (index)
    {
        // the spring's own rows take the channel's position, so their tapers apply
        case driveRow:          spring->setParameterNormalised (SpringReverb::driveRow, x, 0); break;
        // Model is a whole number, so it goes over in user units. The closing 0 in these calls is
        // onlyConvert: the spring applies the value as well as converting it.
        case modelRow:          spring->setParameter (SpringReverb::modelRow, v, 0); break;
        case timeRow:           spring->setParameterNormalised (SpringReverb::timeRow, x, 0); break;
        case boingyRow:         spring->setParameterNormalised (SpringReverb::boingyRow, x, 0); break;
        case brightRow:         spring->setParameterNormalised (SpringReverb::brightRow, x, 0); break;
        case tensionRow:        spring->setParameterNormalised (SpringReverb::tensionRow, x, 0); break;

        // the levels and pans are the engine's master rows, in its order
        case dryLevel:
        case wetLevel:
        case dryLeftPan:
        case dryRightPan:
        case wetLeftPan:
        // Wet left pan is row 5 and the dry level row 1, so it lands 4 rows after masterDryLevel.
        // Reordering either enum alone would send values to the wrong control.
        case wetRightPan:       levels.set (index - dryLevel + EngineRows::masterDryLevel, v, x); break;

        // the EQ rows run in the order of the engine's EQ module
        case eqSwitch:
        case eqBand1Gain:
        case eqBand1Frequency:
        case eqBand1Q:
        case eqBand2Gain:
        case eqBand2Frequency:
        // The same shift from the switch: the gain of band 2 is row 16, 4 after row 12.
        case eqBand2Q:          equaliser.set (index - eqSwitch + EngineRows::eqSwitch, v); break;
        default: break;
    }
}

float SpringReverbChannel::getMeterLevel (int32_t index) noexcept
{
    if (index == 0)
    {
        const float first = spring->getMeterLevel (0);
        // With one channel the second meter is not read, and so not cleared either.
        return numChannels == 2 ? std::max (first, spring->getMeterLevel (1)) : first;
    }

    if (index == 1)
    {
        const float first = channel::peakToMeterDb (outputMeters[0].readAndClear());
        return numChannels == 2 ? std::max (first, channel::peakToMeterDb (outputMeters[1].readAndClear())) : first;
    }

    return 0.0f;
}

void SpringReverbChannel::panGains (float pan, float& leftGain, float& rightGain) noexcept
{
    channel::panGains (pan, leftGain, rightGain);
}

void SpringReverbChannel::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    // Must come before the equaliser runs, so that a whole block is filtered with one set of
    // designs.
    equaliser.applyPending();

    // the inputs are read before any output is written: they may be the same blocks
    const bool stereo = numChannels == 2;
    copyBlock (dry[0].data(), inputs[0].data());
    if (stereo) copyBlock (dry[1].data(), inputs[1].data());

    // spring, then the equaliser on the wet signal
    spring->process (wet, dry, 0);

    for (int c = 0; c < numChannels; ++c)
        equaliser.process (c, wet[c].data());

    // Both levels are fetched ahead of the bypass test, so the calls are made once per block
    // whether the channel is enabled or not.
    const float w = levels.next (EngineRows::masterWetLevel);
    const float d = levels.next (EngineRows::masterDryLevel);
    float* outLeft = outputs[0].data();
    float* outRight = outputs[1].data();

    if (enabledFlag.load (relaxed) == 0)
    {
        // bypassed: the spring has run all the same
        copyBlock (outLeft, dry[0].data());
        if (stereo) copyBlock (outRight, dry[1].data());
    }
    else if (! stereo)
    {
        // One channel has no pans: the output is wet x w + dry x d. The scaled copy overwrites the
        // block, so it has to precede the addition.
        copyScaledBlock (outLeft, wet[0].data(), w);
        addScaledBlock (outLeft, dry[0].data(), d);
    }
    else
    {
        levels.mix (outputs, wet, dry, w, d, true);
    }

    // Metered after all three branches, so a bypassed channel shows the level of its input.
    outputMeters[0].raise (blockPeak (outLeft));
    if (stereo) outputMeters[1].raise (blockPeak (outRight));
}
