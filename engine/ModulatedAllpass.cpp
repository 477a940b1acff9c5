#include "engine/ModulatedAllpass.h"

#include "engine/AudioBlock.h"

ModulatedAllpass::ModulatedAllpass (int32_t maximumLength) noexcept
    : DelayLine (maximumLength)
{
    setSampleRate (44100.0f);
    setModulation (0, 0.015f);
    depth = 0.0f;
}

void ModulatedAllpass::setModulation (int32_t depthSamples, float rateHz) noexcept
{
    lfo.setup (Lfo::triangle, rateHz, 0.5f);
    depth = (float) depthSamples * 65536.0f;
}

void ModulatedAllpass::setSampleRate (float sampleRate) noexcept
{
    lfo.setSampleRate (sampleRate);
}

int32_t ModulatedAllpass::limitedDepth() const noexcept
{
    // The swept delay length + offset must stay at least 2 samples (so the newest
    // interpolation point has been written) and at most size - 2 (so the oldest
    // one has not been overwritten).
    int32_t limitSamples = length - 2;

    if (size - 2 - length < limitSamples)
        limitSamples = size - 2 - length;

    if (limitSamples > 32766)
        limitSamples = 32766;

    if (limitSamples <= 0)
        return 0;

    const float limit = (float) limitSamples * 65536.0f;
    const float d = depth > 0.0f ? (depth < limit ? depth : limit) : 0.0f;  // NaN gives 0
    return (int32_t) d;
}

int32_t ModulatedAllpass::nextTargetOffset (int32_t limit) noexcept
{
    float v = lfo.next();
    v = v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f;     // also maps NaN to -1 before the conversion
    return (int32_t) ((float) limit * v);
}

void ModulatedAllpass::reset (float startPhase) noexcept
{
    clear();
    lfo.setPhase (startPhase);
    currentOffset = nextTargetOffset (limitedDepth());
    offsetIncrement = 0;
}

void ModulatedAllpass::process (float* out, const float* in) noexcept
{
    // target offset for the end of this block, ramped per sample
    const int32_t limit = limitedDepth();
    const int32_t targetOffset = nextTargetOffset (limit);

    int32_t offset = currentOffset < -limit ? -limit : (currentOffset > limit ? limit : currentOffset);
    const int32_t step = (targetOffset - offset) / kBlockSize;

    const int32_t m = mask;
    const float g = coefficient;
    int32_t r = readIndex, w = writeIndex;

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = in[i];
        const int32_t index = (r - (offset >> 16)) & m;
        const float t = (float) (offset & 0xffff) / 65536.0f;
        const float y = readCubic (index, t) - g * x;
        out[i] = y;
        buffer[w] = x + y * g;
        w = (w + 1) & m;
        r = (r + 1) & m;
        offset += step;
    }

    readIndex = r & m;
    writeIndex = w;
    currentOffset = offset;
    offsetIncrement = step;
}
