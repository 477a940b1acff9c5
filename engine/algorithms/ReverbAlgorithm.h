#pragma once

#include "engine/DspModule.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <cstdint>

/** The indices of an algorithm's "Predelay", "Predelay Sync" and "Predelay BPM" rows. */
struct PredelayRows
{
    int32_t seconds, sync, noteValue;
};

/** The base of every reverb algorithm: the module operations they all implement
    alike, and the state those operations share.

    Algorithm (the class deriving from this one) provides the public
    `parameterTable`, `numParameterRows`, `numReportedRows` (the rows
    getParameterTable reports) and `predelayRows`, and a private
    `applyParameter (index, userValue, normalised)` that applies a clamped write of
    any other row (it befriends this base). Every call is resolved at compile time;
    all of them belong to the control thread, none runs per sample.
*/
template <typename Algorithm>
class ReverbAlgorithm : public DspModule
{
public:
    /** Reports the algorithm's table and its reported row count. */
    const ParameterDescriptor* getParameterTable (ParameterTableInfo& info) const noexcept override
    {
        return describeTable (info, Algorithm::parameterTable, Algorithm::numReportedRows);
    }

    /** Converts x to user units by row `index` and, unless onlyConvert, applies it
        through setParameter; returns the user value (0 for an unknown row or NaN). */
    float setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept override
    {
        return applyNormalisedByRow (static_cast<Algorithm&> (*this), index, normalised, onlyConvert);
    }

    /** Clamps a user value by row `index` and, unless onlyConvert, applies it: the
        predelay rows here, every other row through Algorithm::applyParameter.
        Returns the normalised value (0 for an unknown row or NaN, changing nothing). */
    float setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept final
    {
        float normalised = 0.0f;

        if (! clampByRow (Algorithm::parameterTable, Algorithm::numParameterRows, index, userValue, normalised))
            return 0.0f;

        if (onlyConvert != 0)
            return normalised;

        if (! setPredelayRow (index, userValue))
            static_cast<Algorithm&> (*this).applyParameter (index, userValue, normalised);

        return normalised;
    }

    /** Stores a new tempo; a changed one recomputes the predelay on the next block. */
    void setTempo (float bpm) noexcept override
    {
        if (predelayTime.setTempo (bpm))
            pending.request (updatePredelayBit);
    }

protected:
    /** The pending-update bit that recomputes the predelay; each algorithm numbers
        its own bits from 1u << 1 up. */
    static constexpr uint32_t updatePredelayBit = 1u << 0;

    ReverbAlgorithm() noexcept = default;

    float sampleRate = 0.0f;
    int32_t numInputs = 2, numOutputs = 2;

    PredelayTime predelayTime;      // control thread writes, read where the predelay is recomputed
    PendingUpdates pending;         // recomputations for the audio thread's next block

private:
    /** Stores a write of one of the predelay rows and asks for the predelay to be
        recomputed; false, changing nothing, for any other row. */
    bool setPredelayRow (int32_t index, float userValue) noexcept
    {
        constexpr PredelayRows rows = Algorithm::predelayRows;

        if (index == rows.seconds)
            predelayTime.setSeconds (userValue);
        else if (index == rows.sync)
            predelayTime.setSynced (truncateToInt (userValue));
        else if (index == rows.noteValue)
            predelayTime.setNoteIndex (truncateToInt (userValue));
        else
            return false;

        pending.request (updatePredelayBit);
        return true;
    }
};
