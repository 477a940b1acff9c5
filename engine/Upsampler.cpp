#include "engine/Upsampler.h"

#include <cstring>

namespace
{
    // x[j] for j >= -3: the history below zero, the input from zero on.
    struct Samples
    {
        const float* history;
        const float* in;

        float operator() (int j) const noexcept  { return j < 0 ? history[3 + j] : in[j]; }
    };
}

void Upsampler::upsample2x (float* out, const float* in, int numInput) noexcept
{
    if (numInput <= 0)
        return;

    if (numInput == 32)
    {
        // The engine's block: the history and the input in one run, so every loop
        // below works on contiguous arrays and vectorises (same formulas).
        float x[35];
        std::memcpy (x, history, sizeof (history));
        std::memcpy (x + 3, in, sizeof (float) * 32);

        float between[32];

        for (int j = 0; j < 32; ++j)
            between[j] = 0.5625f * (x[j + 1] + x[j + 2]) - 0.0625f * (x[j] + x[j + 3]);

        for (int j = 0; j < 32; ++j)
        {
            out[2 * j] = x[j + 1];
            out[2 * j + 1] = between[j];
        }

        std::memcpy (history, x + 32, sizeof (history));
        return;
    }

    const Samples x { history, in };

    // half-band interpolation: the known sample, then 9/16 and -1/16 of the neighbours
    for (int j = 0; j < numInput; ++j)
    {
        out[2 * j] = x (j - 2);
        out[2 * j + 1] = 0.5625f * (x (j - 2) + x (j - 1)) - 0.0625f * (x (j - 3) + x (j));
    }

    const float newest[3] = { x (numInput - 3), x (numInput - 2), x (numInput - 1) };
    history[0] = newest[0];
    history[1] = newest[1];
    history[2] = newest[2];
}

void Upsampler::upsample4x (float* out, const float* in) noexcept
{
    // x[j + 3] is the input sample j, x[0 .. 2] the history
    float x[35];
    std::memcpy (x, history, sizeof (history));
    std::memcpy (x + 3, in, sizeof (float) * 32);

    // Catmull-Rom between p1 and p2 at t = 1/4, 2/4, 3/4, each for the whole block
    float quarter[32], half[32], threeQuarters[32];

    for (int j = 0; j < 32; ++j)
    {
        const float p0 = x[j], p1 = x[j + 1], p2 = x[j + 2], p3 = x[j + 3];
        const float c1 = (p2 - p0) * 0.5f;
        const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float c3 = 1.5f * (p1 - p2) + (p3 - p0) * 0.5f;
        quarter[j] = ((c3 * 0.25f + c2) * 0.25f + c1) * 0.25f + p1;
        half[j] = ((c3 * 0.5f + c2) * 0.5f + c1) * 0.5f + p1;
        threeQuarters[j] = ((c3 * 0.75f + c2) * 0.75f + c1) * 0.75f + p1;
    }

    for (int j = 0; j < 32; ++j)
    {
        out[4 * j] = x[j + 1];
        out[4 * j + 1] = quarter[j];
        out[4 * j + 2] = half[j];
        out[4 * j + 3] = threeQuarters[j];
    }

    std::memcpy (history, x + 32, sizeof (history));
}
