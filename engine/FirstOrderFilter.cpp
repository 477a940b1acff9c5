#include "engine/FirstOrderFilter.h"

#include "engine/AudioBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float twoPi = 6.2831855f;
}

namespace
{
    // The two halves of FirstOrderFilter::process: the input terms b0 x + b1 x1 of the
    // whole block first (vectorised), then the recursion, which adds a1 y1 to each, so
    // every output is summed in the order b0 x + b1 x1 + a1 y1.
    void feedForward (FirstOrderFilter& f, float* terms, const float* input) noexcept
    {
        const float c0 = f.b0, c1 = f.b1;
        float x[kBlockSize + 1];
        x[0] = f.x1;
        std::memcpy (x + 1, input, sizeof (float) * (size_t) kBlockSize);

        for (int i = 0; i < kBlockSize; ++i)
            terms[i] = c0 * x[i + 1] + c1 * x[i];

        f.x1 = x[kBlockSize];
    }
}

void FirstOrderFilter::process (float* block) noexcept
{
    float y[kBlockSize];
    feedForward (*this, y, block);

    const float d1 = a1;
    float yPrev = y1;

    // (in groups of four, so the loop's own bookkeeping runs once per group)
    for (int i = 0; i < kBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            yPrev = y[i + j] + d1 * yPrev;
            block[i + j] = yPrev;
        }

    y1 = yPrev;
}

void FirstOrderFilter::processPair (FirstOrderFilter& first, float* firstOutput, const float* firstInput,
                                    FirstOrderFilter& second, float* secondOutput, const float* secondInput) noexcept
{
    float u[kBlockSize], v[kBlockSize];
    feedForward (first, u, firstInput);
    feedForward (second, v, secondInput);

    // both recursions in one loop: each waits only on its own previous output
    const float d1 = first.a1, e1 = second.a1;
    float ua = first.y1, va = second.y1;

    for (int i = 0; i < kBlockSize; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            ua = u[i + j] + d1 * ua;
            va = v[i + j] + e1 * va;
            firstOutput[i + j] = ua;
            secondOutput[i + j] = va;
        }

    first.y1 = ua;
    second.y1 = va;
}

void FirstOrderFilter::bilinear (double a, double b, double c, double d) noexcept
{
    if (c == 0.0)
    {
        setUnity();
        return;
    }

    const double k = 2.0 * (double) sampleRate;
    const double g = 1.0 / (d + k * c);
    b0 = (float) ((b + k * a) * g);
    b1 = (float) ((b - k * a) * g);
    a1 = (float) ((k * c - d) * g);
}

void FirstOrderFilter::designHighPass (float cornerHz) noexcept
{
    const double w = (double) (twoPi * cornerHz);
    const double k = 2.0 * (double) sampleRate;
    const double g = 1.0 / (w + k);
    b0 = (float) (k * g);
    b1 = -b0;
    a1 = (float) ((k - w) * g);
}

void FirstOrderFilter::designLowPass (float cornerHz) noexcept
{
    const double w = (double) (twoPi * cornerHz);
    const double k = 2.0 * (double) sampleRate;
    const double g = 1.0 / (w + k);
    b0 = (float) (w * g);
    b1 = b0;
    a1 = (float) ((k - w) * g);
}

void FirstOrderFilter::design (float a, float b, float c, float d) noexcept
{
    float aM, bM, cM, dM;
    matchFirstOrderAtNyquist (sampleRate, a, b, c, d, aM, bM, cM, dM);
    bilinear ((double) aM, (double) bM, (double) cM, (double) dM);
}

void FirstOrderFilter::designHighShelf (float cornerHz, float linearGain) noexcept
{
    const float w = twoPi * cornerHz;

    if (linearGain >= 1.0f)
        design (linearGain, w, 1.0f, w);
    else
        design (linearGain, linearGain * w, 1.0f, linearGain * w);
}

void matchFirstOrderAtNyquist (float sampleRate, float a, float b, float c, float d,
                               float& aOut, float& bOut, float& cOut, float& dOut) noexcept
{
    aOut = a; bOut = b; cOut = c; dOut = d;

    if (c == 0.0f || d == 0.0f)
        return;     // no pole (bilinear gives unity) or a pure integrator: nothing to match

    // the prototype's gain at Nyquist and at DC
    const float wN = sampleRate * 3.1415927f;
    const float gN = std::sqrt (((a * wN) * (a * wN) + b * b) / ((c * wN) * (c * wN) + d * d));
    const float g0 = b / d;

    if (std::fabs (a) < 1.0e-9f)
        a = 1.0e-9f;

    const float z = b / a;
    const float p = d / c;

    if (z < 1.0e-6f)
    {
        // zero at DC: a high-pass shape
        const float k = std::max (0.75f, 1.0f - 0.075f * p / wN);
        aOut = k * gN; bOut = 0.0f; cOut = 1.0f; dOut = k * gN * p;
    }
    else if (z < p)
    {
        // gain falling towards high frequencies: keep the zero, move the pole
        aOut = gN; bOut = z * gN; cOut = 1.0f; dOut = z * gN / g0;
    }
    else
    {
        // gain rising, or flat: move the pole, the zero follows
        const float k = std::max (0.35f, 1.0f - 0.13f * p / wN);
        aOut = gN; bOut = g0 * p * k; cOut = 1.0f; dOut = p * k;
    }
}
