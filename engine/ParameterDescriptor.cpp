/*
 * Converts between a 0..1 position and a user value, with the row's taper choosing the curve and
 * its minimum and maximum fixing the ends. userToNormal clamps the caller's value and writes it
 * back before inverting the curve, while normalToUser takes its position unclamped. The maximum
 * must lie above the minimum, since the inverse divides by their difference or the log of their
 * ratio; the logarithmic curves also need a minimum above 0.
 */
#include "engine/ParameterDescriptor.h"

#include <cmath>

float ParameterDescriptor::normalToUser (float x) const noexcept
{
    const float lo = minimum;
    const float hi = maximum;

    switch (taper)
    {
        case taperLogarithmic:
            return lo * std::pow (hi / lo, x);

        case taperInteger:
        {
            // Round half away from zero; the clamp keeps the conversion to int
            // defined for positions outside 0..1 (NaN gives the minimum).
            float r = x * (hi - lo) + lo;
            r = r >= 0.0f ? r + 0.5f : r - 0.5f;

            if (! (r > -2147483520.0f)) r = std::isnan (r) ? lo : -2147483520.0f;
            if (r > 2147483520.0f)      r = 2147483520.0f;

            return (float) (int32_t) r;
        }

        case taperDecibelsWithOff:
            // Exactly 0 is off; the smallest position above it already gives about the minimum.
            return x == 0.0f ? kDecibelsOff : lo + (hi - lo) * x;

        case taperLogarithmicWithEndStops:
            if (x == 0.0f) return 0.0f;
            if (x == 1.0f) return kEndStopHigh;
            return lo * std::pow (hi / lo, x);

        case taperBipolarLogarithmic:
            // The centre is exactly 0, with a mirrored curve on either side: for 1..100, 0.75
            // gives 10 and 0.25 gives -10.
            if (x == 0.5f) return 0.0f;
            if (x > 0.5f)  return lo * std::pow (hi / lo, 2.0f * x - 1.0f);
            return -lo * std::pow (hi / lo, 1.0f - 2.0f * x);

        case taperReversedLogarithmic:
            // The fine end is at the maximum: for 1..100, position 0.5 gives 101 - 10 = 91.
            return (hi + lo) - lo * std::pow (hi / lo, 1.0f - x);

        case taperMultiplierAroundOne:
            // Needs minimum < 1 < maximum: for 0.25..4, 0.25 gives 0.5 and 0.75 gives 2.
            if (x == 0.5f) return 1.0f;
            if (x > 0.5f)  return std::pow (hi, 2.0f * x - 1.0f);
            return lo * std::pow (1.0f / lo, 2.0f * x);

        case taperLinear:
        default:
            return lo + (hi - lo) * x;
    }
}

float ParameterDescriptor::userToNormal (float* userValue) const noexcept
{
    const float lo = minimum;
    const float hi = maximum;
    float v = *userValue;

    // Clamp in place: decibels-with-off has no lower stop, bipolar is symmetric.
    switch (taper)
    {
        case taperDecibelsWithOff:
            if (v > hi) v = hi;
            break;

        case taperBipolarLogarithmic:
            if (v > hi)  v = hi;
            if (v < -hi) v = -hi;
            break;

        default:
            if (v < lo) v = lo;
            if (v > hi) v = hi;
            break;
    }

    *userValue = v;

    switch (taper)
    {
        case taperLogarithmic:
        case taperLogarithmicWithEndStops:
            return std::log (v / lo) / std::log (hi / lo);

        case taperDecibelsWithOff:
            // Off and other values below the minimum share position 0.
            return v < lo ? 0.0f : (v - lo) / (hi - lo);

        case taperBipolarLogarithmic:
            // Values between -minimum and minimum snap to the centre, since the curve has no
            // position for them except 0.
            if (v > -lo && v < lo) return 0.5f;
            if (v <= -lo) return 0.5f - 0.5f * std::log (-v / lo) / std::log (hi / lo);
            return 0.5f + 0.5f * std::log (v / lo) / std::log (hi / lo);

        case taperReversedLogarithmic:
            return 1.0f - std::log ((hi + lo - v) / lo) / std::log (hi / lo);

        case taperMultiplierAroundOne:
            if (v == 1.0f) return 0.5f;
            if (v < 1.0f)  return 0.5f * std::log (v / lo) / std::log (1.0f / lo);
            return 0.5f + 0.5f * std::log (v) / std::log (hi);

        case taperLinear:
        case taperInteger:
        default:
            return (v - lo) / (hi - lo);
    }
}
