#include "engine/ReverbGate.h"

#include "engine/BlockOps.h"

#include <cmath>
#include <limits>

ReverbGate::ReverbGate() noexcept
{
    setAttackTime (0.002f);
    setReleaseTime (0.5f);
    setHoldTime (0.3f);
    updateReleaseCurve();

    // The owner writes the threshold before using the gate; until then the
    // levels follow the lowest threshold the parameter row allows.
    updateThresholds();
}

void ReverbGate::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate == sampleRate)
        return;

    // Steps computed for the former rate would change every time in seconds.
    sampleRate = newSampleRate;
    attackStep = stepPerBlock (attackTime);
    releaseStep = stepPerBlock (releaseTime);
    setHoldLength();
}

float ReverbGate::stepPerBlock (float seconds) const noexcept
{
    const float samples = seconds * sampleRate;

    // A synced time can be clamped down to 0: the step is then unbounded and
    // the envelope crosses its whole range in one block.
    return samples > 0.0f ? (float) kBlockSize / samples
                          : std::numeric_limits<float>::infinity();
}

void ReverbGate::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;
    attackStep = stepPerBlock (seconds);
}

void ReverbGate::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    releaseStep = stepPerBlock (seconds);
}

void ReverbGate::setHoldTime (float seconds) noexcept
{
    // The hold includes the attack time in force now; a later attack change alone
    // leaves it as it is.
    holdTimeWithAttack = seconds + attackTime;
    setHoldLength();
}

void ReverbGate::setHoldLength() noexcept
{
    const float samples = holdTimeWithAttack * sampleRate;

    // Clamped before the conversion so that no float-to-int overflow can occur.
    constexpr float maxHoldSamples = 1.0e9f;
    holdLength = samples > 0.0f ? (int32_t) std::fmin (samples, maxHoldSamples) : 0;
}

void ReverbGate::updateThresholds() noexcept
{
    closeLevel = std::pow (10.0f, (threshold - hysteresis * 0.5f) / 20.0f);
    openLevel  = std::pow (10.0f, (threshold + hysteresis * 0.5f) / 20.0f);
}

void ReverbGate::updateReleaseCurve() noexcept
{
    if (shape == shapePower)
    {
        // An exponent from 1/6 (slope 0) through 1 (slope 0.5) to 6 (slope 1).
        curveParameter = std::pow (6.0f, (slope - 0.5f) * 2.0f);
    }
    else if (shape == shapeLogistic)
    {
        // Steepness 4..14; offset and scale pin the S-curve to 0 and 1 at its ends.
        const float s = slope * 10.0f + 4.0f;
        curveParameter = s;
        logisticOffset = 1.0f / (std::exp (s * 0.5f) + 1.0f);
        logisticScale = 1.0f / (1.0f / (std::exp (-s * 0.5f) + 1.0f) - logisticOffset);
    }
}

void ReverbGate::reset() noexcept
{
    open = 0;
    holdCounter = 0;
    envelope = 0.0f;
}

float ReverbGate::computeGain (const AudioBlock* inputs, float& gainOut) noexcept
{
    // detect: root of the block's energy (not its mean), averaged over both sides
    const float level = (std::sqrt (blockEnergy (inputs[0].data()))
                         + std::sqrt (blockEnergy (inputs[1].data()))) * 0.5f;

    // hysteresis
    if (open != 0 && level < closeLevel)
        open = 0;
    else if (open == 0 && level > openLevel)
        open = 1;

    // hold, counted in whole blocks
    bool rising = false;

    if (open != 0)
    {
        holdCounter = 0;
        rising = true;
    }
    else if (holdCounter < holdLength)
    {
        rising = true;
        holdCounter += kBlockSize;
    }

    float gain;

    if (rising)
    {
        envelope = std::fmin (envelope + attackStep, 1.0f);
        gain = envelope;
    }
    else
    {
        envelope = std::fmax (envelope - releaseStep, 0.0f);

        if (shape == shapePower)
            gain = std::pow (envelope, curveParameter);
        else if (shape == shapeLogistic)
            gain = (1.0f / (std::exp (curveParameter * (0.5f - envelope)) + 1.0f) - logisticOffset) * logisticScale;
        else
            gain = envelope;
    }

    gainOut = gain;
    return level;
}
