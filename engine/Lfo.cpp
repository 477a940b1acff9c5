#include "engine/Lfo.h"

#include "engine/EngineStatics.h"

#include <cmath>

namespace
{
    constexpr float phaseCycleF = 4294901760.0f;

    // The sine's scale is 3.1415 / 2^31, a hair below pi / 2^31: its period is a
    // little longer than the phase cycle, so it steps by a tiny amount at the wrap.
    constexpr float sinePhaseScale = 1.4628749e-9f;

    // Clamps before converting, so out-of-range or NaN values never reach the cast.
    int32_t truncateToInt32 (float v) noexcept
    {
        if (! (v > -2147483520.0f))     // also catches NaN
            return v < 0.0f ? (int32_t) -2147483520.0f : 0;

        if (v > 2147483520.0f)
            return (int32_t) 2147483520.0f;

        return (int32_t) v;
    }

    bool isNegative (uint32_t phase) noexcept   { return (phase & 0x80000000u) != 0; }
}

Lfo::Lfo() noexcept
{
    updateIncrement();
    next();
}

void Lfo::setSampleRate (float sampleRate) noexcept
{
    blockRate = sampleRate / 32.0f;
    blockPeriod = 32.0f / sampleRate;
    updateIncrement();
}

void Lfo::updateIncrement() noexcept
{
    float cyclesPerSecond = rate;

    if (synced)
        cyclesPerSecond = note > 0.0f ? tempo / (240.0f * note) : 0.0f;

    increment = truncateToInt32 (phaseCycleF * blockPeriod * cyclesPerSecond);
}

void Lfo::setup (int32_t waveform, float rateHz, float skew) noexcept
{
    // A skew at 0 or 1 would make one segment of the skewed triangle infinitely steep.
    float s = 2.0f * skew - 1.0f;
    s = s < -0.999f ? -0.999f : (s > 0.999f ? 0.999f : s);

    rate = rateHz;
    type = waveform;
    increment = truncateToInt32 (phaseCycleF * blockPeriod * rateHz);
    skewPoint = truncateToInt32 (s * 2147450880.0f);
    upSlope = 2.0f / (s + 1.0f);
    upOffset = upSlope - 1.0f;
    downSlope = -2.0f / (1.0f - s);
    downOffset = 2.0f * s / (1.0f - s) + 1.0f;
}

void Lfo::setPhase (float normalisedPhase) noexcept
{
    const float clamped = normalisedPhase > 0.0f ? (normalisedPhase < 1.0f ? normalisedPhase : 1.0f) : 0.0f;
    startPhase = clamped;
    phase = (uint32_t) truncateToInt32 ((clamped - 0.5f) * phaseCycleF);
}

float Lfo::next() noexcept
{
    const int32_t signedPhase = (int32_t) phase;
    const float p = (float) signedPhase / 2147483648.0f;
    const uint32_t nextPhase = phase + (uint32_t) increment;   // wraps modulo 2^32
    float value = 0.0f;

    switch (type)
    {
        case triangle:          value = 2.0f * (std::fabs (p) - 0.5f); break;
        case square:            value = signedPhase >= 0 ? 1.0f : -1.0f; break;
        case saw:               value = p; break;
        case sine:              value = std::sin ((float) signedPhase * sinePhaseScale); break;

        case randomHold:
            if (isNegative (phase) != isNegative (nextPhase))
                heldValue = noise != nullptr ? noise->next() : 0.0f;

            value = heldValue;
            break;

        case skewedTriangle:
            value = signedPhase < skewPoint ? upSlope * p + upOffset
                                            : downSlope * p + downOffset;
            break;

        default:
            break;
    }

    phase = nextPhase;
    return value;
}
