#pragma once

#include "engine/DspModule.h"
#include "engine/algorithms/AlgorithmCommon.h"

#include <cstdint>

/** The base of the dormant modules described by one parameter table (the small
    reverb, the spring, and the two channels): the table operations they implement
    alike. An index outside the table or a NaN gives -1 and changes nothing.

    Module (the class deriving from this one) provides the public `parameterTable`,
    `numParameterRows` and `numReportedRows` (the rows getParameterTable reports), and
    a private `applyRow (index, userValue, normalised)` that applies a clamped write
    (it befriends this base). reportedField is the second field the table record
    carries (1, or 0 for the spring modules). Control thread; nothing allocates here.
*/
template <typename Module, uint8_t reportedField = 1>
class TableModule : public DspModule
{
public:
    /** This module's table with its reported row count and the fields 4, reportedField and 0. */
    const ParameterDescriptor* getParameterTable (ParameterTableInfo& info) const noexcept override
    {
        return describeTable (info, Module::parameterTable, Module::numReportedRows, reportedField);
    }

    /** Converts to user units by the row and, unless onlyConvert, applies it; returns the user value. */
    float setParameterNormalised (int32_t index, float normalised, int32_t onlyConvert) noexcept override
    {
        return setNormalisedByTable (Module::parameterTable, Module::numParameterRows, index, normalised, onlyConvert);
    }

    /** Clamps by the row and, unless onlyConvert, applies it; returns the normalised value. */
    float setParameter (int32_t index, float userValue, int32_t onlyConvert) noexcept override
    {
        float normalised = 0.0f;

        if (! clampByRow (Module::parameterTable, Module::numParameterRows, index, userValue, normalised))
            return -1.0f;

        if (onlyConvert == 0)
            static_cast<Module&> (*this).applyRow (index, userValue, normalised);

        return normalised;
    }

protected:
    TableModule() noexcept = default;
};
