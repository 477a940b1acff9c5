#include "engine/ModulatedAllpass.h"

#include "engine/AudioBlock.h"
#include "engine/algorithms/FloatLanes.h"

#include <cstring>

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

inline int32_t ModulatedAllpass::limitedDepth() const noexcept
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

inline int32_t ModulatedAllpass::nextTargetOffset (int32_t limit) noexcept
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

inline ModulatedAllpass::Sweep ModulatedAllpass::nextSweep() noexcept
{
    // target offset for the end of this block, ramped per sample
    const int32_t limit = limitedDepth();
    const int32_t targetOffset = nextTargetOffset (limit);

    const int32_t offset = currentOffset < -limit ? -limit : (currentOffset > limit ? limit : currentOffset);
    // (the difference of two offsets of a long line needs more than 32 bits)
    const auto step = (int32_t) (((int64_t) targetOffset - (int64_t) offset) / kBlockSize);

    // The ramp is monotonic, so the block's shortest and longest delays are at its ends.
    const int32_t distance = (writeIndex - readIndex) & mask;
    const int32_t firstDelay = distance + (offset >> 16);
    const int32_t lastDelay = distance + ((offset + (kBlockSize - 1) * step) >> 16);
    const int32_t shortest = firstDelay < lastDelay ? firstDelay : lastDelay;
    const int32_t longest = firstDelay < lastDelay ? lastDelay : firstDelay;

    // (the oldest interpolation point lies two samples beyond the longest delay)
    return { offset, step, distance, shortest, longest, longest + 2 > validBehind };
}

inline void ModulatedAllpass::advanceBlock (const Sweep& sweep) noexcept
{
    readIndex = (readIndex + kBlockSize) & mask;
    writeIndex = (writeIndex + kBlockSize) & mask;
    currentOffset = sweep.offset + kBlockSize * sweep.step;
    offsetIncrement = sweep.step;
}

inline void ModulatedAllpass::filterInBuffer (float* out, const float* in, const Sweep& sweep) noexcept
{
    // A whole number of samples that stays put across the block, and a store in one
    // run: the four points of every sample are plain runs of the buffer, and the
    // block is filtered straight into it (a point a sample reads is never one an
    // earlier sample of the block has stored: the delay is more than a block, and
    // the longest reaches at most the slot of the sample itself or of a later one,
    // read before they store).
    const float g = coefficient;
    const int32_t offset = sweep.offset, step = sweep.step;
    const float* p = buffer + (readIndex - (offset >> 16));
    float* s = buffer + writeIndex;
    noteBlockWritten();

    // the positions of four samples at a time, and their fractions
    typedef int32_t Int4 __attribute__ ((vector_size (16)));
    Int4 position4 = { offset, offset + step, offset + 2 * step, offset + 3 * step };

    for (int i = 0; i < kBlockSize; i += 4)
    {
        using FloatLanes::load;
        const Float4 t = __builtin_convertvector (position4 & 0xffff, Float4) / 65536.0f;
        position4 += 4 * step;
        const Float4 x = load (in + i);
        const Float4 v = interpolateCubic (load (p + i + 1), load (p + i), load (p + i - 1), load (p + i - 2), t)
                         - g * x;
        FloatLanes::store (s + i, x + v * g);
        FloatLanes::store (out + i, v);
    }

    advanceBlock (sweep);
}

inline void ModulatedAllpass::filterSilentPast (float* out, const float* in, const Sweep& sweep) noexcept
{
    // Every point, even the newest, lies older than the last clear and reads as
    // zero: the delayed value is nothing, and the buffer behind the write is not
    // touched (the first blocks after a clear or a resize).
    const float g = coefficient;
    float y[kBlockSize], stored[kBlockSize];

    for (int i = 0; i < kBlockSize; ++i)
    {
        const float x = in[i];
        const float v = 0.0f - g * x;
        y[i] = v;
        stored[i] = x + v * g;
    }

    copyToBuffer (writeIndex, stored);
    std::memcpy (out, y, sizeof (y));
    advanceBlock (sweep);
}

inline void ModulatedAllpass::filterGathered (float* out, const float* in, const Sweep& sweep, bool contiguous) noexcept
{
    const float g = coefficient;
    const int32_t offset = sweep.offset, step = sweep.step;
    const int32_t r = readIndex;

    // per-sample fractions, a vectorisable pass
    float t[kBlockSize];
    int32_t position = offset;

    for (int i = 0; i < kBlockSize; ++i)
    {
        t[i] = (float) (position & 0xffff) / 65536.0f;
        position += step;
    }

    float y[kBlockSize], stored[kBlockSize];

    if (contiguous && sweep.shortest == sweep.longest && ! sweep.reachesCleared)
    {
        // a whole number of samples that stays put across the block: the four
        // points of every sample are plain runs of the buffer
        const float* p = buffer + (r - (offset >> 16));

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = in[i];
            const float v = interpolateCubic (p[i + 1], p[i], p[i - 1], p[i - 2], t[i]) - g * x;
            y[i] = v;
            stored[i] = x + v * g;
        }
    }
    else
    {
        // gather the four points around every index, then filter
        int32_t index[kBlockSize];

        for (int i = 0; i < kBlockSize; ++i)
            index[i] = r + i - ((offset + i * step) >> 16);

        float p0[kBlockSize], p1[kBlockSize], p2[kBlockSize], p3[kBlockSize];
        gatherCubicPoints (p0, p1, p2, p3, index, contiguous);

        if (sweep.reachesCleared)
            maskClearedPoints (p0, p1, p2, p3, index, r + sweep.distance);

        for (int i = 0; i < kBlockSize; ++i)
        {
            const float x = in[i];
            const float v = interpolateCubic (p0[i], p1[i], p2[i], p3[i], t[i]) - g * x;
            y[i] = v;
            stored[i] = x + v * g;
        }
    }

    copyToBuffer (writeIndex, stored);
    std::memcpy (out, y, sizeof (y));
    advanceBlock (sweep);
}

inline void ModulatedAllpass::filterShortDelay (float* out, const float* in, const Sweep& sweep) noexcept
{
    // Short delays read samples this block writes: sample by sample (the reads
    // zero what they need of what the last clear left).
    const float g = coefficient;
    const int32_t m = mask;
    int32_t r = readIndex, w = writeIndex, offset = sweep.offset;
    prepareRead (sweep.longest + 3);
    noteBlockWritten();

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
        offset += sweep.step;
    }

    advanceBlock (sweep);
}

void ModulatedAllpass::process (float* out, const float* in) noexcept
{
    clearedAhead = 0;
    const Sweep sweep = nextSweep();

    // Reads within a block of the write, or beyond what it overwrites, go sample by
    // sample; all others lie behind the block's own writes and ahead of what they
    // overwrite: gather the block's interpolation points first, filter it in one
    // vectorisable pass and store it whole.
    if (! (sweep.shortest > kBlockSize && sweep.longest <= size - 2))
    {
        filterShortDelay (out, in, sweep);
        return;
    }

    // (sample i's position is offset + i step; the block ends at offset + 32 step)
    const int32_t r = readIndex;
    const int32_t oldest = r - (sweep.longest - sweep.distance) - 2;
    const int32_t newest = r + (kBlockSize - 1) - (sweep.shortest - sweep.distance) + 1;
    const bool contiguous = oldest >= 0 && newest < size;

    if (contiguous && sweep.shortest == sweep.longest && ! sweep.reachesCleared && writeIndex <= size - kBlockSize)
        filterInBuffer (out, in, sweep);
    else if (sweep.reachesCleared && sweep.shortest - kBlockSize > validBehind)
        filterSilentPast (out, in, sweep);    // (the newest point is a block and a sample short of the shortest delay at worst)
    else
        filterGathered (out, in, sweep, contiguous);
}
