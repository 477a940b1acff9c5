#include "engine/DelayLine.h"

#include "engine/AudioBlock.h"

#include <cstring>

DelayLine::DelayLine (int32_t maximumLength) noexcept
{
    const int32_t capacity = nextPowerOfTwo (maximumLength);
    storage = allocateZeroedFloats ((size_t) capacity);

    if (storage != nullptr)
    {
        buffer = storage.get();
        size = capacity;
    }
    else
    {
        // The heap refused: a one-sample line stays safe to use (every index is masked).
        buffer = &fallbackSample;
        size = 1;
    }

    mask = size - 1;
    setLength (size / 2);
    writeIndex = length;
    readIndex = 0;
}

DelayLine::~DelayLine() = default;

int32_t DelayLine::nextPowerOfTwo (int32_t n) noexcept
{
    int32_t p = 1;

    while (p < n && p < (1 << 30))
        p <<= 1;

    return p;
}

void DelayLine::clear() noexcept
{
    cleared = 1;
    std::memset (buffer, 0, sizeof (float) * (size_t) size);
    writeIndex = length;
    readIndex = 0;
}

void DelayLine::setLength (int32_t samples) noexcept
{
    int32_t n = samples < size - 1 ? samples : size - 1;

    if (n < 0)
        n = 0;

    if (cleared != 0)
    {
        const int32_t newRead = (writeIndex + size - n) & mask;

        // A longer delay uncovers older samples: silence them rather than replay
        // audio from a full buffer cycle ago.
        if (n > length)
            for (int32_t i = newRead; i != readIndex; i = (i + 1) & mask)
                buffer[i] = 0.0f;

        readIndex = newRead;
    }

    length = n;
}

void DelayLine::writeBlock (const float* block) noexcept
{
    const int32_t w = writeIndex & mask;

    if (size >= kBlockSize)
    {
        // at most two contiguous runs, split at the buffer end
        const int32_t first = size - w < kBlockSize ? size - w : kBlockSize;
        std::memcpy (buffer + w, block, sizeof (float) * (size_t) first);
        std::memcpy (buffer, block + first, sizeof (float) * (size_t) (kBlockSize - first));
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            buffer[(w + i) & mask] = block[i];
    }

    writeIndex = (w + kBlockSize) & mask;
    readIndex = (readIndex + kBlockSize) & mask;
}

void DelayLine::readBlock (float* out, int32_t delaySamples) const noexcept
{
    int32_t d = delaySamples < size - kBlockSize ? delaySamples : size - kBlockSize;

    if (d < 0)
        d = 0;

    const int32_t r = (writeIndex + size - (d + kBlockSize)) & mask;

    if (size >= kBlockSize)
    {
        const int32_t first = size - r < kBlockSize ? size - r : kBlockSize;
        std::memcpy (out, buffer + r, sizeof (float) * (size_t) first);
        std::memcpy (out + first, buffer, sizeof (float) * (size_t) (kBlockSize - first));
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = buffer[(r + i) & mask];
    }
}

void DelayLine::readScaled (float* out, int32_t delaySamples, float gain) const noexcept
{
    readBlock (out, delaySamples);

    for (int i = 0; i < kBlockSize; ++i)
        out[i] *= gain;
}

void DelayLine::readAddScaled (float* block, int32_t delaySamples, float gain) const noexcept
{
    int32_t d = delaySamples < size - kBlockSize ? delaySamples : size - kBlockSize;

    if (d < 0)
        d = 0;

    // Read in place, in at most two contiguous runs (the algorithms sum dozens of taps).
    const int32_t r = (writeIndex + size - (d + kBlockSize)) & mask;
    const int32_t first = size - r < kBlockSize ? size - r : kBlockSize;
    const float* source = buffer + r;

    if (first == kBlockSize)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] += source[i] * gain;

        return;
    }

    for (int i = 0; i < first; ++i)
        block[i] += source[i] * gain;

    for (int i = first; i < kBlockSize; ++i)
        block[i] += buffer[(i - first) & mask] * gain;
}

void DelayLine::readWriteBlock (float* out, const float* in) noexcept
{
    const int32_t m = mask;
    const int32_t start = readIndex;
    float delayed[kBlockSize];

    // A delay of a block or more reads before writing (a long delay's oldest samples
    // are about to be overwritten); a shorter one reads the samples just written.
    if (length >= kBlockSize)
    {
        for (int i = 0; i < kBlockSize; ++i)
            delayed[i] = buffer[(start + i) & m];

        writeBlock (in);
    }
    else
    {
        writeBlock (in);

        for (int i = 0; i < kBlockSize; ++i)
            delayed[i] = buffer[(start + i) & m];
    }

    std::memcpy (out, delayed, sizeof (delayed));
}

void DelayLine::processAllpass (float* out, const float* in) noexcept
{
    const int32_t m = mask;
    const float g = coefficient;
    int32_t r = readIndex, w = writeIndex;

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = in[i];
        const float y = buffer[r] - g * x;
        buffer[w] = x + g * y;
        out[i] = y;
        r = (r + 1) & m;
        w = (w + 1) & m;
    }

    readIndex = r;
    writeIndex = w;
}

void DelayLine::processComb (float* out, const float* in) noexcept
{
    const int32_t m = mask;
    const float g = coefficient;
    int32_t r = readIndex, w = writeIndex;

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = in[i];
        const float y = buffer[r];
        buffer[w] = x + g * y;
        out[i] = y;
        r = (r + 1) & m;
        w = (w + 1) & m;
    }

    readIndex = r;
    writeIndex = w;
}

float DelayLine::readCubic (int32_t index, float t) const noexcept
{
    const int32_t m = mask;
    const float p0 = buffer[(index + 1) & m];
    const float p1 = buffer[index & m];
    const float p2 = buffer[(index - 1) & m];
    const float p3 = buffer[(index - 2) & m];

    const float c1 = (p2 - p0) * 0.5f;
    const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c3 = (p3 - p0) * 0.5f + 1.5f * (p1 - p2);
    return ((c3 * t + c2) * t + c1) * t + p1;
}

int32_t DelayLine::readModulatedAdd (float* block, int32_t startPosition, float targetDelaySamples,
                                     float gain) const noexcept
{
    // Keep the glide inside the written past: at least one sample back, so the
    // newest interpolation point is never ahead of the write, and short enough that
    // the oldest one has not been overwritten (16.16 positions stop at 32766 samples).
    int32_t maxSamples = size - 35;

    if (maxSamples > 32766)
        maxSamples = 32766;

    if (maxSamples < 1)
        maxSamples = 1;

    const int32_t lowest = 65536;
    const int32_t highest = maxSamples * 65536;

    float target = targetDelaySamples * 65536.0f;
    target = target > (float) lowest ? (target < (float) highest ? target : (float) highest) : (float) lowest;
    const int32_t targetPosition = (int32_t) target;

    int32_t position = startPosition < lowest ? lowest : (startPosition > highest ? highest : startPosition);
    const int32_t step = (targetPosition - position) / kBlockSize;

    const int32_t base = writeIndex - kBlockSize;
    const int32_t m = mask;

    // Gather the four interpolation points of every sample first, then interpolate
    // the whole block in one pass the compiler vectorises (readCubic's formula).
    float p0[kBlockSize], p1[kBlockSize], p2[kBlockSize], p3[kBlockSize], t[kBlockSize];

    for (int j = 0; j < kBlockSize; ++j)
    {
        const int32_t i = (base + j - (position >> 16)) & m;
        p0[j] = buffer[(i + 1) & m];
        p1[j] = buffer[i];
        p2[j] = buffer[(i - 1) & m];
        p3[j] = buffer[(i - 2) & m];
        t[j] = (float) (position & 0xffff) / 65536.0f;
        position += step;
    }

    for (int j = 0; j < kBlockSize; ++j)
    {
        const float c1 = (p2[j] - p0[j]) * 0.5f;
        const float c2 = p0[j] - 2.5f * p1[j] + 2.0f * p2[j] - 0.5f * p3[j];
        const float c3 = (p3[j] - p0[j]) * 0.5f + 1.5f * (p1[j] - p2[j]);
        block[j] += gain * (((c3 * t[j] + c2) * t[j] + c1) * t[j] + p1[j]);
    }

    return position;
}
