#include "engine/DelayLine.h"

#include "engine/AudioBlock.h"

#include <algorithm>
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

    // The storage comes zeroed: nothing needs clearing until the first write.
    clearedAhead = size;
    validBehind = size;
    mask = size - 1;
    lastWholeRun = size - kBlockSize;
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

    // A buffer cleared ahead stays known to be zero until the next write, so the
    // several clears one reset may make of the same line cost nothing. Otherwise
    // nothing behind the new write index is valid yet: the reads zero what they
    // reach, and the writes cover the rest.
    if (clearedAhead < size)
    {
        clearedAhead = 0;
        validBehind = 0;
    }

    // The line goes on from where it last wrote (only the distance between the
    // indices is heard): the first blocks after a clear store where the last ones
    // did, in memory the cache holds, and read nothing until they reach them.
    readIndex = (writeIndex - length) & mask;
}

bool DelayLine::copyFromClearedBuffer (float* out, int32_t start) const noexcept
{
    // (a start at the write index is a whole size back); the older samples come
    // first in the block
    const int32_t back = (writeIndex - start) & mask;
    const int32_t older = std::min ((back == 0 ? size : back) - validBehind, kBlockSize);

    if (older <= 0)
        return false;

    for (int i = 0; i < older; ++i)
        out[i] = 0.0f;

    for (int i = older; i < kBlockSize; ++i)
        out[i] = buffer[(start + i) & mask];

    return true;
}

void DelayLine::addClearedScaled (float* block, int32_t start, bool allOlder, float gain) const noexcept
{
    // Reaching samples older than the last clear, which read as zeros. A block
    // of them only adds what a zero times the gain adds (a zero of its sign).
    float delayed[kBlockSize];

    if (allOlder)
        std::fill (delayed, delayed + kBlockSize, 0.0f);
    else
        copyFromBuffer (delayed, start);

    for (int i = 0; i < kBlockSize; ++i)
        block[i] += delayed[i] * gain;
}

const float* DelayLine::readRunApart (int32_t delaySamples, float* scratch) const noexcept
{
    const int32_t start = (writeIndex - (delaySamples + kBlockSize)) & mask;
    const float* source = blockReadSource (start, delaySamples + kBlockSize);

    if (source == zeroBlock || start <= size - kBlockSize)
        return source;

    copyFromBuffer (scratch, start);
    return scratch;
}

void DelayLine::zeroBehind (int32_t reach) const noexcept
{
    // Zero the samples from reach back to the valid stretch, oldest first, in at
    // most two runs (the stretch may wrap at the buffer end).
    const int32_t r = reach < size ? reach : size;
    const int32_t start = (writeIndex - r) & mask;
    const int32_t count = r - validBehind;
    const int32_t first = std::min (count, size - start);
    std::memset (buffer + start, 0, sizeof (float) * (size_t) first);
    std::memset (buffer, 0, sizeof (float) * (size_t) (count - first));
    validBehind = r;
}

void DelayLine::zeroBlockBehind (int32_t reach) const noexcept
{
    // Zero only the block read: the samples from reach back to reach - 31 that lie
    // beyond the valid stretch. Those between the stretch and the block stay as the
    // clear left them (every other read masks them or zeroes what it reads), so the
    // first block after a clear costs a block however long the delay. A block that
    // adjoins the stretch extends it.
    const int32_t far = reach < size ? reach : size;
    const int32_t near = std::max (validBehind + 1, reach - (kBlockSize - 1));
    const int32_t start = (writeIndex - far) & mask;
    const int32_t count = far - near + 1;

    if (count == kBlockSize && start <= size - kBlockSize)
    {
        // the common case, a whole block in one run (stores of a known size)
        std::memset (buffer + start, 0, sizeof (float) * (size_t) kBlockSize);
    }
    else
    {
        const int32_t first = std::min (count, size - start);
        std::memset (buffer + start, 0, sizeof (float) * (size_t) first);
        std::memset (buffer, 0, sizeof (float) * (size_t) (count - first));
    }

    if (near == validBehind + 1)
        validBehind = far;
}

int32_t DelayLine::clearAhead (int32_t maxSamples) noexcept
{
    const int32_t n = std::min (std::max (maxSamples, (int32_t) 0), size - clearedAhead);
    std::memset (buffer + clearedAhead, 0, sizeof (float) * (size_t) n);
    clearedAhead += n;
    return n;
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
        // audio from a full buffer cycle ago (those older than the last clear
        // already read as zeros).
        if (n > length)
        {
            const int32_t start = (writeIndex - std::min (n, validBehind)) & mask;
            const int32_t count = std::min (n, validBehind) - length;

            if (count > 0)
            {
                const int32_t first = std::min (count, size - start);
                std::memset (buffer + start, 0, sizeof (float) * (size_t) first);
                std::memset (buffer, 0, sizeof (float) * (size_t) (count - first));
            }
        }

        readIndex = newRead;
    }

    length = n;
}

void DelayLine::writeBlock (const float* block) noexcept
{
    const int32_t w = writeIndex & mask;
    copyToBuffer (w, block);
    writeIndex = (w + kBlockSize) & mask;
    readIndex = (readIndex + kBlockSize) & mask;
}

void DelayLine::readBlock (float* out, int32_t delaySamples) const noexcept
{
    int32_t d = delaySamples < size - kBlockSize ? delaySamples : size - kBlockSize;

    if (d < 0)
        d = 0;

    copyFromBuffer (out, writeIndex + size - (d + kBlockSize));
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

    if (d + kBlockSize > validBehind)
    {
        addClearedScaled (block, r, d >= validBehind, gain);
        return;
    }

    const float* source = buffer + r;

    if (size - r >= kBlockSize)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] += source[i] * gain;
    }
    else if (size >= kBlockSize)
    {
        const int32_t first = size - r;

        for (int i = 0; i < first; ++i)
            block[i] += source[i] * gain;

        for (int i = first; i < kBlockSize; ++i)
            block[i] += buffer[i - first] * gain;
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] += buffer[(r + i) & mask] * gain;
    }
}

void DelayLine::readWriteWrapped (float* out, const float* in) noexcept
{
    const int32_t r = readIndex;
    float delayed[kBlockSize];

    // A delay of a block or more reads before writing (a long delay's oldest samples
    // are about to be overwritten); a shorter one reads the samples just written.
    if (length >= kBlockSize)
    {
        copyFromBuffer (delayed, r);
        writeBlock (in);
    }
    else
    {
        writeBlock (in);
        copyFromBuffer (delayed, r);
    }

    std::memcpy (out, delayed, sizeof (delayed));
}

template <typename Filter>
void DelayLine::filterWrapped (float* out, const float* in, Filter filter) noexcept
{
    clearedAhead = 0;
    const int32_t m = mask;
    const float g = coefficient;
    int32_t r = readIndex, w = writeIndex;

    if (((w - r) & m) >= kBlockSize)
    {
        // A run wraps at the buffer end: read, filter and store whole blocks (the
        // same per-sample formulas).
        float delayed[kBlockSize], stored[kBlockSize];
        copyFromBuffer (delayed, r);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = filter.input (in[i]);
            const float y = filter.output (x, delayed[i], g);
            stored[i] = filter.stored (x, y, g);
            delayed[i] = y;
        }

        copyToBuffer (w, stored);
        std::memcpy (out, delayed, sizeof (delayed));
        readIndex = (r + kBlockSize) & m;
        writeIndex = (w + kBlockSize) & m;
        return;
    }

    // (a delay shorter than a block also reads samples this block writes)
    prepareRead ((w - r) & m);
    noteBlockWritten();

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = filter.input (in[i]);
        const float y = filter.output (x, buffer[r], g);
        buffer[w] = filter.stored (x, y, g);
        out[i] = y;
        r = (r + 1) & m;
        w = (w + 1) & m;
    }

    readIndex = r;
    writeIndex = w;
}

template void DelayLine::filterWrapped (float*, const float*, AllpassStep) noexcept;
template void DelayLine::filterWrapped (float*, const float*, CombStep) noexcept;
template void DelayLine::filterWrapped (float*, const float*, ScaledCombStep) noexcept;

inline DelayLine::TapGlide DelayLine::limitTapGlide (int32_t startPosition, float targetDelaySamples) const noexcept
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

    const int32_t position = startPosition < lowest ? lowest : (startPosition > highest ? highest : startPosition);
    return { position, (targetPosition - position) / kBlockSize };
}

inline void DelayLine::addGatheredTap (float* block, const int32_t* index, const float* t, bool contiguous,
                                       bool reachesCleared, float gain) const noexcept
{
    // Gather the four interpolation points of every sample, then interpolate the
    // whole block in one pass.
    float p0[kBlockSize], p1[kBlockSize], p2[kBlockSize], p3[kBlockSize];
    gatherCubicPoints (p0, p1, p2, p3, index, contiguous);

    if (reachesCleared)
        maskClearedPoints (p0, p1, p2, p3, index, writeIndex);

    for (int j = 0; j < kBlockSize; ++j)
        block[j] += gain * interpolateCubic (p0[j], p1[j], p2[j], p3[j], t[j]);
}

int32_t DelayLine::readModulatedAdd (float* block, int32_t startPosition, float targetDelaySamples,
                                     float gain) const noexcept
{
    const TapGlide glide = limitTapGlide (startPosition, targetDelaySamples);
    const int32_t base = writeIndex - kBlockSize;

    // The fraction and the index of every sample first (a vectorisable pass).
    float t[kBlockSize];
    int32_t index[kBlockSize];
    int32_t position = glide.position;

    for (int j = 0; j < kBlockSize; ++j)
    {
        t[j] = (float) (position & 0xffff) / 65536.0f;
        index[j] = base + j - (position >> 16);
        position += glide.step;
    }

    // The glide is monotonic: its whole-sample delays lie between those of the ends.
    const int32_t firstWhole = glide.position >> 16;
    const int32_t lastWhole = (position - glide.step) >> 16;
    const int32_t longest = firstWhole > lastWhole ? firstWhole : lastWhole;
    const int32_t shortest = firstWhole > lastWhole ? lastWhole : firstWhole;
    const bool contiguous = base - longest - 2 >= 0 && base + (kBlockSize - 1) - shortest + 1 < size;
    const bool reachesCleared = kBlockSize + longest + 2 > validBehind;

    if (contiguous && firstWhole == lastWhole && ! reachesCleared)
    {
        // one whole-sample delay for the block: the four points are plain runs
        const float* p = buffer + index[0];

        for (int j = 0; j < kBlockSize; ++j)
            block[j] += gain * interpolateCubic (p[j + 1], p[j], p[j - 1], p[j - 2], t[j]);
    }
    else if (reachesCleared && shortest > validBehind)
    {
        // every point, even sample 31's newest (the shortest delay behind the write),
        // lies older than the last clear and reads as zero: the tap adds a zero of
        // its gain's sign, and the buffer is not touched
        for (int j = 0; j < kBlockSize; ++j)
            block[j] += gain * 0.0f;
    }
    else
    {
        addGatheredTap (block, index, t, contiguous, reachesCleared, gain);
    }

    return position;
}

void DelayLine::maskClearedPoints (float* p0, float* p1, float* p2, float* p3, const int32_t* index,
                                   int32_t newest) const noexcept
{
    // Point k of sample j lies (newest - index[j]) + k - 1 samples behind the write
    // index (p0 is one sample newer than index[j]); those beyond the samples written
    // or zeroed since the last clear read as zeros.
    // (one pass per point, selects rather than branches, so that each vectorises)
    int32_t behind[kBlockSize];

    for (int j = 0; j < kBlockSize; ++j)
        behind[j] = newest - index[j] - 1;

    auto zeroBeyond = [this, &behind] (float* points, int32_t k)
    {
        for (int j = 0; j < kBlockSize; ++j)
            points[j] = behind[j] + k > validBehind ? 0.0f : points[j];
    };

    zeroBeyond (p0, 0);
    zeroBeyond (p1, 1);
    zeroBeyond (p2, 2);
    zeroBeyond (p3, 3);
}
