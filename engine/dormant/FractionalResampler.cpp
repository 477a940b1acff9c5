/*
 * Steps through stored samples at a fixed rate and interpolates each output from up to four
 * neighbours, with a kernel chosen once per call from the step. The whole-sample index starts at 0
 * in each call and only the fraction is kept, so a caller that continues a stream must advance the
 * input pointer itself.
 */
#include "engine/dormant/FractionalResampler.h"

#include "engine/DelayLine.h"

#include <cmath>

FractionalResampler::FractionalResampler (float stepInputSamples) noexcept
    : step (stepInputSamples > 0.0f && std::isfinite (stepInputSamples) ? stepInputSamples : 1.0f)
{
}

FractionalResampler::Kernel FractionalResampler::kernelForStep (float s) noexcept
{
    if (s <= 1.0f)   return kernelCubic;
    if (s <= 1.25f)  return kernelLinear;
    if (s < 2.0f)    return kernelSmoothed;
    return kernelSmoothedHarder;
}

void FractionalResampler::process (float* out, int32_t count, const float* in, int32_t inCount) noexcept
{
    // reads past the end give silence, so no step can read outside the input
    const auto x = [in, inCount] (int64_t index) noexcept
    {
        return index >= 0 && index < inCount ? in[index] : 0.0f;
    };

    const Kernel kernel = kernelForStep (step);
    int64_t k = 0;
    float t = position;

    for (int32_t n = 0; n < count; ++n)
    {
        const float x0 = x (k), x1 = x (k + 1), x2 = x (k + 2), x3 = x (k + 3);

        switch (kernel)
        {
            case kernelCubic:
                out[n] = DelayLine::interpolateCubic (x0, x1, x2, x3, t);
                t += step;

                // A step of at most 1 crosses one sample at most: 0.75 added to t = 0.75 gives
                // 1.5, so t becomes 0.5 and k moves by one.
                while (t >= 1.0f)
                {
                    t -= 1.0f;
                    ++k;
                }
                break;

            case kernelLinear:
            case kernelSmoothed:
                if (kernel == kernelLinear)
                    out[n] = x1 + (x2 - x1) * t;
                else
                    out[n] = x0 * 0.2037347f * (1.0f - t) + x1 * (0.5926f - 0.3888653f * t)
                             + x2 * (0.2037347f + 0.3888653f * t) + x3 * 0.2037347f * t;

                t += step - 1.0f;
                ++k;

                // Both t and step - 1 are below 1 here, so a single carry is enough.
                if (t >= 1.0f)
                {
                    t -= 1.0f;
                    ++k;
                }
                break;

            case kernelSmoothedHarder:
                out[n] = x0 * 0.24649934f * (1.0f - t) + x1 * (0.507f - 0.26050067f * t)
                         + x2 * (0.24649934f + 0.26050067f * t) + x3 * 0.24649934f * t;
                k += 2;
                t += step - 2.0f;

                // Large steps need several carries: 4.5 from t = 0 leaves 2.5, so k gains 2 more
                // and t ends at 0.5.
                while (t >= 1.0f)
                {
                    t -= 1.0f;
                    ++k;
                }
                break;
        }
    }

    position = t;
}
