#pragma once

#include "engine/AudioBlock.h"
#include "engine/BlockOps.h"
#include "engine/DelayLine.h"
#include "engine/NoteLengths.h"
#include "engine/ParameterDescriptor.h"
#include "engine/SmoothedValue.h"
#include "engine/algorithms/MultiTapLine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/Biquad.h"
#include "engine/FirstOrderFilter.h"

/*  Rules shared by the reverb algorithms: parameter rows, the pending-update
    mask that carries parameter writes to the audio thread, the resize fade, the
    predelay time, the wet and dry gain laws, the Spin/Wander modulation law and
    the damping and shelf designs of the decay filters.

    Everything here is small; nothing allocates.
*/

//==============================================================================
/** Clamps a user value by row `index` of a table and returns its normalised value
    through `normalised`. Returns false, changing nothing, for an index outside the
    table or a value that is not a number. Pure. */
inline bool clampByRow (const ParameterDescriptor* table, int32_t numRows, int32_t index,
                        float& userValue, float& normalised) noexcept
{
    if (index < 0 || index >= numRows || ! (userValue == userValue))
        return false;

    normalised = table[index].userToNormal (&userValue);
    return true;
}

/** The setParameterNormalised every algorithm shares: converts x by row `index`
    to user units and, unless onlyConvert, applies it through setParameter; returns
    the user value. An index outside the table or a NaN gives 0 and changes nothing. */
template <typename Algorithm>
float applyNormalisedByRow (Algorithm& algorithm, int32_t index, float normalised, int32_t onlyConvert) noexcept
{
    if (index < 0 || index >= Algorithm::numParameterRows || ! (normalised == normalised))
        return 0.0f;

    const auto userValue = Algorithm::parameterTable[index].normalToUser (normalised);

    if (onlyConvert == 0)
        algorithm.setParameter (index, userValue, 0);

    return userValue;
}

//==============================================================================
/** A set of recomputations requested by the control thread and carried out by
    the audio thread at the start of its next block.

    Parameter setters store their value (in a relaxed atomic) and request the
    recomputation it needs; process() takes the whole set at once, so derived
    coefficients, lengths and taps are only ever written by the audio thread.
*/
class PendingUpdates
{
public:
    /** Adds recomputations to the set. Any thread, lock-free. */
    void request (uint32_t mask) noexcept       { bits.fetch_or (mask, std::memory_order_release); }

    /** Takes and clears the whole set. Audio thread (or a thread that excludes it). */
    uint32_t take() noexcept                    { return bits.exchange (0, std::memory_order_acquire); }

    /** True when nothing is waiting. Any thread. */
    bool isEmpty() const noexcept               { return bits.load (std::memory_order_relaxed) == 0; }

private:
    std::atomic<uint32_t> bits { 0 };
};

/** A float parameter field written by the control thread and read by the audio thread. */
using ParameterField = std::atomic<float>;

inline float load (const ParameterField& field) noexcept                   { return field.load (std::memory_order_relaxed); }
inline void store (ParameterField& field, float value) noexcept            { field.store (value, std::memory_order_relaxed); }

/** Converts a float to int32 by truncation, clamping values outside the int32
    range (and NaN, which gives 0) first. */
inline int32_t truncateToInt (float value) noexcept
{
    if (! (value == value))
        return 0;

    constexpr float largest = 2147483520.0f;   // the largest float below 2^31
    return (int32_t) std::clamp (value, -largest, largest);
}

//==============================================================================
/** What a write of a row keeps in the row's field. */
enum class RowStore : int32_t
{
    normalised,         // the normalised position
    userValue,          // the clamped user value
    truncatedUserValue, // the clamped user value truncated to a whole number
    wanderWithFloor,    // the normalised position through mapWanderWithFloor
    hiSoftenCorner,     // the corner in Hz the normalised position gives through hiSoftenCornerHz
    own                 // nothing: the algorithm's own code takes the write
};

/** One parameter row of an algorithm, described once: what the module reports of
    it (taper, range, name, unit), the value its field holds from construction (in
    the form the field keeps), and what a write does: the field keeps the value as
    `store` says and the audio thread's `updates` are requested. */
struct AlgorithmRow
{
    ParameterDescriptor descriptor;
    float initial;
    RowStore store;
    uint32_t updates;
};

/** A row as an algorithm's table lists it: keyed by its index in the algorithm's
    `Parameter` enum, whose last entry, `numParameterRows`, counts the rows. */
template <typename Index, typename Row = AlgorithmRow>
struct KeyedRow
{
    Index index;
    Row row;
};

namespace rowTableDetail
{
    // Not constexpr: reached while a row table is built at compile time, it stops the build.
    inline void rowIndexMissingOrSetTwice() noexcept {}
}

/** A table in index order, from rows keyed by their index enum: built in a constant
    expression, a table that leaves an index out or sets one twice fails to compile. */
template <typename Index, typename Row, size_t numRows, size_t numKeyed>
constexpr std::array<Row, numRows> rowTableByIndex (const KeyedRow<Index, Row> (&keyed)[numKeyed]) noexcept
{
    std::array<Row, numRows> rows {};
    bool isSet[numRows] {};

    if (numKeyed != numRows)
        rowTableDetail::rowIndexMissingOrSetTwice();

    for (const auto& entry : keyed)
    {
        const auto i = (size_t) entry.index;

        if (i >= numRows || isSet[i])
        {
            rowTableDetail::rowIndexMissingOrSetTwice();
            continue;
        }

        isSet[i] = true;
        rows[i] = entry.row;
    }

    return rows;
}

/** An algorithm's rows in index order, from rows keyed by their `Parameter`. */
template <typename Index, size_t numKeyed>
constexpr std::array<AlgorithmRow, (size_t) Index::numParameterRows> rowsByIndex (const KeyedRow<Index> (&keyed)[numKeyed]) noexcept
{
    return rowTableByIndex<Index, AlgorithmRow, (size_t) Index::numParameterRows> (keyed);
}

/** A module's descriptors in index order, from descriptors keyed by their row enum. */
template <typename Index, size_t numRows, size_t numKeyed>
constexpr std::array<ParameterDescriptor, numRows> descriptorsByIndex (const KeyedRow<Index, ParameterDescriptor> (&keyed)[numKeyed]) noexcept
{
    return rowTableByIndex<Index, ParameterDescriptor, numRows> (keyed);
}

/** The reported table of a row table: each row's descriptor, in row order. */
template <size_t numRows>
constexpr std::array<ParameterDescriptor, numRows> descriptorsOf (const std::array<AlgorithmRow, numRows>& rows) noexcept
{
    std::array<ParameterDescriptor, numRows> table {};

    for (size_t i = 0; i < numRows; ++i)
        table[i] = rows[i].descriptor;

    return table;
}

/** "Wander" (normalised) as Hall and Inverse store it: 0.15 + 0.85 w. Room uses w itself. */
inline float mapWanderWithFloor (float wanderNormalised) noexcept
{
    return 0.15f + 0.85f * wanderNormalised;
}

/** The corner in Hz that "Hi Soften" (normalised) gives the loops' soften low-pass
    in Spaces and Source: 3000 x 8^(1 - n). */
inline float hiSoftenCornerHz (float softenNormalised) noexcept
{
    return 3000.0f * std::pow (8.0f, 1.0f - softenNormalised);
}

/** The user value a row starts at: its initial read back by the form its field
    keeps, `ownForm` for a row the algorithm takes itself (RowStore::own). Pure. */
inline float initialUserValue (const AlgorithmRow& row, RowStore ownForm) noexcept
{
    switch (row.store == RowStore::own ? ownForm : row.store)
    {
        case RowStore::normalised:          return row.descriptor.normalToUser (row.initial);
        case RowStore::wanderWithFloor:     return row.descriptor.normalToUser ((row.initial - 0.15f) / 0.85f);
        case RowStore::hiSoftenCorner:      return row.descriptor.normalToUser (1.0f - std::log (row.initial / 3000.0f) / std::log (8.0f));
        case RowStore::userValue:
        case RowStore::truncatedUserValue:
        case RowStore::own:                 break;
    }

    return row.initial;
}

/** Applies a clamped write as its row describes: keeps it in `field` and requests
    the row's updates. Returns false, changing nothing, for a row the algorithm
    takes itself. */
inline bool storeByRow (const AlgorithmRow& row, ParameterField& field, PendingUpdates& pending,
                        float userValue, float normalised) noexcept
{
    switch (row.store)
    {
        case RowStore::normalised:          store (field, normalised); break;
        case RowStore::userValue:           store (field, userValue); break;
        case RowStore::truncatedUserValue:  store (field, (float) truncateToInt (userValue)); break;
        case RowStore::wanderWithFloor:     store (field, mapWanderWithFloor (normalised)); break;
        case RowStore::hiSoftenCorner:      store (field, hiSoftenCornerHz (normalised)); break;
        case RowStore::own:                 return false;
    }

    pending.request (row.updates);
    return true;
}

/** Sets every field to its row's initial value. */
template <size_t numRows>
void storeInitialValues (const std::array<AlgorithmRow, numRows>& rows, ParameterField (&fields)[numRows]) noexcept
{
    for (size_t i = 0; i < numRows; ++i)
        store (fields[i], rows[i].initial);
}

//==============================================================================
/** The resize fade: a parameter that changes delay lengths wholesale dips the
    algorithm's gain to 0, changes the lengths and clears the network there, and
    brings the gain back, so no length jump is heard.

    The gain moves by 32 / (T x rate) per block, so the dip lasts about 2T. The
    midpoint comes on the ceil (1 / step)-th block after begin(), because the gain
    has to go strictly below 0 (the 138th block at 44100 Hz with T = 0.1 s).
*/
class ResizeFade
{
public:
    enum State : int32_t
    {
        idle = 0,
        fadingOut = 1,
        fadingIn = 2
    };

    /** Fade time T of Hall, Room, Inverse and Source. */
    static constexpr float standardFadeSeconds = 0.1f;
    /** Fade time T of Plate. */
    static constexpr float plateFadeSeconds = 0.05f;

    /** Sets the per-block step from the fade time T in seconds and the rate in Hz. Call from prepare. */
    void setFadeTime (float fadeSeconds, float sampleRate) noexcept
    {
        step = (float) kBlockSize / (fadeSeconds * sampleRate);
    }

    /** Asks for a fade: the next block starts fading out, from the present gain
        when a fade-in is running. Control thread, lock-free. */
    void begin() noexcept       { requested.store (true, std::memory_order_release); }

    /** Moves the fade on by one block; call at the start of every process call.
        Returns true on the block where the gain has just reached 0: the caller
        then recomputes its lengths from the stored value and resets. Audio thread. */
    bool advance() noexcept
    {
        if (requested.exchange (false, std::memory_order_acquire))
            state = fadingOut;

        if (state == fadingOut)
        {
            gain -= step;

            if (gain < 0.0f)
            {
                gain = 0.0f;
                state = fadingIn;
                return true;
            }
        }
        else if (state == fadingIn)
        {
            gain += step;

            if (gain > 1.0f)
            {
                gain = 1.0f;
                state = idle;
            }
        }

        return false;
    }

    /** Same as advance(), calling atMidpoint() on the midpoint block. Audio thread. */
    template <typename Callback>
    void advance (Callback&& atMidpoint) noexcept
    {
        if (advance())
            atMidpoint();
    }

    /** True when the next advance() reaches the midpoint (a request made before it
        changes nothing while the fade goes out): an owner can work out the new
        layout a block early. Audio thread. */
    bool isMidpointNext() const noexcept        { return state == fadingOut && gain - step < 0.0f; }

    /** The present fade gain, 0..1. Audio thread. */
    float getGain() const noexcept              { return gain; }

    /** The present state (idle, fadingOut, fadingIn). Audio thread. */
    int32_t getState() const noexcept           { return state; }

    /** The gain step per block. */
    float getStep() const noexcept              { return step; }

private:
    std::atomic<bool> requested { false };
    int32_t state = idle;
    float gain = 1.0f;
    float step = 0.0f;
};

//==============================================================================
/** Number of note values that "Predelay BPM" selects from. */
constexpr int32_t numPredelayNoteValues = 9;

/** The note value in beats of a "Predelay BPM" index (1/32 .. 1/2); the index is limited to 0..8. */
inline float predelayNoteValueBeats (int32_t noteIndex) noexcept
{
    return noteLengthsBeats[std::clamp (noteIndex, 0, numPredelayNoteValues - 1)];
}

/** Longest predelay of Hall, Plate, Room and Inverse, in samples (lines of 65536). */
constexpr int32_t predelayLimitClassic = 65535;
/** Longest predelay of Spaces and Source, in samples. */
constexpr int32_t predelayLimitShort = 32767;
/** Shortest predelay in samples: one block, so the predelay line can be read block-wise. */
constexpr int32_t predelayMinimumSamples = kBlockSize;

/** A level in dB as a linear gain: 10^(dB / 20). Pure. */
inline float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

/** True when a rate passed to prepare is usable (finite and positive) and more
    than 1 Hz from the present one: only then does an algorithm recompute what
    follows from the rate. Pure. */
inline bool isNewSampleRate (float presentRate, float newRate) noexcept
{
    return newRate > 0.0f && std::isfinite (newRate) && std::fabs (presentRate - newRate) > 1.0f;
}

/** Stores a decay-time multiplier when it is finite and positive; returns whether
    it did. Control thread. */
inline bool storeDecayScale (std::atomic<float>& field, float scale) noexcept
{
    if (! (scale > 0.0f && std::isfinite (scale)))
        return false;

    field.store (scale, std::memory_order_relaxed);
    return true;
}

/** Predelay length in samples: seconds x rate truncated, halved (integer
    division) while above the limit, then at least 32. Pure. */
inline int32_t predelaySecondsToSamples (float seconds, float sampleRate, int32_t limitSamples) noexcept
{
    auto samples = truncateToInt (seconds * sampleRate);

    while (samples > limitSamples)
        samples /= 2;

    return std::max (samples, predelayMinimumSamples);
}

/** The predelay settings every algorithm keeps: "Predelay" in seconds, "Predelay
    Sync", the note value of "Predelay BPM" and the host tempo. Written by the
    control thread (the tempo by the audio thread), read wherever the predelay
    is recomputed.
*/
class PredelayTime
{
public:
    /** Stores "Predelay" in seconds (already clamped by its row). */
    void setSeconds (float newSeconds) noexcept     { store (seconds, newSeconds); }

    /** Stores "Predelay Sync" (0 off). */
    void setSynced (int32_t shouldSync) noexcept    { synced.store (shouldSync, std::memory_order_relaxed); }

    /** Stores the note value selected by a "Predelay BPM" index 0..8. */
    void setNoteIndex (int32_t noteIndex) noexcept  { store (noteBeats, predelayNoteValueBeats (noteIndex)); }

    /** Stores a new tempo in BPM; returns true when it differs from the stored one.
        A tempo that is not finite and positive is ignored. */
    bool setTempo (float bpm) noexcept
    {
        if (! (bpm > 0.0f && std::isfinite (bpm)) || bpm == load (tempoBpm))
            return false;

        store (tempoBpm, bpm);
        return true;
    }

    /** The predelay in seconds: "Predelay", or note value x 60 / tempo when synced. */
    float getSeconds() const noexcept
    {
        if (synced.load (std::memory_order_relaxed) != 0)
            return load (noteBeats) * 60.0f / load (tempoBpm);

        return load (seconds);
    }

    /** The predelay in samples at a rate, limited as predelaySecondsToSamples() says. */
    int32_t getSamples (float sampleRate, int32_t limitSamples) const noexcept
    {
        return predelaySecondsToSamples (getSeconds(), sampleRate, limitSamples);
    }

    int32_t isSynced() const noexcept               { return synced.load (std::memory_order_relaxed); }
    float getNoteBeats() const noexcept             { return load (noteBeats); }
    float getTempoBpm() const noexcept              { return load (tempoBpm); }

private:
    ParameterField seconds { 0.0f };
    std::atomic<int32_t> synced { 0 };
    ParameterField noteBeats { 1.0f };
    ParameterField tempoBpm { 120.0f };
};

//==============================================================================
/** The indices of the "Wet", "Dry" and "Mix Offset" rows of an algorithm. */
struct MixRows
{
    int32_t wet, dry, mixOffset;
};

/** The wet and dry gains of Hall, Plate, Room and Inverse.

    With mixOffsetMode 0, "Wet" and "Dry" (normalised) are the targets themselves
    and "Mix Offset" is only stored. With mixOffsetMode 1, "Wet" is a balance b,
    "Dry" a level L and "Mix Offset" an offset o: a = clamp (b + o, 0, 1), wet
    target a x L, dry target (1 - a) x L.

    Setters run on the control thread; nextWet() and nextDry() advance the
    smoothers once per block on the audio thread. Targets written before the first
    block apply at once; later ones glide.
*/
class WetDryGains
{
public:
    explicit WetDryGains (int32_t mixOffsetModeToUse) noexcept
        : mixOffsetMode (mixOffsetModeToUse)
    {
        wet.setCurrentAndTarget (1.0f);
        dry.setCurrentAndTarget (1.0f);
    }

    /** "Wet", normalised 0..1. Control thread. */
    void setWet (float normalised) noexcept         { balance = normalised; updateTargets (true, false); }

    /** "Dry", normalised 0..1. Control thread. */
    void setDry (float normalised) noexcept         { level = normalised; updateTargets (false, true); }

    /** "Mix Offset", -1..1. Control thread. */
    void setMixOffset (float newOffset) noexcept    { offset = newOffset; updateTargets (false, false); }

    /** Applies a clamped write of one of the rows in `rows` ("Wet" and "Dry" by their
        normalised value, "Mix Offset" by its user value); false, changing nothing,
        for any other row. Control thread. */
    bool setRow (const MixRows& rows, int32_t index, float userValue, float normalised) noexcept
    {
        if (index == rows.wet)
            setWet (normalised);
        else if (index == rows.dry)
            setDry (normalised);
        else if (index == rows.mixOffset)
            setMixOffset (userValue);
        else
            return false;

        return true;
    }

    /** Advances the wet smoother by one block and returns it. Audio thread. */
    float nextWet() noexcept                        { return advance (wet, wetStarted); }

    /** Advances the dry smoother by one block and returns it. Audio thread. */
    float nextDry() noexcept                        { return advance (dry, dryStarted); }

    float getWetTarget() const noexcept             { return wet.getTarget(); }
    float getDryTarget() const noexcept             { return dry.getTarget(); }
    int32_t getMixOffsetMode() const noexcept       { return mixOffsetMode; }

private:
    void updateTargets (bool wetChanged, bool dryChanged) noexcept
    {
        if (mixOffsetMode == 1)
        {
            const auto a = std::clamp (balance + offset, 0.0f, 1.0f);
            wet.setTarget (a * level);
            dry.setTarget ((1.0f - a) * level);
            return;
        }

        if (wetChanged)
            wet.setTarget (balance);

        if (dryChanged)
            dry.setTarget (level);
    }

    // The first block starts at the targets written so far: the engine sets "Wet"
    // 100 and "Dry" 0 right after construction, and a glide from the initial {1, 1}
    // would leak the dry input into the wet output for the first tenth of a second.
    static float advance (SmoothedValue& gain, bool& started) noexcept
    {
        if (! started)
        {
            gain.current = gain.getTarget();
            started = true;
        }

        return gain.next();
    }

    const int32_t mixOffsetMode;
    float balance = 0.0f, level = 1.0f, offset = 0.0f;   // control thread only
    SmoothedValue wet, dry;
    bool wetStarted = false, dryStarted = false;        // audio thread only
};

/** out = wet x wetGain + dry x dryGain over one block; out may be wet or dry. */
inline void mixWetAndDry (float* out, const float* wetSignal, float wetGain,
                          const float* drySignal, float dryGain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float r[4];
        for (int j = 0; j < 4; ++j) r[j] = wetSignal[i + j] * wetGain + drySignal[i + j] * dryGain;
        for (int j = 0; j < 4; ++j) out[i + j] = r[j];
    }
}

/** mixWetAndDry of a left and a right side in one pass; each output may be any of
    the inputs (every group of samples is read before it is stored). */
inline void mixWetAndDryPair (float* outLeft, float* outRight, const float* wetLeft, const float* wetRight,
                              float wetGain, const float* dryLeft, const float* dryRight, float dryGain) noexcept
{
    for (int i = 0; i < kBlockSize; i += 4)
    {
        float l[4], r[4];

        for (int j = 0; j < 4; ++j)
        {
            l[j] = wetLeft[i + j] * wetGain + dryLeft[i + j] * dryGain;
            r[j] = wetRight[i + j] * wetGain + dryRight[i + j] * dryGain;
        }

        for (int j = 0; j < 4; ++j) outLeft[i + j] = l[j];
        for (int j = 0; j < 4; ++j) outRight[i + j] = r[j];
    }
}

/** One output tap: a line (or an all-pass's internal line), the tap's delay in
    samples and its gain. The delay is held within what a block read of the line
    can reach (0 .. size - 32), as DelayLine::readBlock limits it, and kept as the
    reach of the tap's run (the delay + 32). */
struct OutputTap
{
    OutputTap() = default;

    OutputTap (const DelayLine* tappedLine, int32_t tapDelaySamples, float tapGain) noexcept
        : line (tappedLine),
          reach (DelayLine::limitBlockDelay (tapDelaySamples, tappedLine->getSize()) + kBlockSize),
          gain (tapGain)
    {
    }

    const DelayLine* line = nullptr;
    int32_t reach = kBlockSize;
    float gain = 0.0f;
};

/** out = the sum of the taps' gained reads, added in table order (the first one
    starts the block), in one pass (MultiTap::sumRuns); numTaps >= 1. Call after
    every tapped line has been written this block. */
inline void sumOutputTaps (float* out, const OutputTap* taps, int32_t numTaps) noexcept
{
    MultiTap::sumRuns<MultiTap::Start::firstRun> (out, numTaps, [taps] (int32_t k, float* scratch)
    {
        const OutputTap& tap = taps[k];
        return MultiTap::Run { DelayLine::RunReader (*tap.line).runReaching (tap.reach, scratch), tap.gain };
    });
}

//==============================================================================
/*  Modulation law of Hall, Room and Inverse: "Spin" s sets the rate, "Wander" w
    the depth; depth = int (16 x W / rate), at most 64 samples.
*/

/** Largest modulation depth in samples. */
constexpr int32_t maximumModulationDepthSamples = 64;

/** "Spin" (normalised) to the modulation rate in Hz: 0.1 x 20^s, 0.1 to 2 Hz. */
inline float spinToRateHz (float spinNormalised) noexcept
{
    return 0.1f * std::pow (20.0f, spinNormalised);
}

/** Modulation depth in samples from the stored Wander W and the rate: int (16 W / rate), at most 64. */
inline int32_t modulationDepthSamples (float wander, float rateHz) noexcept
{
    return std::min (truncateToInt (16.0f * wander / rateHz), maximumModulationDepthSamples);
}

//==============================================================================
/*  Filter corner helpers shared by the algorithms.
*/

/** FirstOrderFilter::process, skipped when the filter is unity (a bypassed damping):
    the block stays as it is and the state becomes what the filter would have left. */
inline void processSkippingUnity (FirstOrderFilter& filter, float* block) noexcept
{
    if (filter.b0 == 1.0f && filter.b1 == 0.0f && filter.a1 == 0.0f)
    {
        filter.x1 = filter.y1 = block[kBlockSize - 1];
        return;
    }

    filter.process (block);
}

/** Biquad::process, reduced to a copy when the section is unity (a flat shelf);
    the state becomes what the section would have left. */
inline void processSkippingUnity (Biquad& filter, float* output, const float* input) noexcept
{
    if (filter.b0 == 1.0f && filter.b1 == 0.0f && filter.b2 == 0.0f && filter.a1 == 0.0f && filter.a2 == 0.0f)
    {
        filter.x1 = filter.y1 = input[kBlockSize - 1];
        filter.x2 = filter.y2 = input[kBlockSize - 2];

        if (output != input)
            copyBlock (output, input);

        return;
    }

    filter.process (output, input);
}

/** Damping corners at or above this leave the damping low-pass at unity. */
constexpr float dampingBypassHz = 17999.0f;

/** The tank damping of Hall ("Damping") and Plate ("RtHC"): the analog low-pass
    w / (s + w), w = 6.283 x cornerHz, through FirstOrderFilter::design, or unity at
    17999 Hz and above. Uses the filter's sample rate. */
void designDampingLowPass (FirstOrderFilter& filter, float cornerHz) noexcept;

/** The largest gain, over all frequencies, of the dual shelf that
    Biquad::designDualShelf builds from these (already pre-warped) corners and
    linear gains. With both gains boosting and the corners close together, the two
    sections overlap and the peak exceeds both band gains. Pure. */
float dualShelfPeakGain (float lowHz, float lowGain, float highHz, float highGain) noexcept;

/** Biquad::designDualShelf, then the section scaled down where its peak would
    exceed the largest of its three plateaus (low gain, 1 between the corners, high
    gain), so a decay loop built on those gains keeps its gain below 1 at every
    frequency. */
void designBoundedDualShelf (Biquad& shelf, float lowHz, float lowGain, float highHz, float highGain) noexcept;
