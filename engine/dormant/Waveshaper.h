#pragma once

#include "engine/AudioBlock.h"

#include <cstdint>

/** A static curve for driving a signal into saturation, by mode:
    0 hard clip to t2 .. t1;
    1 linear between t2 and t1, quadratic knees (p below, q above) out to t4 and t3,
      then the clip values c2 and c1;
    2 as 1 with sine knees p1 sin (p3 (x - p2)) + p2 and q1 sin (q3 (x - q2)) + q2;
    3 a dead zone up to t1, a quadratic knee, then x - c1 above t3;
    4 the gain of curve 1 (curve 1 divided by x);
    any other mode passes samples unchanged.

    Constructed as the spring drives it: mode 1, linear within +-0.5, knees that
    meet the line and the clip values +-1 with matching slopes at +-0.5 and +-1.5,
    so the curve is smooth and never exceeds 1 in magnitude. The integrating clipper
    (softClipIntegrator) keeps its state in s and e. Pure arithmetic; any one thread.
*/
class Waveshaper
{
public:
    Waveshaper() noexcept = default;
    virtual ~Waveshaper() = default;

    /** The mode-1 curve of one value. */
    virtual float shapeSample (float x) const noexcept;

    /** Shapes count samples in place by the mode. */
    virtual void shapeBlock (float* samples, int32_t count) const noexcept;

    /** y = curve (gain x) + x per sample, modes 0 to 3; others leave the samples. */
    virtual void shapeBlockWithGain (float* samples, float gain, int32_t count) const noexcept;

    /** shapeBlock on the 32 samples of a block. */
    virtual void processBlock (float* block) const noexcept;

    /** Per sample: u = x - s, y = the mode-1 curve of k u, e' = (u - y) / D,
        s += C (e + e'), e = e'; the sample becomes y. */
    void softClipIntegrator (float* samples, int32_t count) noexcept;

    /** The curve of the present mode for one value. */
    float shape (float x) const noexcept;

    int32_t mode = 1;
    float t1 = 0.5f, t2 = -0.5f, t3 = 1.5f, t4 = -1.5f;
    float c1 = 1.0f, c2 = -1.0f;
    float p1 = 0.5f, p2 = 1.5f, p3 = 0.125f;
    float q1 = -0.5f, q2 = 1.5f, q3 = -0.125f;
    float divisor = 2.0f;                   // D
    float integratorCoefficient = 0.05f;    // C
    float inputGain = 1.0f;                 // k
    float integratorState = 0.0f;           // s
    float previousCorrection = 0.0f;        // e
};
