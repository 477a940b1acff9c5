/*
 * Turns a recorded response into the one the convolver runs, and passes audio blocks through it.
 * Loads and rate changes meet in updateImpulse, which resamples, scales, fades and pads the stored
 * samples and hands the result over; a new length goes through prepare first, because the
 * convolver's layout depends on it. Until a length has been loaded, prepare only notes the rate.
 * process convolves a block directly or halves its rate around the convolution.
 */
#include "engine/dormant/ImpulseResponseConvolver.h"

#include "engine/dormant/FractionalResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The resampler's first output is centred on index 1, a zero, so at step 1 the first recorded
    // sample comes out as output 1.
    constexpr int32_t leadingZeros = 2;

    struct ResponseLayout
    {
        int32_t length;
        int32_t stages;
        int32_t factors[3];
    };

    // a first partition of one block, then partitions four times larger
    constexpr ResponseLayout layouts[] = {
        { 1024, 2, { 4, 2, 0 } },
        { 2048, 2, { 4, 4, 0 } },
        { 4096, 3, { 4, 4, 2 } },
        { 8192, 3, { 4, 4, 4 } },
    };

    const ResponseLayout& layoutFor (int32_t length) noexcept
    {
        // The table ascends, so the first match is the smallest layout that fits: 1025 takes 2048.
        for (const auto& layout : layouts)
            if (length <= layout.length)
                return layout;

        return layouts[3];
    }
}

ImpulseResponseConvolver::ImpulseResponseConvolver() noexcept
    : fadeWindow (allocateZeroedFloats ((size_t) maxLength / 4)),
      stored (allocateZeroedFloats ((size_t) (leadingZeros + maxStoredSamples))),
      convolved (allocateZeroedFloats ((size_t) maxLength))
{
}

int32_t ImpulseResponseConvolver::layoutLengthFor (int32_t responseLength) noexcept
{
    return layoutFor (responseLength).length;
}

float ImpulseResponseConvolver::stepFor (float rate, float speedFactor, bool atHalfRate) noexcept
{
    // Written as a negation so that a NaN rate also gives 1.
    if (! (rate > 0.0f))
        return 1.0f;

    // At 96000 Hz and half rate the convolver runs at 48000, so speed 1 gives 44100 / 48000 =
    // 0.91875.
    return speedFactor * recordedRate / (atHalfRate ? 0.5f * rate : rate);
}

void ImpulseResponseConvolver::loadImpulse (const float* samples, int32_t sampleCount, float newSpeed,
                                            int32_t newLength) noexcept
{
    if (stored == nullptr || fadeWindow == nullptr)
        return;

    speed = newSpeed > 0.0f && std::isfinite (newSpeed) ? newSpeed : 1.0f;
    const int32_t count = samples != nullptr ? std::clamp (sampleCount, 0, maxStoredSamples) : 0;
    // Removes the tail that a longer earlier response would leave behind a shorter one.
    std::memset (stored.get(), 0, sizeof (float) * (size_t) (leadingZeros + maxStoredSamples));

    if (count > 0)
        std::memcpy (stored.get() + leadingZeros, samples, sizeof (float) * (size_t) count);

    newLength = std::clamp (newLength, 1, maxLength);

    if (newLength != length)
    {
        length = newLength;
        const int32_t quarter = length / 4;

        // Falls from 1 towards 0: at length 1024 the quarter is 256 and entry 128 is about 0.5.
        // The window depends on the length alone, so it is rebuilt only here.
        for (int32_t i = 0; i < quarter; ++i)
            fadeWindow[(size_t) i] = 0.5f * (1.0f + std::cos (3.1415f * (float) i / (float) quarter));

        prepare (sampleRate);   // builds the response for the new layout
    }
    else
    {
        updateImpulse();
    }
}

void ImpulseResponseConvolver::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    halfRate = newSampleRate > halfRateAbove;

    if (length <= 0)
        return;

    const int32_t block = halfRate ? 16 : 32;
    const auto& layout = layoutFor (length);

    if (! convolver.isConfigured() || convolver.getBlockSize() != block || convolver.getLength() != layout.length)
        convolver.configure (block, layout.stages, layout.factors, layout.length, block);

    // an unchanged layout forgets its history too, as a new one starts with none
    reset();

    updateImpulse();
}

void ImpulseResponseConvolver::updateImpulse() noexcept
{
    if (length <= 0 || convolved == nullptr || ! convolver.isConfigured())
        return;

    // resample from the start of the stored response, leading zeros included; each
    // output sample stands for step recorded ones, so the response is scaled by the
    // step to keep its level at every rate and speed
    const float step = stepFor (sampleRate, speed, halfRate);
    FractionalResampler resampler (step);
    resampler.process (convolved.get(), length, stored.get(), leadingZeros + maxStoredSamples);

    for (int32_t i = 0; i < length; ++i)
        convolved[(size_t) i] *= step;

    const int32_t layoutLength = convolver.getLength();
    // The convolver takes a whole layout, so a length of 1500 in a layout of 2048 needs 548 zeros
    // after it.
    std::fill (convolved.get() + length, convolved.get() + layoutLength, 0.0f);

    // fade the last quarter
    const int32_t quarter = length / 4;
    const int32_t fadeStart = 3 * length / 4;

    for (int32_t i = 0; i < quarter; ++i)
        convolved[(size_t) (fadeStart + i)] *= fadeWindow[(size_t) i];

    convolver.setImpulse (convolved.get());
}

void ImpulseResponseConvolver::process (float* out, const float* in) noexcept
{
    if (! halfRate)
    {
        convolver.process (out, in);
        return;
    }

    // out holds the 16 decimated samples until the upsampler overwrites it
    decimator.decimate2xTo16 (out, in);
    // The result goes to scratch because the upsampler fills all of out while it still needs these
    // 16 samples.
    convolver.process (scratch, out);
    upsampler.upsample2x (out, scratch, 16);
}

void ImpulseResponseConvolver::reset() noexcept
{
    convolver.reset();
    upsampler.reset();
    decimator.reset();
}
