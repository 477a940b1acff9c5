#pragma once

#include "engine/AlignedMemory.h"
#include "engine/AudioBlock.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

/** A circular buffer of floats with a power-of-two capacity, read and written in
    32-frame blocks, with block-wise Schroeder all-pass and feedback-comb operations
    and a modulated, cubic-interpolated tap.

    Construction allocates the buffer once, zeroed; nothing else allocates, and the
    length only moves within the capacity. Every index is masked, so no operation
    reaches outside the buffer whatever the arguments. After writeBlock, a read of
    `delay` samples returns the input of exactly that many samples earlier.
    All operations other than construction belong to the audio thread (or to the
    owner while audio does not run).
*/
class DelayLine
{
public:
    /** Capacity of a default-constructed line (arrays of lines). */
    static constexpr int32_t defaultMaximumLength = 16384;

    /** Allocates a line whose size is the next power of two >= maximumLength. */
    explicit DelayLine (int32_t maximumLength = defaultMaximumLength) noexcept;
    virtual ~DelayLine();

    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    /** The smallest power of two >= n; 1 for n <= 1. */
    static int32_t nextPowerOfTwo (int32_t n) noexcept;

    /** Silences the line; the write index stays where it is and the read index is
        set the length behind it (where in the buffer a line runs is never heard).
        Every read after it sees silence wherever nothing was written since, but the
        buffer is not zeroed: the reads take the samples older than the last clear
        as zeros until the writes have covered the buffer once, so a reset costs
        nothing however long the line (a read shorter than a block, or one whose
        window the reads cannot mask cheaply, zeroes the few samples it needs), and
        the first blocks after it touch only memory the last blocks wrote. */
    void clear() noexcept;

    /** Zeroes up to maxSamples more of the buffer from where the last call stopped,
        and returns how many it zeroed, so that an owner can spread the clearing of
        lines it will reset later over several blocks (only while nothing else writes
        the line). Any write starts it over. Audio thread. */
    int32_t clearAhead (int32_t maxSamples) noexcept;

    /** True once clearAhead has zeroed the whole buffer and nothing was written since. */
    bool isClearedAhead() const noexcept    { return clearedAhead >= size; }

    /** Samples behind the write index known to hold what a fully zeroed clear would
        have left (silence or samples written since); the whole size outside the
        stretch after a clear. */
    int32_t getValidSamples() const noexcept    { return validBehind; }

    /** Sets the delay, limited to 0 .. size - 1. On a cleared line a longer delay
        silences the stretch of old audio it uncovers; a shorter one keeps the newest samples. */
    void setLength (int32_t samples) noexcept;

    int32_t getLength() const noexcept      { return length; }
    int32_t getSize() const noexcept        { return size; }
    int32_t getWriteIndex() const noexcept  { return writeIndex; }
    int32_t getReadIndex() const noexcept   { return readIndex; }
    bool isCleared() const noexcept         { return cleared != 0; }

    /** False when the heap refused the buffer: the line then holds one sample, safe to use
        but no delay (its owner must not let it be heard). */
    bool isAllocated() const noexcept       { return storage != nullptr; }

    /** The first of the getSize() samples of the buffer, for an owner that prefetches
        the memory a line is about to use; never written through. */
    const float* getBuffer() const noexcept { return buffer; }

    /** Stores 32 samples at the write index; both indices advance by 32. */
    void writeBlock (const float* block) noexcept;

    /** Copies the 32 samples written delay + 32 .. delay + 1 writes ago; the delay is
        limited to 0 .. size - 32. Call after writeBlock of the same block. */
    void readBlock (float* out, int32_t delaySamples) const noexcept;

    /** readBlock, then times gain. */
    void readScaled (float* out, int32_t delaySamples, float gain) const noexcept;

    /** Adds gain times the readBlock samples to the block. */
    void readAddScaled (float* block, int32_t delaySamples, float gain) const noexcept;

    /** The samples readBlock would copy (a delay limited as it limits it), where they
        lie: in the buffer, or copied into scratch (a block). Valid until the next write. */
    const float* readRun (int32_t delaySamples, float* scratch) const noexcept;

    /** The line's block reads as they stand after this block's write, for summing
        many taps in one pass (MultiTap::sumRuns): the indices are taken once, and
        each run lies in place in the buffer or, where it wraps or reaches what the
        last clear left, is made in a scratch block. Valid until the line is next
        written; not while another owner writes it. */
    class RunReader
    {
    public:
        explicit RunReader (const DelayLine& tapped) noexcept
            : line (&tapped), samples (tapped.buffer), newest (tapped.writeIndex - kBlockSize),
              mask (tapped.mask), lastWholeRun (tapped.lastWholeRun), valid (tapped.validBehind),
              // (the valid samples never exceed the size, so the bound never exceeds lastWholeRun + 1)
              inPlaceBound (tapped.validBehind >= kBlockSize ? tapped.validBehind - (kBlockSize - 1) : 0)
        {
        }

        /** The samples readBlock (delaySamples) copies, the delay limited as it limits
            it: in the buffer, or copied into scratch. */
        const float* run (int32_t delaySamples, float* scratch) const noexcept
        {
            // (the run in place is the common case, laid out as the straight path)
            const int32_t r = (newest - delaySamples) & mask;

            if (__builtin_expect ((uint32_t) delaySamples < (uint32_t) inPlaceBound && r <= lastWholeRun, 1))
                return samples + r;

            return line->readRunApart (limitBlockDelay (delaySamples, line->size), scratch);
        }

        /** run of a delay already limited to 0 .. size - 32, given as the reach of
            its run: the delay + 32 samples behind the write index. */
        const float* runReaching (int32_t reach, float* scratch) const noexcept
        {
            const int32_t r = (newest + kBlockSize - reach) & mask;

            if (__builtin_expect (reach <= valid && r <= lastWholeRun, 1))
                return samples + r;

            return line->readRunApart (reach - kBlockSize, scratch);
        }

    private:
        const DelayLine* line;
        const float* samples;
        int32_t newest;         // the start of the run of delay 0, unmasked (a power-of-two mask wraps it)
        int32_t mask;
        int32_t lastWholeRun;   // the last start of a run that does not wrap
        int32_t valid;          // samples behind the write valid since the last clear
        int32_t inPlaceBound;   // delays below this are limited already and read only samples valid since the last clear
    };

    /** A block read's delay limited to 0 .. lineSize - 32, as readBlock limits it. Pure. */
    static int32_t limitBlockDelay (int32_t delaySamples, int32_t lineSize) noexcept
    {
        const int32_t d = delaySamples < lineSize - kBlockSize ? delaySamples : lineSize - kBlockSize;
        return d > 0 ? d : 0;
    }

    /** Reads 32 samples delayed by length and stores the input block; out may be in.
        Lengths below one block read the samples just written. */
    void readWriteBlock (float* out, const float* in) noexcept;

    /** A block pass made straight in the buffer: the block read at the length and
        the block stored, each one run of the buffer. */
    struct StraightRuns
    {
        const float* read;
        float* store;
    };

    /** True when this block's read and store are each one run with the read a block
        or more behind the store (hasWholeRuns): the case in which readWriteBlock,
        the all-pass and the combs work straight in the buffer, sample group by
        group. Lets an owner run several lines in one loop. */
    __attribute__ ((always_inline)) bool hasStraightRuns() const noexcept   { return hasWholeRuns (readIndex, writeIndex); }

    /** Only after hasStraightRuns: readies this block's runs (the run read with what
        the last clear left read as zeros, the store counted) and advances both indices,
        as the pass of a block does. The caller then reads every group of `read`
        before it stores the same group of `store`. */
    __attribute__ ((always_inline)) StraightRuns takeStraightRuns() noexcept
    {
        const int32_t r = readIndex, w = writeIndex;
        const float* read = blockReadSource (r, (w - r) & mask);
        noteBlockWritten();
        readIndex = (r + kBlockSize) & mask;
        writeIndex = (w + kBlockSize) & mask;
        return { read, buffer + w };
    }

    /** The all-pass (z^-length - g) / (1 - g z^-length), g = coefficient; out may be in. */
    void processAllpass (float* out, const float* in) noexcept     { filterBlock (out, in, AllpassStep {}); }

    /** The same all-pass under a second name. */
    void processAllpassAlt (float* out, const float* in) noexcept  { processAllpass (out, in); }

    /** A feedback comb: out = the line's output, stored = in + g out; out may be in. */
    void processComb (float* out, const float* in) noexcept      { filterBlock (out, in, CombStep {}); }

    /** processComb of in x inputGain, in one pass. */
    void processScaledComb (float* out, const float* in, float inputGain) noexcept
    {
        filterBlock (out, in, ScaledCombStep { {}, inputGain });
    }

    /** Adds gain times a cubic-interpolated tap to the block. The tap's delay (16.16
        samples, measured from the newest written sample) glides linearly from
        startPosition to targetDelaySamples across the block; returns the end position
        for the next call. Call after writeBlock. The delay is kept within 1 .. size - 35
        samples (at most 32766), so the tap never reads ahead of the write or wraps. */
    int32_t readModulatedAdd (float* block, int32_t startPosition, float targetDelaySamples, float gain) const noexcept;

    /** 4-point cubic Hermite (Catmull-Rom) read at index i, t of the way towards the
        older sample i - 1. Reads the buffer as it stands: a caller after a clear
        first calls prepareRead for the points it reads. */
    float readCubic (int32_t index, float fraction) const noexcept
    {
        const int32_t m = mask;
        return interpolateCubic (buffer[(index + 1) & m], buffer[index & m],
                                 buffer[(index - 1) & m], buffer[(index - 2) & m], fraction);
    }

    /** The Catmull-Rom value t of the way from p1 towards p2 (p0 newest, p3 oldest);
        the one formula of every cubic read, on floats or lanes of them. Pure. */
    template <typename Sample>
    static Sample interpolateCubic (Sample p0, Sample p1, Sample p2, Sample p3, Sample t) noexcept
    {
        const Sample c1 = (p2 - p0) * 0.5f;
        const Sample c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
        const Sample c3 = (p3 - p0) * 0.5f + 1.5f * (p1 - p2);
        return ((c3 * t + c2) * t + c1) * t + p1;
    }

    float coefficient = 0.5f;   // the all-pass and comb gain g; owners write it directly

protected:
    /** Copies the 32 samples from circular index start on (at most two runs). */
    void copyFromBuffer (float* out, int32_t start) const noexcept;

    /** Stores 32 samples from circular index start on (at most two runs). */
    void copyToBuffer (int32_t start, const float* in) noexcept;

    /** The filters a line runs sample by sample, with g = coefficient: input gives
        what the filter takes from an input sample, output the sample it returns from
        that x and the line's output d, stored the one it stores. */
    struct AllpassStep
    {
        float input (float in) const noexcept                    { return in; }
        float output (float x, float d, float g) const noexcept  { return d - g * x; }
        float stored (float x, float y, float g) const noexcept  { return x + g * y; }
    };

    struct CombStep
    {
        float input (float in) const noexcept                    { return in; }
        float output (float, float d, float) const noexcept      { return d; }
        float stored (float x, float y, float g) const noexcept  { return x + g * y; }
    };

    struct ScaledCombStep : CombStep
    {
        float inputGain;
        float input (float in) const noexcept                    { return in * inputGain; }
    };

    /** One block of a filter over the line: straight in the buffer where its runs allow. */
    template <typename Filter>
    void filterBlock (float* out, const float* in, Filter filter) noexcept;

    /** The passes above where a run wraps at the buffer end or the delay is shorter
        than a block (kept out of line; the common case is inline). */
    void readWriteWrapped (float* out, const float* in) noexcept;

    template <typename Filter>
    void filterWrapped (float* out, const float* in, Filter filter) noexcept;

    /** True when a block read from r and a block stored at w are each one run of the
        buffer, and the read lies a block or more behind the store: then a pass that
        reads and stores sample by sample reads only what was there before the block
        (a read ahead of the store, which a delay near the size gives, is read before
        the store reaches it). */
    bool hasWholeRuns (int32_t r, int32_t w) const noexcept
    {
        return r <= lastWholeRun && w <= lastWholeRun && ((w - r) & mask) >= kBlockSize;
    }

    /** copyFromBuffer of a line cleared since the writes last covered it: when the
        block reaches samples older than the clear, reads it with those as zeros and
        returns true; otherwise returns false, reading nothing. */
    bool copyFromClearedBuffer (float* out, int32_t start) const noexcept;

    /** Call before reading samples up to `reach` behind the write index (reach is the
        distance of the oldest sample read) by a path that does not mask what the last
        clear left: zeroes those samples. */
    void prepareRead (int32_t reach) const noexcept
    {
        if (reach > validBehind)
            zeroBehind (reach);
    }

    /** Where a straight read of the block of samples reach - 31 .. reach behind the
        write index, starting at buffer index start, takes them from: the buffer, with
        those of them older than the last clear zeroed (at most a block, however far
        the read lies behind the write); or, when the whole block is older, a block of
        zeros, the buffer left as it stands (the first blocks after a clear then touch
        no memory behind the write). */
    const float* blockReadSource (int32_t start, int32_t reach) const noexcept
    {
        if (reach > validBehind)
        {
            if (reach - (kBlockSize - 1) > validBehind)
                return zeroBlock;

            zeroBlockBehind (reach);
        }

        return buffer + start;
    }

    /** What a block read older than the last clear reads. */
    alignas (16) static constexpr float zeroBlock[kBlockSize] = {};

    /** Call after storing a block at the write index (before it advances). */
    void noteBlockWritten() noexcept
    {
        clearedAhead = 0;

        if (validBehind < size)
            validBehind = validBehind + kBlockSize < size ? validBehind + kBlockSize : size;
    }

    int32_t cleared = 0;
    int32_t clearedAhead = 0;       // samples from index 0 that clearAhead has zeroed
    // Samples behind the write index that hold silence or audio written since the
    // last clear; older ones may still hold audio from before it and read as zeros
    // (masked by the block reads, zeroed by prepareRead and blockReadSource; a
    // block zeroed apart from this stretch stays outside it). A read may zero them
    // while the line is const, so this count is mutable.
    mutable int32_t validBehind = 0;
    float* buffer = nullptr;
    int32_t size = 1;
    int32_t mask = 0;
    int32_t lastWholeRun = 1 - kBlockSize;  // size - 32: the last start of a run that does not wrap
    int32_t length = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;

    /** The four interpolation points (p0 newest .. p3 oldest) around every index[j],
        unwrapped circular indices; contiguous: no point's index wraps, so none is
        masked. */
    __attribute__ ((always_inline)) void gatherCubicPoints (float* p0, float* p1, float* p2, float* p3,
                                                            const int32_t* index, bool contiguous) const noexcept
    {
        if (contiguous)
        {
            for (int j = 0; j < kBlockSize; ++j)
            {
                const float* p = buffer + index[j];
                p0[j] = p[1];
                p1[j] = p[0];
                p2[j] = p[-1];
                p3[j] = p[-2];
            }
        }
        else
        {
            const int32_t m = mask;

            for (int j = 0; j < kBlockSize; ++j)
            {
                const int32_t i = index[j] & m;
                p0[j] = buffer[(i + 1) & m];
                p1[j] = buffer[i];
                p2[j] = buffer[(i - 1) & m];
                p3[j] = buffer[(i - 2) & m];
            }
        }
    }

    /** Zeroes the four-point interpolation samples (p0 newest .. p3 oldest around
        index[j], unwrapped indices as `newest`, the write index, is) that lie beyond
        the samples written or zeroed since the last clear. */
    void maskClearedPoints (float* p0, float* p1, float* p2, float* p3, const int32_t* index,
                            int32_t newest) const noexcept;

private:
    /** readModulatedAdd's glide across one block, 16.16 samples: where it starts, kept
        within the line, and its step per sample towards the limited target. */
    struct TapGlide
    {
        int32_t position;
        int32_t step;
    };

    __attribute__ ((always_inline)) TapGlide limitTapGlide (int32_t startPosition, float targetDelaySamples) const noexcept;

    /** readModulatedAdd where the tap's points are not plain runs: gathered at the
        samples' indices (contiguous: without masking), what the last clear left
        zeroed where the tap reaches it, then interpolated. */
    __attribute__ ((always_inline)) void addGatheredTap (float* block, const int32_t* index, const float* t,
                                                         bool contiguous, bool reachesCleared, float gain) const noexcept;

    void zeroBehind (int32_t reach) const noexcept;
    void zeroBlockBehind (int32_t reach) const noexcept;

    /** RunReader::run of a limited delay whose run wraps or reaches what the last
        clear left (or of a line shorter than a block): returns where the run lies,
        in place (what the clear left in it zeroed), a block of zeros, or copied. */
    __attribute__ ((noinline)) const float* readRunApart (int32_t delaySamples, float* scratch) const noexcept;

    /** readAddScaled from circular index start of a block that reaches samples
        older than the last clear (allOlder: nothing but those). */
    __attribute__ ((noinline)) void addClearedScaled (float* block, int32_t start, bool allOlder, float gain) const noexcept;

    AlignedFloatArray storage;
    float fallbackSample = 0.0f;    // the buffer of a line whose allocation failed
};

inline const float* DelayLine::readRun (int32_t delaySamples, float* scratch) const noexcept
{
    return RunReader (*this).run (delaySamples, scratch);
}

inline void DelayLine::copyFromBuffer (float* out, int32_t start) const noexcept
{
    const int32_t s = start & mask;

    if (validBehind < size && copyFromClearedBuffer (out, s))
        return;

    if (size - s >= kBlockSize)
    {
        std::memcpy (out, buffer + s, sizeof (float) * (size_t) kBlockSize);
    }
    else if (size >= kBlockSize)
    {
        // two contiguous runs, split at the buffer end
        const int32_t first = size - s;
        std::memcpy (out, buffer + s, sizeof (float) * (size_t) first);
        std::memcpy (out + first, buffer, sizeof (float) * (size_t) (kBlockSize - first));
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            out[i] = buffer[(s + i) & mask];
    }
}

inline void DelayLine::copyToBuffer (int32_t start, const float* in) noexcept
{
    noteBlockWritten();
    const int32_t s = start & mask;

    if (size - s >= kBlockSize)
    {
        std::memcpy (buffer + s, in, sizeof (float) * (size_t) kBlockSize);
    }
    else if (size >= kBlockSize)
    {
        const int32_t first = size - s;
        std::memcpy (buffer + s, in, sizeof (float) * (size_t) first);
        std::memcpy (buffer, in + first, sizeof (float) * (size_t) (kBlockSize - first));
    }
    else
    {
        for (int i = 0; i < kBlockSize; ++i)
            buffer[(s + i) & mask] = in[i];
    }
}

inline void DelayLine::readWriteBlock (float* out, const float* in) noexcept
{
    const int32_t r = readIndex, w = writeIndex;

    if (length < kBlockSize || ! hasWholeRuns (r, w))
    {
        readWriteWrapped (out, in);
        return;
    }

    // read and store in one pass, straight from and into the buffer (a read never
    // meets a sample this block has already stored)
    const float* source = blockReadSource (r, (w - r) & mask);
    float* stored = buffer + w;
    noteBlockWritten();

    for (int i = 0; i < kBlockSize; i += 4)
    {
        float x[4], d[4];
        for (int j = 0; j < 4; ++j) { x[j] = in[i + j]; d[j] = source[i + j]; }
        for (int j = 0; j < 4; ++j) stored[i + j] = x[j];
        for (int j = 0; j < 4; ++j) out[i + j] = d[j];
    }

    readIndex = (r + kBlockSize) & mask;
    writeIndex = (w + kBlockSize) & mask;
}

template <typename Filter>
inline void DelayLine::filterBlock (float* out, const float* in, Filter filter) noexcept
{
    const int32_t r = readIndex, w = writeIndex;

    if (! hasWholeRuns (r, w))
    {
        filterWrapped (out, in, filter);
        return;
    }

    // The block reads only samples written before it, in one run, and stores one
    // run: filter straight from and into the buffer.
    const float g = coefficient;
    const float* source = blockReadSource (r, (w - r) & mask);
    float* stored = buffer + w;
    noteBlockWritten();

    for (int i = 0; i < kBlockSize; i += 4)
    {
        float x[4], y[4], v[4];
        for (int j = 0; j < 4; ++j) { x[j] = filter.input (in[i + j]); y[j] = filter.output (x[j], source[i + j], g); }
        for (int j = 0; j < 4; ++j) v[j] = filter.stored (x[j], y[j], g);
        for (int j = 0; j < 4; ++j) stored[i + j] = v[j];
        for (int j = 0; j < 4; ++j) out[i + j] = y[j];
    }

    readIndex = (r + kBlockSize) & mask;
    writeIndex = (w + kBlockSize) & mask;
}

//==============================================================================
/** Calls visit (DelayLine&) for each of lines, each a line or an array of lines (of
    any rank), in the order given and arrays in their order: an owner lists its lines
    with it. */
template <typename Visit, typename... Lines>
void visitDelayLines (Visit& visit, Lines&... lines)
{
    auto one = [&visit] (auto& self, auto& line) -> void
    {
        if constexpr (std::is_array_v<std::remove_reference_t<decltype (line)>>)
        {
            for (auto& element : line)
                self (self, element);
        }
        else
        {
            visit (static_cast<DelayLine&> (line));
        }
    };

    (one (one, lines), ...);
}
