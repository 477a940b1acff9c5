/*
 * Evaluates a piecewise curve on samples in place: the t values choose the segment, the c, p and q
 * values shape it. The block methods loop over shape, which picks the formula by mode, while the
 * integrating clipper uses shapeSample directly. That clipper alone carries state between samples,
 * so blocks must reach it in signal order.
 */
#include "engine/dormant/Waveshaper.h"

#include <cmath>

float Waveshaper::shapeSample (float x) const noexcept
{
    // With the default values x = 1 falls on the upper knee: (-0.5 x 1 + 1.5) x 1 - 0.125 = 0.875.
    if (x > t1)
        return x >= t3 ? c1 : (q1 * x + q2) * x + q3;

    if (x >= t2)
        return x;

    return x <= t4 ? c2 : (p1 * x + p2) * x + p3;
}

float Waveshaper::shape (float x) const noexcept
{
    switch (mode)
    {
        case 0:
            return x > t1 ? t1 : x < t2 ? t2 : x;

        case 1:
            return shapeSample (x);

        case 2:
            if (x > t1)
                return x >= t3 ? c1 : q1 * std::sin (q3 * (x - q2)) + q2;
            if (x >= t2)
                return x;
            return x <= t4 ? c2 : p1 * std::sin (p3 * (x - p2)) + p2;

        case 3:
            if (x > t3)
                return x - c1;
            return x <= t1 ? 0.0f : (p1 * x + p2) * x + p3;

        case 4:
            if (x <= t1)
            {
                // On the linear part curve and input are equal, so the gain is 1; returning it
                // directly also avoids 0 / 0 at x = 0.
                if (x >= t2)   return 1.0f;
                if (x <= t4)   return c2 / x;
                return ((p1 * x + p2) * x + p3) / x;
            }
            return x >= t3 ? c1 / x : ((q1 * x + q2) * x + q3) / x;

        default:
            return x;
    }
}

void Waveshaper::shapeBlock (float* samples, int32_t count) const noexcept
{
    if (mode < 0 || mode > 4)
        return;

    for (int32_t i = 0; i < count; ++i)
        samples[i] = shape (samples[i]);
}

void Waveshaper::shapeBlockWithGain (float* samples, float gain, int32_t count) const noexcept
{
    if (mode < 0 || mode > 3)
        return;

    for (int32_t i = 0; i < count; ++i)
        samples[i] = shape (gain * samples[i]) + samples[i];
}

void Waveshaper::processBlock (float* block) const noexcept
{
    shapeBlock (block, kBlockSize);
}

void Waveshaper::softClipIntegrator (float* samples, int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
    {
        const float u = samples[i] - integratorState;
        const float y = shapeSample (inputGain * u);
        const float correction = (u - y) / divisor;
        // From zero state with the defaults, a sample of 1 gives y = 0.875, a correction of 0.0625
        // and a state of 0.05 x 0.0625 = 0.003125.
        integratorState += integratorCoefficient * (previousCorrection + correction);
        previousCorrection = correction;
        samples[i] = y;
    }
}
