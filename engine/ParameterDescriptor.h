#pragma once

#include <cstdint>

/** The curve between a parameter's normalised 0..1 position and its user value. */
enum ParameterTaper : int32_t
{
    taperLinear = 0,
    taperLogarithmic = 1,
    taperInteger = 2,
    taperDecibelsWithOff = 3,
    taperLogarithmicWithEndStops = 4,
    taperBipolarLogarithmic = 5,
    taperReversedLogarithmic = 6,
    taperMultiplierAroundOne = 7
};

/** One row of a module's constant parameter table: taper, range in user units,
    name and unit. Rows are addressed by the parameter's engine index.
*/
struct ParameterDescriptor
{
    int32_t taper;          // a ParameterTaper value; anything else behaves as linear
    float minimum;
    float maximum;
    int32_t reserved;       // always 0
    const char* name;
    const char* unit;       // null where the row has no unit

    /** Converts a normalised value 0..1 to user units. Pure, any thread. */
    float normalToUser (float normalised) const noexcept;

    /** Clamps *userValue in place by the row, then returns its normalised value. Pure, any thread. */
    float userToNormal (float* userValue) const noexcept;
};

/** User value of the off position of a decibels-with-off row. */
constexpr float kDecibelsOff = -1000.0f;

/** User value of the upper end stop of a logarithmic-with-end-stops row. */
constexpr float kEndStopHigh = 1000.0f;
