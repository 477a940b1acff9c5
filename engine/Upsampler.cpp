#include "engine/Upsampler.h"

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
    const Samples x { history, in };

    // Catmull-Rom between p1 and p2 at t = 1/4, 2/4, 3/4
    for (int j = 0; j < 32; ++j)
    {
        const float p0 = x (j - 3), p1 = x (j - 2), p2 = x (j - 1), p3 = x (j);
        const float c1 = (p2 - p0) * 0.5f;
        const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const float c3 = 1.5f * (p1 - p2) + (p3 - p0) * 0.5f;

        out[4 * j] = p1;

        for (int m = 1; m < 4; ++m)
        {
            const float t = (float) m * 0.25f;
            out[4 * j + m] = ((c3 * t + c2) * t + c1) * t + p1;
        }
    }

    history[0] = in[29];
    history[1] = in[30];
    history[2] = in[31];
}
