/*
 * Runs each channel through a band-pass, six parallel combs and two series all-passes, then blends
 * the result with the untouched input. applyRow stores control values as atomics and raises flags;
 * process takes the flags at the start of a block and rebuilds only what they name, so line
 * lengths and coefficients change between blocks. prepare rebuilds the rate-dependent parts
 * directly, so the constructor has to allocate the lines before calling it. The channels share the
 * work buffers, so one channel is finished before the next begins.
 */
#include "engine/dormant/SmallReverb.h"

#include "engine/BlockOps.h"

#include <algorithm>
#include <cmath>

const ParameterDescriptor SmallReverb::parameterTable[numParameterRows] =
{
    { taperLogarithmic, 0.44f,  10.0f,   0, "Time",      "Sec" },
    { taperLinear,      0.0f,   100.0f,  0, "Size",      "%" },
    { taperLinear,      0.0f,   100.0f,  0, "Diffusion", "%" },
    { taperLogarithmic, 500.0f, 2000.0f, 0, "Color",     "Hz" },
    { taperLinear,      0.0f,   100.0f,  0, "Ringing",   "%" },
    { taperLinear,      0.0f,   100.0f,  0, "Mix",       "%" },
};

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Comb lengths in seconds at size and ringing factor 1; the first three scale with ringing.
    constexpr float combReferenceSeconds[SmallReverb::numCombs] = { 0.024f, 0.028f, 0.039f, 0.0422f, 0.051f, 0.0617f };
    constexpr int32_t numRingingCombs = 3;

    constexpr float allpassSeconds[SmallReverb::numAllpasses] = { 0.005f, 0.0017f };

    // The reverb's share of the mix at "Mix" 100 %.
    constexpr float wetScale = 0.22f;
}

SmallReverb::SmallReverb()
{
    for (auto& channelCombs : combs)
        for (auto& line : channelCombs)
            line = std::make_unique<DelayLine> (combCapacity);

    for (auto& channelAllpasses : allpasses)
        for (auto& line : channelAllpasses)
            line = std::make_unique<DelayLine> (allpassCapacity);

    prepare (44100.0f, 2, 2);
    // prepare leaves this out because the all-pass coefficient does not depend on the rate.
    updateDiffusion();
    reset();
}

SmallReverb::~SmallReverb() = default;

void SmallReverb::combSeconds (float size, float ring, float (&seconds)[numCombs]) noexcept
{
    // Ringing is an octave control around 1: ring 0, 0.5 and 1 give r = 0.5, 1 and 2. It shifts
    // the first three combs against the other three, while size scales all six alike.
    const float r = std::pow (2.0f, 2.0f * ring - 1.0f);

    for (int32_t c = 0; c < numCombs; ++c)
        seconds[c] = (c < numRingingCombs ? r * combReferenceSeconds[c] : combReferenceSeconds[c]) * size;
}

void SmallReverb::prepare (float newRate, int32_t newInputs, int32_t) noexcept
{
    // Stored before the rate test, so a call that repeats the current rate still changes the
    // channel count.
    numInputs = std::clamp (newInputs, 0, (int32_t) maxChannels);

    if (! (newRate > 0.0f && std::isfinite (newRate)) || newRate == sampleRate)
        return;

    sampleRate = newRate;

    for (int32_t ch = 0; ch < maxChannels; ++ch)
    {
        highPass[ch].sampleRate = newRate;
        lowPass[ch].sampleRate = newRate;

        for (int32_t a = 0; a < numAllpasses; ++a)
            allpasses[ch][a]->setLength (truncateToInt (allpassSeconds[a] * newRate));
    }

    updateDelayLengths();
    updateColourFilters();
}

void SmallReverb::reset() noexcept
{
    for (int32_t ch = 0; ch < maxChannels; ++ch)
    {
        highPass[ch].resetState();
        lowPass[ch].resetState();

        for (auto& line : combs[ch])
            line->clear();

        for (auto& line : allpasses[ch])
            line->clear();
    }
}

void SmallReverb::applyRow (int32_t index, float v, float x) noexcept
{
    // Each value is stored before its flag is raised; in the other order a block could take the
    // flag, recompute from the old value and leave the new one unapplied. Mix needs no flag, since
    // process steps it every block.
    switch (index)
    {
        case timeRow:       decaySeconds.store (v, relaxed); pending.request (pendingLengths); break;
        case sizeRow:       sizeFactor.store (std::pow (2.0f, 2.0f * x - 1.0f), relaxed); pending.request (pendingLengths); break;
        // Stays within 0.42..0.84; a magnitude below 1 keeps the all-pass feedback stable.
        case diffusionRow:  diffusion.store (0.42f * (1.0f + std::sqrt (x)), relaxed); pending.request (pendingDiffusion); break;
        case colorRow:      colourHz.store (v, relaxed); pending.request (pendingColour); break;
        case ringingRow:    ringing.store (x, relaxed); pending.request (pendingLengths); break;
        case mixRow:        mix.setTarget (x); break;
        default: break;
    }
}

void SmallReverb::updateDelayLengths() noexcept
{
    float seconds[numCombs];
    combSeconds (sizeFactor.load (relaxed), ringing.load (relaxed), seconds);
    const float decay = decaySeconds.load (relaxed);

    // every comb loses 60 dB in the decay time
    for (int32_t c = 0; c < numCombs; ++c)
    {
        const int32_t length = truncateToInt (seconds[c] * sampleRate);
        // A signal circulates decay / seconds times within the decay time, and the feedback raised
        // to that power is 0.001. For 0.024 s and 2 s it is 0.001^0.012, about 0.92; longer combs
        // get less feedback, so all six fade together.
        const float feedback = std::pow (0.001f, seconds[c] / decay);

        for (auto& channelCombs : combs)
        {
            channelCombs[c]->setLength (length);
            channelCombs[c]->coefficient = feedback;
        }
    }
}

void SmallReverb::updateDiffusion() noexcept
{
    const float g = diffusion.load (relaxed);

    for (auto& channelAllpasses : allpasses)
        for (auto& line : channelAllpasses)
            line->coefficient = g;
}

void SmallReverb::updateColourFilters() noexcept
{
    // the low-pass corner is held below 0.45 of the rate before it is pre-warped
    const float colour = colourHz.load (relaxed);

    for (int32_t ch = 0; ch < maxChannels; ++ch)
    {
        // The corners close in as Color rises: 500 Hz gives a band of 500 to 12000 Hz, 2000 Hz one
        // of 2000 to 3000 Hz. They would cross near 2449 Hz, beyond the row's range.
        lowPass[ch].designLowPass (prewarpHz (6000000.0f / colour, sampleRate), 1.4f);
        highPass[ch].designHighPass (prewarpHz (colour, sampleRate), 0.7f);
    }
}

void SmallReverb::process (AudioBlock* outputs, const AudioBlock* inputs, int32_t) noexcept
{
    const uint32_t changes = pending.take();

    if ((changes & pendingLengths) != 0)     updateDelayLengths();
    if ((changes & pendingDiffusion) != 0)   updateDiffusion();
    if ((changes & pendingColour) != 0)      updateColourFilters();

    // Stepped once per block, outside the channel loop, so both channels blend with the same
    // value.
    const float m = mix.next();

    for (int32_t ch = 0; ch < numInputs; ++ch)
    {
        float* out = outputs[ch].data();
        copyBlock (dry.data(), inputs[ch].data());     // read before out is written: they may be one block

        // colour band
        highPass[ch].process (filtered.data(), dry.data());
        lowPass[ch].processInPlace (filtered.data());

        // six combs in parallel
        clearBlock (out);

        for (auto& line : combs[ch])
        {
            line->processComb (combOutput.data(), filtered.data());
            addBlock (out, combOutput.data());
        }

        // two all-passes in series, then the mix
        allpasses[ch][0]->processAllpassAlt (filtered.data(), out);
        // The buffers change roles here: filtered could be overwritten because every comb has
        // already read it, and combOutput ends up holding the wet signal.
        allpasses[ch][1]->processAllpassAlt (combOutput.data(), filtered.data());
        copyScaledBlock (out, dry.data(), 1.0f - m);
        // At Mix 30 % the dry gain is 0.7 and the wet gain 0.22 x 0.3 = 0.066.
        addScaledBlock (out, combOutput.data(), wetScale * m);
    }
}
